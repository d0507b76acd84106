#include "Dravel/focus/AXUIElement.h"

#include "Platform/fonts/FontCatalog.h"

#include "Dravel/focus/ScreenCoordinates.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel {

namespace text = platform::text;
using platform::AXDictionary;
using platform::AXNumber;

const std::unordered_set<std::string>& textInputRoles() {
    static const std::unordered_set<std::string> s{"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"};
    return s;
}

const std::unordered_set<std::string>& nonEditableRoles() {
    static const std::unordered_set<std::string> s{"AXStaticText", "AXImage", "AXButton", "AXLink", "AXMenuItem"};
    return s;
}

const std::vector<std::string>& listMarkerBullets() {
    static const std::vector<std::string> s{"\u2022", "\u25E6", "\u25AA", "\u2023", "\u2043"};
    return s;
}

std::unordered_set<std::string> nameSet(const std::vector<std::string>& names) {
    return std::unordered_set<std::string>(names.begin(), names.end());
}

bool isFinite(const Rect& r) { return r.isFinite(); }

std::optional<TextRange> rangeValue(const std::optional<AXAttributeValue>& value) {
    if (!value) return std::nullopt;
    const TextRange* r = value->get<TextRange>();
    if (!r || r->location < 0 || r->length < 0) return std::nullopt;
    if (r->location > std::numeric_limits<long>::max() - r->length) return std::nullopt;
    return *r;
}

namespace {

// The text of a reply (a string or an attributed string's characters),
// moved out of it: replies can hold a field's whole text.
std::optional<std::string> takeText(std::optional<AXAttributeValue>&& v) {
    if (!v) return std::nullopt;
    if (auto s = std::move(*v).take<std::string>()) return s;
    if (auto a = std::move(*v).take<platform::AXAttributedString>()) return std::move(a->string);
    return std::nullopt;
}

FontFamilyLookup& fontLookup() {
    static FontFamilyLookup lookup = installedFontFamily;
    return lookup;
}

}  // namespace

std::optional<std::string> installedFontFamily(std::string_view fontName) {
    // The system font for the name at 12 points: a name the catalog does not
    // have finds nothing (it never substitutes another face).
    if (auto font = platform::FontCatalog::shared().font(fontName, 12)) return font->familyName();
    return std::nullopt;
}

void setFontFamilyLookup(FontFamilyLookup lookup) {
    fontLookup() = lookup ? std::move(lookup) : FontFamilyLookup(installedFontFamily);
}

// ---- plain reads

std::optional<std::int32_t> AXUIElement::processIdentifier() const {
    auto r = api_->processIdentifier(element_);
    if (!r) return std::nullopt;
    return *r;
}

std::vector<std::string> AXUIElement::attributeNames() const {
    auto r = api_->copyAttributeNames(element_);
    return r ? *r : std::vector<std::string>{};
}

std::vector<std::string> AXUIElement::parameterizedAttributeNames() const {
    auto r = api_->copyParameterizedAttributeNames(element_);
    return r ? *r : std::vector<std::string>{};
}

