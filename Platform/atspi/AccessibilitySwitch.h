#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace dravel::platform {

// The desktop's accessibility switch: the IsEnabled property of
// org.a11y.Status on the session bus (the object at-spi-bus-launcher
// serves). Applications of several toolkits publish their accessibility
// trees only while it is on. Each call is one bounded request on the
// session bus.
class AccessibilitySwitch {
public:
    explicit AccessibilitySwitch(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
        : timeout_(timeout) {}

    // Absent when the session has no accessibility bus or does not answer.
    std::optional<bool> isEnabled() const;
    // Turns the switch on or off; false when the session refused.
    bool setEnabled(bool enabled) const;
    // The address of the accessibility bus (org.a11y.Bus GetAddress);
    // absent when the session has none.
    std::optional<std::string> busAddress() const;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace dravel::platform
