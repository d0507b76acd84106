#include "Platform/atspi/AtspiAttributeTable.h"

#include <array>

namespace dravel::platform {

namespace {

using A = AtspiAttribute;
using F = AtspiFacet;

// Offsets and ranges are UTF-16 on the left, Unicode scalars on AT-SPI's
// side; rectangles are screen pixels turned into the screens' points
// (ScreenPixelSpace).
constexpr std::array kTable{
    AtspiAttributeMapping{A::role, "AXRole", F::accessible, false, false, "Accessible.GetRole + states"},
    AtspiAttributeMapping{A::subrole, "AXSubrole", F::accessible, false, false, "role PASSWORD_TEXT, TERMINAL, ..."},
    AtspiAttributeMapping{A::roleDescription, "AXRoleDescription", F::accessible, false, false,
                          "Accessible.GetLocalizedRoleName"},
    AtspiAttributeMapping{A::title, "AXTitle", F::accessible, false, false, "Accessible.Name"},
    AtspiAttributeMapping{A::description, "AXDescription", F::accessible, false, false, "Accessible.Description"},
    AtspiAttributeMapping{A::identifier, "AXIdentifier", F::accessible, false, false, "Accessible.AccessibleId"},
    AtspiAttributeMapping{A::domIdentifier, "AXDOMIdentifier", F::accessible, false, false,
                          "Accessible.GetAttributes \"id\""},
    AtspiAttributeMapping{A::focusedApplication, "AXFocusedApplication", F::systemWide, false, false,
                          "application of the last object:state-changed:focused"},
    AtspiAttributeMapping{A::focusedUIElement, "AXFocusedUIElement", F::systemWide, false, false,
                          "source of the last object:state-changed:focused"},
    AtspiAttributeMapping{A::focusedWindow, "AXFocusedWindow", F::application, false, false,
                          "frame holding the focus, else the ACTIVE frame"},
    AtspiAttributeMapping{A::windows, "AXWindows", F::application, false, false, "application's children"},
    AtspiAttributeMapping{A::children, "AXChildren", F::accessible, false, false, "Accessible.GetChildren"},
    AtspiAttributeMapping{A::parent, "AXParent", F::accessible, false, false, "Accessible.Parent"},
    AtspiAttributeMapping{A::window, "AXWindow", F::accessible, false, false, "nearest frame, window or dialog"},
    AtspiAttributeMapping{A::topLevelUIElement, "AXTopLevelUIElement", F::accessible, false, false,
                          "nearest frame, window or dialog"},
    AtspiAttributeMapping{A::frontmost, "AXFrontmost", F::application, false, false, "holds the focus"},
    AtspiAttributeMapping{A::focused, "AXFocused", F::accessible, false, true,
                          "state FOCUSED; Component.GrabFocus"},
    AtspiAttributeMapping{A::enabled, "AXEnabled", F::accessible, false, false, "state ENABLED"},
    AtspiAttributeMapping{A::editable, "AXEditable", F::accessible, false, false, "state EDITABLE"},
    AtspiAttributeMapping{A::position, "AXPosition", F::component, false, false, "Component.GetExtents (screen)"},
    AtspiAttributeMapping{A::size, "AXSize", F::component, false, false, "Component.GetExtents"},
    AtspiAttributeMapping{A::frame, "AXFrame", F::component, false, false, "Component.GetExtents (screen)"},
    AtspiAttributeMapping{A::value, "AXValue", F::text, false, true,
                          "Text.GetText; EditableText.SetTextContents"},
    AtspiAttributeMapping{A::numberOfCharacters, "AXNumberOfCharacters", F::text, false, false,
                          "Text.CharacterCount (in UTF-16 units)"},
    AtspiAttributeMapping{A::selectedTextRange, "AXSelectedTextRange", F::text, false, true,
                          "Text.GetSelection 0, else Text.CaretOffset; Text.SetSelection / SetCaretOffset"},
    AtspiAttributeMapping{A::selectedText, "AXSelectedText", F::text, false, false, "text of the selection"},
    AtspiAttributeMapping{A::placeholderValue, "AXPlaceholderValue", F::accessible, false, false,
                          "Accessible.GetAttributes \"placeholder-text\""},
    AtspiAttributeMapping{A::url, "AXURL", F::document, false, false, "Document.GetAttributeValue \"DocURL\""},
    AtspiAttributeMapping{A::stringForRange, "AXStringForRange", F::text, true, false, "Text.GetText"},
    AtspiAttributeMapping{A::attributedStringForRange, "AXAttributedStringForRange", F::text, true, false,
                          "Text.GetText + Text.GetAttributeRun (family-name, size, weight, fg-color)"},
    AtspiAttributeMapping{A::boundsForRange, "AXBoundsForRange", F::text, true, false,
                          "Text.GetRangeExtents, Text.GetCharacterExtents for an empty range (screen)"},
    AtspiAttributeMapping{A::lineForIndex, "AXLineForIndex", F::text, true, false,
                          "Text.GetStringAtOffset, line granularity, counted from the start"},
    AtspiAttributeMapping{A::rangeForLine, "AXRangeForLine", F::text, true, false,
                          "Text.GetStringAtOffset, line granularity"},
    AtspiAttributeMapping{A::styleRangeForIndex, "AXStyleRangeForIndex", F::text, true, false,
                          "Text.GetAttributeRun"},
    AtspiAttributeMapping{A::rangeForIndex, "AXRangeForIndex", F::text, true, false,
                          "the composed character at the index"},
};

}  // namespace

std::span<const AtspiAttributeMapping> atspiAttributeTable() { return kTable; }

const AtspiAttributeMapping* atspiAttribute(std::string_view name) {
    for (const auto& m : kTable) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

}  // namespace dravel::platform