std::optional<AXAttributeValue> AXUIElement::value(std::string_view attribute) const {
    auto r = api_->copyAttributeValue(element_, attribute);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<AXAttributeValue> AXUIElement::value(std::string_view attribute, const AXAttributeValue& p) const {
    auto r = api_->copyParameterizedAttributeValue(element_, attribute, p);
    if (!r) return std::nullopt;
    return std::move(*r);
}

std::optional<std::string> AXUIElement::string(std::string_view attribute) const {
    return takeText(value(attribute));
}

std::optional<std::vector<std::string>> AXUIElement::stringArray(std::string_view attribute) const {
    auto v = value(attribute);
    if (!v) return std::nullopt;
    const auto* a = v->get<platform::AXArray>();
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : a->items) {
        const auto* s = item.get<std::string>();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<bool> AXUIElement::boolValue(std::string_view attribute) const {
    auto v = value(attribute);
    if (!v) return std::nullopt;
    const auto* n = v->get<AXNumber>();
    if (!n) return std::nullopt;
    return n->value != 0;
}

namespace {
std::optional<std::int64_t> integerOf(const std::optional<AXAttributeValue>& v) {
    if (!v) return std::nullopt;
    const auto* n = v->get<AXNumber>();
    // No float becomes an integer without a finiteness and range check.
    if (!n || !std::isfinite(n->value) || n->value < -9.2e18 || n->value > 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(n->value);
}
}  // namespace

std::optional<std::int64_t> AXUIElement::integer(std::string_view attribute) const { return integerOf(value(attribute)); }

std::optional<AXUIElement> AXUIElement::element(std::string_view attribute) const {
    auto v = value(attribute);
    if (!v) return std::nullopt;
    const auto* e = v->get<platform::AXElement>();
    if (!e || !e->isValid()) return std::nullopt;
    return AXUIElement(*api_, *e);
}

std::optional<Rect> AXUIElement::rect(std::string_view attribute, TextRange range) const {
    if (range.location < 0 || range.length < 0) return std::nullopt;
    auto v = value(attribute, AXAttributeValue(range));
    if (!v) return std::nullopt;
    const auto* r = v->get<Rect>();
    if (!r) return std::nullopt;
    return *r;
}

std::optional<std::int64_t> AXUIElement::integer(std::string_view attribute, std::int64_t index) const {
    return integerOf(value(attribute, AXAttributeValue::number(static_cast<double>(index))));
}

std::optional<std::string> AXUIElement::string(std::string_view attribute, TextRange range) const {
    if (range.location < 0 || range.length < 0) return std::nullopt;
    return takeText(value(attribute, AXAttributeValue(range)));
}

// ---- text markers

std::optional<Rect> AXUIElement::selectedTextMarkerBounds() const {
    auto range = value("AXSelectedTextMarkerRange");
    if (!range) return std::nullopt;
    auto v = value("AXBoundsForTextMarkerRange", *range);
    if (!v) return std::nullopt;
    const auto* r = v->get<Rect>();
    if (!r) return std::nullopt;
    return *r;
}

std::optional<std::string> AXUIElement::stringForTextMarkerRange(const AXAttributeValue& markerRange) const {
    auto v = value("AXStringForTextMarkerRange", markerRange);
    if (!v) return std::nullopt;
    const auto* s = v->get<std::string>();
    if (!s) return std::nullopt;
    return *s;
}

std::optional<AXAttributeValue> AXUIElement::textMarkerRange(const AXAttributeValue& from, const AXAttributeValue& to) const {
    platform::AXArray pair;
    pair.items = {from, to};
    return value("AXTextMarkerRangeForUnorderedTextMarkers", AXAttributeValue(std::move(pair)));
}

std::optional<Rect> AXUIElement::bounds(const AXAttributeValue& markerRange, bool requiringWidth) const {
    auto v = value("AXBoundsForTextMarkerRange", markerRange);
    if (!v) return std::nullopt;
    const auto* r = v->get<Rect>();
    if (!r || !r->isFinite() || !(r->size.height > 0)) return std::nullopt;
    if (requiringWidth && !(r->size.width > 0)) return std::nullopt;
    return *r;
}

std::optional<AXAttributeValue> AXUIElement::startMarker(const AXAttributeValue& range,
                                                         const std::unordered_set<std::string>& supported) const {
    if (supported.contains("AXStartTextMarkerForTextMarkerRange")) {
        auto v = value("AXStartTextMarkerForTextMarkerRange", range);
        if (v) return v;
    }
    if (const auto* r = range.get<platform::AXTextMarkerRange>()) return AXAttributeValue(r->start);
    return std::nullopt;
}

std::optional<Rect> AXUIElement::frameFromPositionAndSize() const {
    auto p = value("AXPosition");
    auto s = value("AXSize");
    if (!p || !s) return std::nullopt;
    const auto* point = p->get<platform::Point>();
    const auto* size = s->get<platform::Size>();
    if (!point || !size || !(size->width > 0) || !(size->height > 0)) return std::nullopt;
    return Rect(*point, *size);
}

// ---- style

std::optional<std::string> preferredFontName(const AXDictionary& font) {
    auto nonEmpty = [&](const char* key) -> std::optional<std::string> {
        const AXAttributeValue* v = font.find(key);
        if (!v) return std::nullopt;
        const auto* s = v->get<std::string>();
        if (!s || s->empty()) return std::nullopt;
        return *s;
    };
    const auto name = nonEmpty("AXFontName");
    auto family = nonEmpty("AXFontFamily");
    if (!family) family = nonEmpty("AXVisibleName");
    if (!family) return name;
    if (!name) return family;
    if (fontLookup()) {
        if (auto installedFamily = fontLookup()(*name); installedFamily && *installedFamily == *family) return name;
    }
    if (*name == *family || name->starts_with(*family)) return name;
    return family;
}

std::optional<ResolvedFieldStyle> resolvedFieldStyle(const AXDictionary& attributes) {
    ResolvedFieldStyle style;
    if (const AXAttributeValue* f = attributes.find("NSFont"); f && f->is<platform::AXFontObject>()) {
        const auto& font = *f->get<platform::AXFontObject>();
        style.fontName = font.fontName;
        style.fontFamily = font.familyName;
        if (std::isfinite(font.pointSize)) style.fontPointSize = font.pointSize;
    } else if (const AXAttributeValue* d = attributes.find("AXFont"); d && d->is<AXDictionary>()) {
        const auto& dict = *d->get<AXDictionary>();
        style.fontName = preferredFontName(dict);
        if (const AXAttributeValue* fam = dict.find("AXFontFamily"); fam && fam->is<std::string>()) {
            style.fontFamily = *fam->get<std::string>();
        }
        if (const AXAttributeValue* size = dict.find("AXFontSize"); size && size->is<AXNumber>()) {
            const double v = size->get<AXNumber>()->value;
            if (std::isfinite(v)) style.fontPointSize = v;
        }
    }
    const AXAttributeValue* color = attributes.find("NSColor");
    if (!color) color = attributes.find("AXForegroundColor");
    if (color && color->is<platform::AXColor>()) {
        const auto& c = *color->get<platform::AXColor>();
        if (c.convertibleToSRGB) style.colorHex = hexString(c.red, c.green, c.blue);
    }
    if (!style.fontName && !style.fontFamily && !style.fontPointSize && !style.colorHex) return std::nullopt;
    return style;
}

std::optional<ResolvedFieldStyle> AXUIElement::fieldStyle(long caret, long textLength) const {
    if (textLength <= 0) return std::nullopt;
    const long index = std::min(textLength - 1, std::max(caret - 1, 0L));
    std::vector<long> indices{index};
    if (index != 0) indices.push_back(0);
    for (long i : indices) {
        auto v = value("AXAttributedStringForRange", AXAttributeValue(TextRange{i, 1}));
        if (!v) continue;
        const auto* as = v->get<platform::AXAttributedString>();
        if (!as || as->string.empty()) continue;
        const AXDictionary* attrs = as->attributes(0);
        if (!attrs) continue;
        if (auto style = resolvedFieldStyle(*attrs)) return style;
    }
    return std::nullopt;
}

std::optional<long> listMarkerPrefixLength(std::string_view s) {
    const auto chars = text::graphemes(s);
    if (chars.size() < 2) return std::nullopt;
    const auto& bullets = listMarkerBullets();
    if (std::find(bullets.begin(), bullets.end(), chars[0]) == bullets.end()) return std::nullopt;
    auto isBlank = [](std::string_view c) { return text::allScalars(c, text::CharacterSet::whitespacesAndNewlines); };
    if (!isBlank(chars[1])) return std::nullopt;
    std::size_t i = 1;
    while (i < chars.size() && isBlank(chars[i])) ++i;
    if (i == chars.size()) return std::nullopt;
    if (i > 8) return std::nullopt;
    return static_cast<long>(i);
}

// ---- text around the selection

namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

constexpr long kWindowUnits = 4096;

}  // namespace

std::optional<TextMarkerContext> AXUIElement::textMarkerContext(const std::unordered_set<std::string>& supported,
                                                                bool normalizingNoBreakSpaces) const {
    if (!supported.contains("AXTextMarkerRangeForUnorderedTextMarkers") ||
        !supported.contains("AXStringForTextMarkerRange")) {
        return std::nullopt;
    }
    auto selection = value("AXSelectedTextMarkerRange");
    auto start = value("AXStartTextMarker");
    auto end = value("AXEndTextMarker");
    if (!selection || !start || !end) return std::nullopt;
    const auto* range = selection->get<platform::AXTextMarkerRange>();
    if (!range) return std::nullopt;
    const AXAttributeValue selStart(range->start);
    const AXAttributeValue selEnd(range->end);

    auto beforeRange = textMarkerRange(*start, selStart);
    if (!beforeRange) return std::nullopt;
    auto before = stringForTextMarkerRange(*beforeRange);
    if (!before) return std::nullopt;
    std::string selected = stringForTextMarkerRange(*selection).value_or("");
    std::string after;
    bool trailingUnavailable = false;
    if (auto afterRange = textMarkerRange(selEnd, *end)) {
        if (auto a = stringForTextMarkerRange(*afterRange)) after = std::move(*a);
        else trailingUnavailable = true;
    } else {
        trailingUnavailable = true;
    }

    const long beforeLength = static_cast<long>(text::utf16Length(*before));
    std::string_view keptBefore = *before;
    if (beforeLength > kWindowUnits) {
        const TextRange widened =
            text::rangeOfComposedCharacterSequences(*before, {beforeLength - kWindowUnits, kWindowUnits});
        keptBefore = text::substringUTF16(*before, widened);
    }
    const long afterLength = static_cast<long>(text::utf16Length(after));
    std::string_view keptAfter = after;
    if (afterLength > kWindowUnits) {
        keptAfter = text::substringUTF16(after, text::rangeOfComposedCharacterSequences(after, {0, kWindowUnits}));
    }

    TextMarkerContext out;
    out.text.reserve(keptBefore.size() + selected.size() + keptAfter.size());
    out.text.append(keptBefore).append(selected).append(keptAfter);
    if (normalizingNoBreakSpaces) replaceAll(out.text, "\u00A0", " ");
    out.selectionLocation = static_cast<long>(text::utf16Length(keptBefore));
    out.selectionLength = static_cast<long>(text::utf16Length(selected));
    out.trailingTextUnavailable = trailingUnavailable;
    return out;
}

std::optional<MarkerSelection> AXUIElement::markerSelection(const std::vector<std::string>& parameterizedAttributes,
                                                            bool replacingNoBreakSpaces) const {
    auto context = textMarkerContext(nameSet(parameterizedAttributes), replacingNoBreakSpaces);
    if (!context) return std::nullopt;
    return MarkerSelection{std::move(context->text), {context->selectionLocation, context->selectionLength},
                           context->trailingTextUnavailable};
}

// ---- line geometry from text markers

std::optional<Rect> AXUIElement::measureFirstCharacter(const AXAttributeValue& lineStart,
                                                       const std::optional<std::string>& lineText,
                                                       const std::unordered_set<std::string>& supported) const {
    if (!lineText || lineText->empty() || !supported.contains("AXNextTextMarkerForTextMarker")) return std::nullopt;
    const long k = listMarkerPrefixLength(*lineText).value_or(0);
    AXAttributeValue marker = lineStart;
    for (long i = 0; i < k; ++i) {
        auto next = value("AXNextTextMarkerForTextMarker", marker);
        if (!next) return std::nullopt;
        marker = std::move(*next);
    }
    auto after = value("AXNextTextMarkerForTextMarker", marker);
    if (!after) return std::nullopt;
    auto range = textMarkerRange(marker, *after);
    if (!range) return std::nullopt;
    return bounds(*range, true);
}

std::optional<TextMarkerLineGeometry> AXUIElement::textMarkerLineGeometry(
    const std::unordered_set<std::string>& supported) const {
    if (!supported.contains("AXLineTextMarkerRangeForTextMarker")) return std::nullopt;
    auto selection = value("AXSelectedTextMarkerRange");
    if (!selection) return std::nullopt;
    auto caretMarker = startMarker(*selection, supported);
    if (!caretMarker) return std::nullopt;
    auto line = value("AXLineTextMarkerRangeForTextMarker", *caretMarker);
    if (!line) return std::nullopt;
    auto lineStart = startMarker(*line, supported);
    if (!lineStart) return std::nullopt;

    const std::string lineText = stringForTextMarkerRange(*line).value_or("");
    const std::optional<Rect> firstCharacterRect = measureFirstCharacter(*lineStart, lineText, supported);

    std::optional<Rect> lineBox = bounds(*line, !lineText.empty());
    if (!lineBox) {
        if (lineText.empty()) {
            if (auto v = value("AXBoundsForTextMarkerRange", *selection)) {
                if (const auto* r = v->get<Rect>(); r && r->isFinite() && r->size.height > 0) lineBox = *r;
            }
        }
        if (!lineBox) lineBox = firstCharacterRect;
        if (!lineBox) return std::nullopt;
    }

    TextMarkerLineGeometry out;
    out.lineRect = *lineBox;
    if (firstCharacterRect && lineBox->minX() < firstCharacterRect->minX()) {
        out.lineRect = Rect(firstCharacterRect->minX(), lineBox->minY(),
                            std::max(0.0, lineBox->maxX() - firstCharacterRect->minX()), lineBox->height());
    }

    AXAttributeValue cur = *lineStart;
    std::optional<Rect> curChar = firstCharacterRect;
    int merges = 0;
    std::optional<AXAttributeValue> prevStart;
    std::optional<Rect> prevBox;
    std::optional<std::string> prevText;
    bool haveLineAbove = false;
    while (true) {
        auto prev = value("AXPreviousTextMarkerForTextMarker", cur);
        if (!prev) break;
        auto prevLine = value("AXLineTextMarkerRangeForTextMarker", *prev);
        if (!prevLine) break;
        prevStart = startMarker(*prevLine, supported);
        if (!prevStart) break;
        prevBox.reset();
        if (auto v = value("AXBoundsForTextMarkerRange", *prevLine)) {
            if (const auto* r = v->get<Rect>(); r && r->isFinite() && r->size.height > 0 && r->size.width > 0) prevBox = *r;
        }
        prevText = stringForTextMarkerRange(*prevLine);
        haveLineAbove = true;
        if (merges >= 8 || !curChar || !prevBox) break;
        const Rect& c = *curChar;
        const Rect& p = *prevBox;
        const bool sameRow = std::abs(p.midY() - c.midY()) < 0.5 * c.height() && p.minX() < c.minX() - 0.5 &&
                             std::abs(p.maxX() - c.minX()) <= c.height() && p.height() <= 2 * c.height();
        if (!sameRow) break;
        const auto measured = measureFirstCharacter(*prevStart, prevText, supported);
        const double newMinX = std::min(c.minX(), measured ? measured->minX() : p.minX());
        out.lineRect = Rect(newMinX, out.lineRect.minY(), std::max(0.0, out.lineRect.maxX() - newMinX),
                            out.lineRect.height());
        curChar = Rect(newMinX, c.minY(), measured ? measured->width() : c.width(), c.height());
        cur = *prevStart;
        ++merges;
        haveLineAbove = false;
    }

    if (haveLineAbove && prevStart && supported.contains("AXUIElementForTextMarker")) {
        auto holderCur = value("AXUIElementForTextMarker", cur);
        auto holderPrev = value("AXUIElementForTextMarker", *prevStart);
        const auto* a = holderCur ? holderCur->get<platform::AXElement>() : nullptr;
        const auto* b = holderPrev ? holderPrev->get<platform::AXElement>() : nullptr;
        if (a && b && *a == *b) {
            if (prevBox && prevBox->minY() < out.lineRect.minY() - 1) out.previousLineRect = prevBox;
            if (curChar) {
                if (auto m = measureFirstCharacter(*prevStart, prevText, supported); m && m->minY() < curChar->minY() - 1) {
                    out.previousLineFirstCharacterRect = m;
                }
            }
        }
    }

    if (!lineText.empty() && supported.contains("AXUIElementForTextMarker")) {
        if (auto holder = value("AXUIElementForTextMarker", *caretMarker)) {
            if (const auto* e = holder->get<platform::AXElement>()) {
                AXUIElement holderElement(*api_, *e);
                if (auto parent = holderElement.element("AXParent"); parent && !(*parent == *this)) {
                    out.paragraphFrame = parent->frameFromPositionAndSize();
                }
            }
        }
    }
    out.firstCharacterRect = curChar;
    return out;
}

bool AXUIElement::caretIsAtElementBoundary(const std::unordered_set<std::string>& supported) const {
    if (!supported.contains("AXUIElementForTextMarker")) return false;
    auto selection = value("AXSelectedTextMarkerRange");
    if (!selection) return false;
    auto start = startMarker(*selection, supported);
    if (!start) return false;
    auto previous = value("AXPreviousTextMarkerForTextMarker", *start);
    if (!previous) return false;
    auto a = value("AXUIElementForTextMarker", *start);
    auto b = value("AXUIElementForTextMarker", *previous);
    const auto* ea = a ? a->get<platform::AXElement>() : nullptr;
    const auto* eb = b ? b->get<platform::AXElement>() : nullptr;
    return ea && eb && !(*ea == *eb);
}

// ---- walks

AXUIElement AXUIElement::textInputAncestor(int maxHops) const {
    AXUIElement current = *this;
    for (int hop = 0;; ++hop) {
        const std::string role = current.string("AXRole").value_or("");
        if (textInputRoles().contains(role)) return current;
        const auto names = current.attributeNames();
        const bool lists = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); }("AXEditable");
        if (lists && current.boolValue("AXEditable") == true) return current;
        if (std::find(names.begin(), names.end(), "AXSelectedTextMarkerRange") != names.end()) return current;
        if (hop >= maxHops) break;
        auto parent = current.element("AXParent");
        if (!parent) break;
        current = *parent;
    }
    return *this;
}

