#include "Platform/x11/OwnViewsAccessibility.h"

namespace dravel::platform::x11 {

OwnViewsAccessibility::OwnViewsAccessibility(Accessibility& others, Accessibility& own,
                                             std::int32_t ownProcessIdentifier, std::function<bool()> ownWindowFocused)
    : others_(others),
      own_(own),
      ownProcessIdentifier_(ownProcessIdentifier),
      ownWindowFocused_(std::move(ownWindowFocused)) {}

bool OwnViewsAccessibility::isOwn(const AXElement& element) const {
    return element.isValid() && ownProcessIdentifier_ > 0 &&
           element.handle()->processIdentifier == ownProcessIdentifier_;
}

AXElement OwnViewsAccessibility::createApplication(std::int32_t processIdentifier) {
    if (processIdentifier == ownProcessIdentifier_ && processIdentifier > 0) return own_.createApplication(processIdentifier);
    return others_.createApplication(processIdentifier);
}

std::expected<std::int32_t, AXError> OwnViewsAccessibility::processIdentifier(const AXElement& element) {
    return serving(element).processIdentifier(element);
}

AXError OwnViewsAccessibility::setMessagingTimeout(const AXElement& element, float seconds) {
    // The system-wide element's time-out applies to both.
    if (!isOwn(element) && element.isValid() && element.handle()->processIdentifier == 0)
        own_.setMessagingTimeout(own_.createSystemWide(), seconds);
    return serving(element).setMessagingTimeout(element, seconds);
}

std::expected<std::vector<std::string>, AXError> OwnViewsAccessibility::copyAttributeNames(const AXElement& element) {
    return serving(element).copyAttributeNames(element);
}

std::expected<std::vector<std::string>, AXError> OwnViewsAccessibility::copyParameterizedAttributeNames(
    const AXElement& element) {
    return serving(element).copyParameterizedAttributeNames(element);
}

std::expected<AXAttributeValue, AXError> OwnViewsAccessibility::copyAttributeValue(const AXElement& element,
                                                                                   std::string_view attribute) {
    const bool systemWide = element.isValid() && element.handle()->processIdentifier == 0 && !isOwn(element);
    if (systemWide && (attribute == "AXFocusedUIElement" || attribute == "AXFocusedApplication") && ownWindowFocused_ &&
        ownWindowFocused_()) {
        // The model's answer is for this program only: its focused view.
        auto own = own_.copyAttributeValue(own_.createSystemWide(), attribute);
        if (own) return own;
    }
    return serving(element).copyAttributeValue(element, attribute);
}

std::expected<AXAttributeValue, AXError> OwnViewsAccessibility::copyParameterizedAttributeValue(
    const AXElement& element, std::string_view attribute, const AXAttributeValue& parameter) {
    return serving(element).copyParameterizedAttributeValue(element, attribute, parameter);
}

std::expected<bool, AXError> OwnViewsAccessibility::isAttributeSettable(const AXElement& element,
                                                                         std::string_view attribute) {
    return serving(element).isAttributeSettable(element, attribute);
}

AXError OwnViewsAccessibility::setAttributeValue(const AXElement& element, std::string_view attribute,
                                                 const AXAttributeValue& value) {
    return serving(element).setAttributeValue(element, attribute, value);
}

std::expected<std::vector<std::string>, AXError> OwnViewsAccessibility::copyActionNames(const AXElement& element) {
    return serving(element).copyActionNames(element);
}

AXError OwnViewsAccessibility::performAction(const AXElement& element, std::string_view action) {
    return serving(element).performAction(element, action);
}

std::expected<AXElement, AXError> OwnViewsAccessibility::copyElementAtPosition(const AXElement& element, float x,
                                                                                float y) {
    return serving(element).copyElementAtPosition(element, x, y);
}

}  // namespace dravel::platform::x11
