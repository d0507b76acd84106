#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dravel::platform {

// What an element of the accessibility tree offers on AT-SPI.
enum class AtspiFacet : std::uint8_t {
    systemWide,   // the desktop as a whole
    application,  // an application's root
    accessible,   // any element (org.a11y.atspi.Accessible)
    component,    // on-screen geometry (Component)
    text,         // Text
    editableText, // EditableText
    document,     // Document
};

// Every attribute and parameterised attribute of the Accessibility API that
// this backend answers, with the AT-SPI counterpart it is read from. The
// table is the one place that relates the two vocabularies.
enum class AtspiAttribute : std::uint8_t {
    role, subrole, roleDescription, title, description, identifier, domIdentifier, focusedApplication,
    focusedUIElement, focusedWindow, windows, children, parent, window, topLevelUIElement, frontmost, focused,
    enabled, editable, position, size, frame, value, numberOfCharacters, selectedTextRange, selectedText,
    placeholderValue, url,
    // Parameterised.
    stringForRange, attributedStringForRange, boundsForRange, lineForIndex, rangeForLine, styleRangeForIndex,
    rangeForIndex,
};

struct AtspiAttributeMapping {
    AtspiAttribute attribute;
    std::string_view name;        // the Accessibility API's name
    AtspiFacet facet;             // what the element must offer
    bool parameterized;
    bool settable;
    std::string_view counterpart; // where AT-SPI keeps it
};

std::span<const AtspiAttributeMapping> atspiAttributeTable();
const AtspiAttributeMapping* atspiAttribute(std::string_view name);

}  // namespace dravel::platform