std::optional<std::string> AXUIElement::windowTitle() const {
    auto window = element("AXWindow");
    if (!window) return std::nullopt;
    return window->string("AXTitle");
}

bool AXUIElement::isInsideWebArea(int maxDepth) const {
    AXUIElement current = *this;
    for (int depth = 0; depth < maxDepth; ++depth) {
        auto parent = current.element("AXParent");
        if (!parent) return false;
        if (auto role = parent->string("AXRole")) {
            if (*role == "AXWebArea") return true;
            if (*role == "AXWindow" || *role == "AXApplication") return false;
        }
        current = *parent;
    }
    return false;
}

std::optional<std::string> AXUIElement::urlString() const {
    auto v = value("AXURL");
    if (!v) return std::nullopt;
    if (const auto* u = v->get<platform::AXURL>()) return u->absoluteString;
    if (const auto* s = v->get<std::string>()) return *s;
    return std::nullopt;
}

std::optional<std::string> AXUIElement::urlString(int searchingAncestors) const {
    AXUIElement current = *this;
    for (int i = 0;; ++i) {
        if (auto url = current.urlString()) return url;
        if (i >= searchingAncestors) return std::nullopt;
        auto parent = current.element("AXParent");
        if (!parent) return std::nullopt;
        current = *parent;
    }
}

