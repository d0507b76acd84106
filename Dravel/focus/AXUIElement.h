#pragma once

#include "Dravel/focus/FocusGeometryRecords.h"
#include "Platform/accessibility/Accessibility.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dravel {

class ScreenCoordinates;
using platform::AXAttributeValue;

// Roles of text inputs and of elements that are never edited.
const std::unordered_set<std::string>& textInputRoles();
const std::unordered_set<std::string>& nonEditableRoles();
// U+2022, U+25E6, U+25AA, U+2023, U+2043.
const std::vector<std::string>& listMarkerBullets();

// Text before, in and after the selection, read through text markers.
struct TextMarkerContext {
    std::string text;
    long selectionLocation = 0;
    long selectionLength = 0;
    bool trailingTextUnavailable = false;
    friend bool operator==(const TextMarkerContext&, const TextMarkerContext&) = default;
};

// The same reading as the candidate builder takes it.
struct MarkerSelection {
    std::string text;
    TextRange selection;
    bool trailingTextUnavailable = false;
    friend bool operator==(const MarkerSelection&, const MarkerSelection&) = default;
};

// The caret's line read through text markers; Accessibility space.
struct TextMarkerLineGeometry {
    Rect lineRect;
    std::optional<Rect> previousLineRect;
    std::optional<Rect> firstCharacterRect;
    std::optional<Rect> previousLineFirstCharacterRect;
    std::optional<Rect> paragraphFrame;
};

// An element of another application's interface with the tolerant readers
// that every part of focus tracking goes through. No reader reports an error:
// a failed request, a missing value or a value of another type gives absent,
// an empty list or false.
class AXUIElement {
public:
    AXUIElement(platform::Accessibility& api, platform::AXElement element)
        : api_(&api), element_(std::move(element)) {}

    platform::Accessibility& api() const { return *api_; }
    const platform::AXElement& reference() const { return element_; }

    void setMessagingTimeout(float seconds) const { api_->setMessagingTimeout(element_, seconds); }
    std::optional<std::int32_t> processIdentifier() const;
    // False while the element's application leaves requests unanswered
    // ("cannot complete": it is busy or hung), whatever it would answer.
    bool answers() const;

    std::vector<std::string> attributeNames() const;
    std::vector<std::string> parameterizedAttributeNames() const;
    std::optional<AXAttributeValue> value(std::string_view attribute) const;
    std::optional<AXAttributeValue> value(std::string_view parameterizedAttribute,
                                          const AXAttributeValue& parameter) const;

    std::optional<std::string> string(std::string_view attribute) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view attribute) const;
    std::optional<bool> boolValue(std::string_view attribute) const;
    std::optional<std::int64_t> integer(std::string_view attribute) const;
    std::optional<AXUIElement> element(std::string_view attribute) const;
    std::optional<Rect> rect(std::string_view parameterizedAttribute, TextRange range) const;
    std::optional<std::int64_t> integer(std::string_view parameterizedAttribute, std::int64_t index) const;
    std::optional<std::string> string(std::string_view parameterizedAttribute, TextRange range) const;

    std::optional<Rect> selectedTextMarkerBounds() const;
    std::optional<std::string> stringForTextMarkerRange(const AXAttributeValue& textMarkerRange) const;
    std::optional<AXAttributeValue> textMarkerRange(const AXAttributeValue& from, const AXAttributeValue& to) const;
    std::optional<Rect> bounds(const AXAttributeValue& textMarkerRange, bool requiringWidth) const;
    std::optional<AXAttributeValue> startMarker(const AXAttributeValue& range,
                                                const std::unordered_set<std::string>& supported) const;
    std::optional<Rect> frameFromPositionAndSize() const;

    std::optional<ResolvedFieldStyle> fieldStyle(long nearCaret, long textLength) const;
    std::optional<TextMarkerContext> textMarkerContext(const std::unordered_set<std::string>& supported,
                                                       bool normalizingNoBreakSpaces) const;
    std::optional<MarkerSelection> markerSelection(const std::vector<std::string>& parameterizedAttributes,
                                                   bool replacingNoBreakSpaces) const;
    std::optional<TextMarkerLineGeometry> textMarkerLineGeometry(const std::unordered_set<std::string>& supported) const;
    bool caretIsAtElementBoundary(const std::unordered_set<std::string>& supported) const;

    AXUIElement textInputAncestor(int maxHops) const;
    std::optional<std::string> windowTitle() const;
    bool isInsideWebArea(int maxDepth) const;
    std::optional<std::string> urlString() const;
    std::optional<std::string> urlString(int searchingAncestors) const;
    std::vector<AXUIElement> children() const;

    // Process identifier (0 when unreadable), "-", the element's hash.
    std::string elementIdentifier() const;

    friend bool operator==(const AXUIElement& a, const AXUIElement& b) { return a.element_ == b.element_; }

private:
    std::optional<Rect> measureFirstCharacter(const AXAttributeValue& lineStart, const std::optional<std::string>& lineText,
                                              const std::unordered_set<std::string>& supported) const;

    platform::Accessibility* api_;
    platform::AXElement element_;
};

std::unordered_set<std::string> nameSet(const std::vector<std::string>& names);

// A range value with non-negative parts whose end does not overflow.
std::optional<TextRange> rangeValue(const std::optional<AXAttributeValue>& value);
bool isFinite(const Rect& rect);

// The family of the installed font with this name, if there is one. By
// default the fonts facility answers it (`installedFontFamily`); tests may
// install another lookup, and an empty one restores the default.
using FontFamilyLookup = std::function<std::optional<std::string>(std::string_view fontName)>;
void setFontFamilyLookup(FontFamilyLookup lookup);
std::optional<std::string> installedFontFamily(std::string_view fontName);

std::optional<std::string> preferredFontName(const platform::AXDictionary& axFont);
std::optional<ResolvedFieldStyle> resolvedFieldStyle(const platform::AXDictionary& textAttributes);
// Characters taken by a leading list bullet and the blanks after it (2...8).
std::optional<long> listMarkerPrefixLength(std::string_view text);

// Hit test at an AppKit point through the system-wide element (0.05 s).
std::optional<AXUIElement> element(platform::Accessibility& api, ScreenCoordinates& screens,
                                   platform::Point atAppKitPoint);
// The Command-V menu item of an application.
std::optional<AXUIElement> pasteMenuItem(platform::Accessibility& api, std::int32_t processIdentifier);

}  // namespace dravel
