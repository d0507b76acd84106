#pragma once

// The Accessibility API as this program reads the real desktop: every other
// application through AT-SPI2, and this program's own text views (the live
// preview field of the settings window) from the in-process model that
// their host keeps of them. AT-SPI2 cannot ask a process about itself, and
// the program publishes no tree of its own on the accessibility bus; its
// views are answered in-process instead, as the system's API answers an
// application about its own elements.
//
// Elements of this process (by the process identifier their reference
// carries) and its application element go to the model; all others to
// AT-SPI2. The system-wide focused element and application are the model's
// while one of this program's windows has the keyboard focus and the model
// has a focused element, else AT-SPI2's. Main thread.

#include "Platform/accessibility/Accessibility.h"

#include <cstdint>
#include <functional>

namespace dravel::platform::x11 {

class OwnViewsAccessibility final : public Accessibility {
public:
    // `ownWindowFocused` tells whether one of this program's windows has the
    // keyboard focus now.
    OwnViewsAccessibility(Accessibility& others, Accessibility& own, std::int32_t ownProcessIdentifier,
                          std::function<bool()> ownWindowFocused);

    bool isProcessTrusted() const override { return others_.isProcessTrusted(); }
    AXElement createSystemWide() override { return others_.createSystemWide(); }
    AXElement createApplication(std::int32_t processIdentifier) override;
    std::expected<std::int32_t, AXError> processIdentifier(const AXElement& element) override;
    AXError setMessagingTimeout(const AXElement& element, float seconds) override;
    std::expected<std::vector<std::string>, AXError> copyAttributeNames(const AXElement& element) override;
    std::expected<std::vector<std::string>, AXError> copyParameterizedAttributeNames(const AXElement& element) override;
    std::expected<AXAttributeValue, AXError> copyAttributeValue(const AXElement& element,
                                                                std::string_view attribute) override;
    std::expected<AXAttributeValue, AXError> copyParameterizedAttributeValue(const AXElement& element,
                                                                             std::string_view attribute,
                                                                             const AXAttributeValue& parameter) override;
    std::expected<bool, AXError> isAttributeSettable(const AXElement& element, std::string_view attribute) override;
    AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                              const AXAttributeValue& value) override;
    std::expected<std::vector<std::string>, AXError> copyActionNames(const AXElement& element) override;
    AXError performAction(const AXElement& element, std::string_view action) override;
    std::expected<AXElement, AXError> copyElementAtPosition(const AXElement& element, float x, float y) override;

private:
    bool isOwn(const AXElement& element) const;
    Accessibility& serving(const AXElement& element) { return isOwn(element) ? own_ : others_; }

    Accessibility& others_;
    Accessibility& own_;
    std::int32_t ownProcessIdentifier_;
    std::function<bool()> ownWindowFocused_;
};

}  // namespace dravel::platform::x11
