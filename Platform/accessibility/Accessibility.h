#pragma once

#include "Platform/accessibility/AXValue.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

// The subrole of a terminal emulator's screen, where the desktop tells one
// (AT-SPI's terminal role: VTE's in GNOME Terminal, Xfce's terminal and the
// terminal panes of editors, Konsole's); a Mac's Accessibility API names none.
inline constexpr std::string_view kAXTerminalSubrole = "AXTerminal";

// The Accessibility API: reading and writing the user interface of other
// applications. Every call is a synchronous request to the owning process,
// bounded by the element's messaging time-out, and may fail with an
// `AXError`. Rectangles and points are in Accessibility space (origin at the
// top left of the primary display, y down).
class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may use the API (the Accessibility permission).
    virtual bool isProcessTrusted() const = 0;

    virtual AXElement createSystemWide() = 0;
    virtual AXElement createApplication(std::int32_t processIdentifier) = 0;

    virtual std::expected<std::int32_t, AXError> processIdentifier(const AXElement& element) = 0;
    // Seconds; on the system-wide element it applies to the whole process.
    virtual AXError setMessagingTimeout(const AXElement& element, float seconds) = 0;

    virtual std::expected<std::vector<std::string>, AXError> copyAttributeNames(const AXElement& element) = 0;
    virtual std::expected<std::vector<std::string>, AXError> copyParameterizedAttributeNames(
        const AXElement& element) = 0;
    virtual std::expected<AXAttributeValue, AXError> copyAttributeValue(const AXElement& element,
                                                                        std::string_view attribute) = 0;
    virtual std::expected<AXAttributeValue, AXError> copyParameterizedAttributeValue(
        const AXElement& element, std::string_view attribute, const AXAttributeValue& parameter) = 0;

    virtual std::expected<bool, AXError> isAttributeSettable(const AXElement& element,
                                                             std::string_view attribute) = 0;
    virtual AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                                      const AXAttributeValue& value) = 0;

    virtual std::expected<std::vector<std::string>, AXError> copyActionNames(const AXElement& element) = 0;
    virtual AXError performAction(const AXElement& element, std::string_view action) = 0;

    // Hit test at a point in Accessibility space, through the system-wide
    // element or an application element.
    virtual std::expected<AXElement, AXError> copyElementAtPosition(const AXElement& element, float x,
                                                                    float y) = 0;
};

}  // namespace dravel::platform