std::vector<AXUIElement> AXUIElement::children() const {
    std::vector<AXUIElement> out;
    auto v = value("AXChildren");
    if (!v) return out;
    const auto* a = v->get<platform::AXArray>();
    if (!a) return out;
    out.reserve(a->items.size());
    for (const auto& item : a->items) {
        if (const auto* e = item.get<platform::AXElement>(); e && e->isValid()) out.emplace_back(*api_, *e);
    }
    return out;
}

bool AXUIElement::answers() const {
    const auto role = api_->copyAttributeValue(element_, "AXRole");
    return role || role.error() != platform::AXError::cannotComplete;
}

std::string AXUIElement::elementIdentifier() const {
    return std::to_string(processIdentifier().value_or(0)) + "-" + std::to_string(element_.hash());
}

// ---- system-wide helpers

std::optional<AXUIElement> element(platform::Accessibility& api, ScreenCoordinates& screens, platform::Point p) {
    auto point = screens.accessibilityPoint(p);
    if (!point) return std::nullopt;
    const auto systemWide = api.createSystemWide();
    api.setMessagingTimeout(systemWide, 0.05f);
    auto hit = api.copyElementAtPosition(systemWide, static_cast<float>(point->x), static_cast<float>(point->y));
    if (!hit) return std::nullopt;
    return AXUIElement(api, *hit);
}

std::optional<AXUIElement> pasteMenuItem(platform::Accessibility& api, std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    AXUIElement app(api, api.createApplication(pid));
    app.setMessagingTimeout(0.05f);
    auto bar = app.element("AXMenuBar");
    if (!bar) return std::nullopt;
    for (const auto& barItem : bar->children()) {
        barItem.setMessagingTimeout(0.05f);
        for (const auto& menu : barItem.children()) {
            menu.setMessagingTimeout(0.05f);
            for (const auto& item : menu.children()) {
                item.setMessagingTimeout(0.05f);
                auto ch = item.string("AXMenuItemCmdChar");
                if (!ch || text::uppercased(*ch) != "V") continue;
                if (item.integer("AXMenuItemCmdModifiers") == 0) return item;
            }
        }
    }
    return std::nullopt;
}

}  // namespace dravel
