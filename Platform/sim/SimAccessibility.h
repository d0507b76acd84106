#pragma once

#include "Platform/accessibility/Accessibility.h"

namespace dravel::sim {

class SimDesktop;
class SimElement;
class SimApplication;

// The Accessibility API over the simulated desktop.
class SimAccessibility final : public platform::Accessibility {
public:
    explicit SimAccessibility(SimDesktop& desktop) : desktop_(desktop) {}

    bool isProcessTrusted() const override;
    platform::AXElement createSystemWide() override;
    platform::AXElement createApplication(std::int32_t processIdentifier) override;
    std::expected<std::int32_t, platform::AXError> processIdentifier(const platform::AXElement& element) override;
    platform::AXError setMessagingTimeout(const platform::AXElement& element, float seconds) override;
    std::expected<std::vector<std::string>, platform::AXError> copyAttributeNames(
        const platform::AXElement& element) override;
    std::expected<std::vector<std::string>, platform::AXError> copyParameterizedAttributeNames(
        const platform::AXElement& element) override;
    std::expected<platform::AXAttributeValue, platform::AXError> copyAttributeValue(
        const platform::AXElement& element, std::string_view attribute) override;
    std::expected<platform::AXAttributeValue, platform::AXError> copyParameterizedAttributeValue(
        const platform::AXElement& element, std::string_view attribute,
        const platform::AXAttributeValue& parameter) override;
    std::expected<bool, platform::AXError> isAttributeSettable(const platform::AXElement& element,
                                                               std::string_view attribute) override;
    platform::AXError setAttributeValue(const platform::AXElement& element, std::string_view attribute,
                                        const platform::AXAttributeValue& value) override;
    std::expected<std::vector<std::string>, platform::AXError> copyActionNames(
        const platform::AXElement& element) override;
    platform::AXError performAction(const platform::AXElement& element, std::string_view action) override;
    std::expected<platform::AXElement, platform::AXError> copyElementAtPosition(const platform::AXElement& element,
                                                                                float x, float y) override;

    // A fresh reference to a simulated element (as a read would return).
    platform::AXElement reference(const SimElement& element) const;

private:
    struct Target;
    std::expected<Target, platform::AXError> resolve(const platform::AXElement& element, std::string_view name);

    SimDesktop& desktop_;
};

}  // namespace dravel::sim
