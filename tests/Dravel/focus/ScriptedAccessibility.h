#pragma once

#include "Platform/accessibility/Accessibility.h"
#include "Platform/screens/Screens.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing_support {

// An Accessibility host whose one element answers parameterized reads from a
// script, counting every read.
class ScriptedAccessibility final : public platform::Accessibility {
public:
    using Answer = std::function<std::optional<platform::AXAttributeValue>(std::string_view attribute,
                                                                           const platform::AXAttributeValue& parameter)>;
    Answer answer;
    std::vector<std::string> parameterizedNames;
    int parameterizedReads = 0;
    std::map<std::string, int> readsByAttribute;

    platform::AXElement element() {
        if (!element_.isValid()) element_ = platform::AXElement(std::make_shared<platform::AXElementHandle>(
                           platform::AXElementHandle{42, 7, 0}));
        return element_;
    }

    bool isProcessTrusted() const override { return true; }
    platform::AXElement createSystemWide() override { return {}; }
    platform::AXElement createApplication(std::int32_t) override { return {}; }
    std::expected<std::int32_t, platform::AXError> processIdentifier(const platform::AXElement& e) override {
        return e.handle() ? e.handle()->processIdentifier : 0;
    }
    platform::AXError setMessagingTimeout(const platform::AXElement&, float) override {
        return platform::AXError::success;
    }
    std::expected<std::vector<std::string>, platform::AXError> copyAttributeNames(const platform::AXElement&) override {
        return std::vector<std::string>{};
    }
    std::expected<std::vector<std::string>, platform::AXError> copyParameterizedAttributeNames(
        const platform::AXElement&) override {
        return parameterizedNames;
    }
    std::expected<platform::AXAttributeValue, platform::AXError> copyAttributeValue(const platform::AXElement&,
                                                                                   std::string_view) override {
        return std::unexpected(platform::AXError::noValue);
    }
    std::expected<platform::AXAttributeValue, platform::AXError> copyParameterizedAttributeValue(
        const platform::AXElement&, std::string_view attribute, const platform::AXAttributeValue& parameter) override {
        ++parameterizedReads;
        ++readsByAttribute[std::string(attribute)];
        if (answer) {
            if (auto v = answer(attribute, parameter)) return *v;
        }
        return std::unexpected(platform::AXError::noValue);
    }
    std::expected<bool, platform::AXError> isAttributeSettable(const platform::AXElement&, std::string_view) override {
        return false;
    }
    platform::AXError setAttributeValue(const platform::AXElement&, std::string_view,
                                        const platform::AXAttributeValue&) override {
        return platform::AXError::failure;
    }
    std::expected<std::vector<std::string>, platform::AXError> copyActionNames(const platform::AXElement&) override {
        return std::vector<std::string>{};
    }
    platform::AXError performAction(const platform::AXElement&, std::string_view) override {
        return platform::AXError::failure;
    }
    std::expected<platform::AXElement, platform::AXError> copyElementAtPosition(const platform::AXElement&, float,
                                                                               float) override {
        return std::unexpected(platform::AXError::noValue);
    }

private:
    platform::AXElement element_;
};

// No screens: Accessibility rectangles pass through unchanged.
class NoScreens final : public platform::ScreenList {
public:
    std::vector<platform::Screen> screens() const override { return {}; }
    platform::Rect displayBounds(std::uint32_t) const override { return platform::Rect::null(); }
    platform::Subscription onScreenParametersChanged(std::function<void()>) override { return {}; }
};

}  // namespace dravel::testing_support
