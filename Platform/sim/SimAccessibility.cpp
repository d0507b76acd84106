#include "Platform/sim/SimAccessibility.h"

#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimTextGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel::sim {

using platform::AXArray;
using platform::AXAttributedString;
using platform::AXDictionary;
using platform::AXElement;
using platform::AXNumber;
using platform::AXTextMarker;
using platform::AXTextMarkerRange;
using platform::Point;
using platform::Size;

struct SimAccessibility::Target {
    enum class Kind { systemWide, application, element } kind = Kind::element;
    SimApplication* app = nullptr;
    SimElement* element = nullptr;
};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool validRange(TextRange r, long length) {
    return r.location >= 0 && r.length >= 0 && r.location <= length && r.length <= length - r.location;
}

AXDictionary styleAttributes(const SimFont& font) {
    AXDictionary d;
    if (font.asFontObject) {
        d.entries.emplace_back("NSFont", platform::AXFontObject{font.name, font.family, font.pointSize});
        if (font.color) d.entries.emplace_back("NSColor", *font.color);
    } else {
        AXDictionary f;
        f.entries.emplace_back("AXFontName", font.name);
        f.entries.emplace_back("AXFontFamily", font.family);
        f.entries.emplace_back("AXVisibleName", font.name);
        f.entries.emplace_back("AXFontSize", AXAttributeValue::number(font.pointSize));
        d.entries.emplace_back("AXFont", std::move(f));
        if (font.color) d.entries.emplace_back("AXForegroundColor", *font.color);
    }
    return d;
}

}  // namespace

bool SimAccessibility::isProcessTrusted() const { return desktop_.trusted(); }

AXElement SimAccessibility::reference(const SimElement& element) const {
    auto h = std::make_shared<platform::AXElementHandle>();
    h->identity = element.id();
    h->processIdentifier = element.processIdentifier();
    return AXElement(std::move(h));
}

AXElement SimAccessibility::createSystemWide() {
    auto h = std::make_shared<platform::AXElementHandle>();
    h->identity = SimDesktop::systemWideIdentity;
    h->processIdentifier = 0;
    return AXElement(std::move(h));
}

AXElement SimAccessibility::createApplication(std::int32_t pid) {
    auto h = std::make_shared<platform::AXElementHandle>();
    SimApplication* app = desktop_.application(pid);
    // An unknown process gives a reference that answers "invalid element".
    h->identity = app ? app->root().id() : std::numeric_limits<std::uint64_t>::max();
    h->processIdentifier = pid;
    return AXElement(std::move(h));
}

std::expected<SimAccessibility::Target, AXError> SimAccessibility::resolve(const AXElement& e,
                                                                            std::string_view name) {
    if (!e.isValid()) return axFailure(AXError::illegalArgument);
    if (!desktop_.trusted()) return axFailure(AXError::apiDisabled);
    if (AXError err = desktop_.admitCall(e, name); err != AXError::success) return axFailure(err);
    Target t;
    if (e.identity() == SimDesktop::systemWideIdentity) {
        t.kind = Target::Kind::systemWide;
        return t;
    }
    SimElement* el = desktop_.element(e.identity());
    if (!el) return axFailure(AXError::invalidUIElement);
    SimApplication* app = desktop_.application(el->processIdentifier());
    if (!app || !app->isRunning()) return axFailure(AXError::invalidUIElement);
    t.app = app;
    t.element = el;
    if (el == &app->root()) {
        t.kind = Target::Kind::application;
        return t;
    }
    // Content below a window of a host whose tree is not exposed yet.
    if (!app->treeExposed() && el->role != "AXWindow" && el->window()) return axFailure(AXError::cannotComplete);
    return t;
}

std::expected<std::int32_t, AXError> SimAccessibility::processIdentifier(const AXElement& e) {
    if (!e.isValid()) return axFailure(AXError::illegalArgument);
    if (AXError err = desktop_.admitLocalCall(e, "processIdentifier"); err != AXError::success) return axFailure(err);
    if (e.identity() == SimDesktop::systemWideIdentity) return axFailure(AXError::illegalArgument);
    SimElement* el = desktop_.element(e.identity());
    if (!el) return axFailure(AXError::invalidUIElement);
    return el->processIdentifier();
}

AXError SimAccessibility::setMessagingTimeout(const AXElement& e, float seconds) {
    if (!e.isValid() || seconds < 0 || !std::isfinite(seconds)) return AXError::illegalArgument;
    if (AXError err = desktop_.admitLocalCall(e, "setMessagingTimeout"); err != AXError::success) return err;
    if (e.identity() == SimDesktop::systemWideIdentity) desktop_.processMessagingTimeout = seconds;
    e.handle()->messagingTimeout = seconds;
    return AXError::success;
}

namespace {

std::vector<SimElement*> visibleChildren(SimApplication& app, SimElement& el) {
    std::vector<SimElement*> out;
    if (el.role == "AXWindow" && !app.treeExposed()) return out;
    for (const auto& c : el.children()) out.push_back(c.get());
    return out;
}

void appendUnique(std::vector<std::string>& names, std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::expected<std::vector<std::string>, AXError> SimAccessibility::copyAttributeNames(const AXElement& e) {
    auto t = resolve(e, "copyAttributeNames");
    if (!t) return axFailure(t.error());
    std::vector<std::string> names;
    if (t->kind == Target::Kind::systemWide) return std::vector<std::string>{"AXRole", "AXFocusedApplication", "AXFocusedUIElement"};
    if (t->kind == Target::Kind::application) {
        names = {"AXRole", "AXTitle", "AXChildren", "AXWindows", "AXFocusedWindow", "AXFocusedUIElement", "AXMenuBar", "AXFrontmost"};
        if (t->app->profile().manualAccessibilitySupported) names.push_back("AXManualAccessibility");
        if (t->app->profile().enhancedUserInterfaceSupported) names.push_back("AXEnhancedUserInterface");
        return names;
    }
    SimElement& el = *t->element;
    names = {"AXRole", "AXParent", "AXChildren", "AXWindow", "AXTopLevelUIElement", "AXFocused", "AXEnabled"};
    if (el.subrole) names.push_back("AXSubrole");
    if (el.frame) {
        names.push_back("AXPosition");
        names.push_back("AXSize");
        names.push_back("AXFrame");
    }
    if (el.text) {
        const SimText& tx = *el.text;
        names.push_back("AXValue");
        if (tx.rangeAttributes) {
            if (tx.selection) {
                names.push_back("AXSelectedTextRange");
                names.push_back("AXSelectedText");
                names.push_back("AXInsertionPointLineNumber");
            }
            names.push_back("AXNumberOfCharacters");
            names.push_back("AXVisibleCharacterRange");
            if (tx.markedRange) names.push_back("AXTextInputMarkedRange");
        }
        if (tx.textMarkers) {
            names.push_back("AXSelectedTextMarkerRange");
            names.push_back("AXStartTextMarker");
            names.push_back("AXEndTextMarker");
        }
        if (tx.placeholder) names.push_back("AXPlaceholderValue");
    }
    for (const auto& [k, v] : el.attributes) appendUnique(names, k);
    return names;
}

std::expected<std::vector<std::string>, AXError> SimAccessibility::copyParameterizedAttributeNames(
    const AXElement& e) {
    auto t = resolve(e, "copyParameterizedAttributeNames");
    if (!t) return axFailure(t.error());
    std::vector<std::string> names;
    if (t->kind != Target::Kind::element || !t->element->text) return names;
    const SimText& tx = *t->element->text;
    const bool bounds = tx.caretBounds != CaretBoundsQuirk::missing;
    if (tx.rangeAttributes) {
        names = {"AXStringForRange", "AXAttributedStringForRange", "AXLineForIndex", "AXRangeForLine",
                 "AXStyleRangeForIndex", "AXRangeForIndex"};
        if (bounds) names.push_back("AXBoundsForRange");
    }
    if (tx.textMarkers) {
        for (const char* n : {"AXTextMarkerRangeForUnorderedTextMarkers", "AXStringForTextMarkerRange",
                              "AXLineTextMarkerRangeForTextMarker", "AXStartTextMarkerForTextMarkerRange",
                              "AXPreviousTextMarkerForTextMarker", "AXNextTextMarkerForTextMarker",
                              "AXUIElementForTextMarker", "AXAttributedStringForTextMarkerRange"}) {
            names.emplace_back(n);
        }
        if (bounds) names.emplace_back("AXBoundsForTextMarkerRange");
    }
    return names;
}

std::expected<AXAttributeValue, AXError> SimAccessibility::copyAttributeValue(const AXElement& e,
                                                                              std::string_view attr) {
    auto t = resolve(e, attr);
    if (!t) return axFailure(t.error());
    if (t->kind == Target::Kind::systemWide) {
        SimApplication* app = desktop_.frontmost();
        if (attr == "AXRole") return AXAttributeValue("AXSystemWide");
        if (attr == "AXFocusedApplication") {
            if (!app) return axFailure(AXError::noValue);
            return AXAttributeValue(reference(app->root()));
        }
        if (attr == "AXFocusedUIElement") {
            if (!app) return axFailure(AXError::noValue);
            SimElement* f = app->focusedElement;
            if (f && !app->treeExposed() && f->role != "AXWindow" && f->window()) f = f->window();
            if (!f) return axFailure(AXError::noValue);
            return AXAttributeValue(reference(*f));
        }
        return axFailure(AXError::attributeUnsupported);
    }
    SimApplication& app = *t->app;
    SimElement& el = *t->element;
    if (t->kind == Target::Kind::application) {
        SimElement* focusedWindow = app.focusedElement ? app.focusedElement->window() : nullptr;
        if (!focusedWindow) {
            for (const auto& c : el.children()) {
                if (c->role == "AXWindow") {
                    focusedWindow = c.get();
                    break;
                }
            }
        }
        if (attr == "AXRole") return AXAttributeValue("AXApplication");
        if (attr == "AXTitle") return AXAttributeValue(app.name());
        if (attr == "AXChildren" || attr == "AXWindows") {
            std::vector<AXElement> list;
            for (const auto& c : el.children()) {
                if (attr == "AXChildren" || c->role == "AXWindow") list.push_back(reference(*c));
            }
            return AXAttributeValue::elements(list);
        }
        if (attr == "AXFocusedWindow") {
            if (!focusedWindow) return axFailure(AXError::noValue);
            return AXAttributeValue(reference(*focusedWindow));
        }
        if (attr == "AXFocusedUIElement") {
            SimElement* f = app.focusedElement;
            if (f && !app.treeExposed() && f->role != "AXWindow" && f->window()) f = f->window();
            if (!f) return axFailure(AXError::noValue);
            return AXAttributeValue(reference(*f));
        }
        if (attr == "AXMenuBar") {
            for (const auto& c : el.children()) {
                if (c->role == "AXMenuBar") return AXAttributeValue(reference(*c));
            }
            return axFailure(AXError::noValue);
        }
        if (attr == "AXFrontmost") return AXAttributeValue::boolean(desktop_.frontmost() == &app);
        if (attr == "AXManualAccessibility" && app.profile().manualAccessibilitySupported) {
            return AXAttributeValue::boolean(app.manualAccessibility);
        }
        if (attr == "AXEnhancedUserInterface" && app.profile().enhancedUserInterfaceSupported) {
            return AXAttributeValue::boolean(app.enhancedUserInterface);
        }
        return axFailure(AXError::attributeUnsupported);
    }

    if (attr == "AXRole") return AXAttributeValue(el.role);
    if (attr == "AXSubrole") {
        if (!el.subrole) return axFailure(AXError::attributeUnsupported);
        return AXAttributeValue(*el.subrole);
    }
    if (attr == "AXParent") {
        if (!el.parent()) return axFailure(AXError::noValue);
        return AXAttributeValue(reference(*el.parent()));
    }
    if (attr == "AXChildren") {
        std::vector<AXElement> list;
        for (SimElement* c : visibleChildren(app, el)) list.push_back(reference(*c));
        return AXAttributeValue::elements(list);
    }
    if (attr == "AXWindow" || attr == "AXTopLevelUIElement") {
        SimElement* w = el.window();
        if (!w) return axFailure(AXError::noValue);
        return AXAttributeValue(reference(*w));
    }
    if (attr == "AXFocused") return AXAttributeValue::boolean(el.focused);
    if (attr == "AXEnabled") return AXAttributeValue::boolean(true);
    if (el.frame && attr == "AXPosition") return AXAttributeValue(el.frame->origin);
    if (el.frame && attr == "AXSize") return AXAttributeValue(el.frame->size);
    if (el.frame && attr == "AXFrame") return AXAttributeValue(*el.frame);

    if (el.text) {
        const SimText& tx = *el.text;
        const long n = static_cast<long>(tx.value.size());
        if (attr == "AXValue") {
            if (tx.secure) return axFailure(AXError::noValue);
            return AXAttributeValue(toUTF8(tx.value));
        }
        if (attr == "AXPlaceholderValue" && tx.placeholder) return AXAttributeValue(*tx.placeholder);
        if (tx.rangeAttributes) {
            if (attr == "AXSelectedTextRange") {
                if (!tx.selection) return axFailure(AXError::noValue);
                return AXAttributeValue(*tx.selection);
            }
            if (attr == "AXSelectedText") {
                if (!tx.selection) return axFailure(AXError::noValue);
                if (tx.secure) return AXAttributeValue(std::string());
                return AXAttributeValue(toUTF8(tx.value.substr(static_cast<std::size_t>(tx.selection->location),
                                                               static_cast<std::size_t>(tx.selection->length))));
            }
            if (attr == "AXNumberOfCharacters") return AXAttributeValue::number(static_cast<double>(n));
            if (attr == "AXVisibleCharacterRange") {
                if (!el.frame) return AXAttributeValue(TextRange{0, n});
                // The lines scrolled into the frame.
                SimTextGeometry g(tx, desktop_.layout(), *el.frame);
                long first = -1;
                long last = 0;
                for (std::size_t i = 0; i < g.lines().size(); ++i) {
                    if (!g.isLineVisible(i)) continue;
                    if (first < 0) first = g.lines()[i].start;
                    last = g.lines()[i].start + g.lines()[i].length;
                }
                if (first < 0) return AXAttributeValue(TextRange{0, 0});
                return AXAttributeValue(TextRange{first, last - first});
            }
            if (attr == "AXInsertionPointLineNumber" && tx.selection && el.frame) {
                SimTextGeometry g(tx, desktop_.layout(), *el.frame);
                return AXAttributeValue::number(static_cast<double>(g.lineOf(tx.selection->location)));
            }
            if (attr == "AXTextInputMarkedRange") {
                if (!tx.markedRange) return axFailure(AXError::noValue);
                return AXAttributeValue(*tx.markedRange);
            }
        }
        if (tx.textMarkers) {
            const std::uint64_t src = el.id();
            if (attr == "AXSelectedTextMarkerRange") {
                if (!tx.selection) return axFailure(AXError::noValue);
                return AXAttributeValue(AXTextMarkerRange{{src, tx.selection->location}, {src, tx.selection->end()}});
            }
            if (attr == "AXStartTextMarker") return AXAttributeValue(AXTextMarker{src, 0});
            if (attr == "AXEndTextMarker") return AXAttributeValue(AXTextMarker{src, n});
        }
    }
    if (auto it = el.attributes.find(attr); it != el.attributes.end()) return it->second;
    return axFailure(AXError::attributeUnsupported);
}

namespace {

// The deepest element of the tree below `root` whose run covers `offset`.
SimElement* runHolding(SimElement& root, long offset, bool atEnd) {
    for (const auto& c : root.children()) {
        if (c->runRange) {
            const TextRange r = *c->runRange;
            if (r.contains(offset) || (atEnd && offset == r.end() && r.length > 0)) {
                SimElement* deeper = runHolding(*c, offset, atEnd);
                return deeper ? deeper : c.get();
            }
        }
        if (SimElement* deeper = runHolding(*c, offset, atEnd)) return deeper;
    }
    return nullptr;
}

}  // namespace

std::expected<AXAttributeValue, AXError> SimAccessibility::copyParameterizedAttributeValue(
    const AXElement& e, std::string_view attr, const AXAttributeValue& param) {
    auto t = resolve(e, attr);
    if (!t) return axFailure(t.error());
    if (t->kind != Target::Kind::element || !t->element->text)
        return axFailure(AXError::parameterizedAttributeUnsupported);
    SimElement& el = *t->element;
    const SimText& tx = *el.text;
    const long n = static_cast<long>(tx.value.size());
    const Rect frame = el.frame.value_or(Rect());
    SimTextGeometry g(tx, desktop_.layout(), frame);
    const bool boundsOffered = tx.caretBounds != CaretBoundsQuirk::missing;

    auto quirkBounds = [&](TextRange r) -> std::expected<AXAttributeValue, AXError> {
        switch (tx.caretBounds) {
            case CaretBoundsQuirk::missing:
                return axFailure(AXError::parameterizedAttributeUnsupported);
            case CaretBoundsQuirk::zeroSize: return AXAttributeValue(Rect(0, 0, 0, 0));
            case CaretBoundsQuirk::nonFinite: return AXAttributeValue(Rect(kNaN, kNaN, 2, kNaN));
            case CaretBoundsQuirk::stale: {
                const long loc = std::max(0L, r.location - tx.staleLag);
                return AXAttributeValue(g.bounds({loc, std::min(r.length, n - loc)}));
            }
            case CaretBoundsQuirk::normal: break;
        }
        return AXAttributeValue(g.bounds(r));
    };

    if (tx.rangeAttributes) {
        if (attr == "AXStringForRange" || attr == "AXAttributedStringForRange" ||
            (attr == "AXBoundsForRange" && boundsOffered)) {
            const TextRange* r = param.get<TextRange>();
            if (!r) return axFailure(AXError::illegalArgument);
            if (!validRange(*r, n)) return axFailure(AXError::illegalArgument);
            if (attr == "AXBoundsForRange") return quirkBounds(*r);
            if (tx.secure) return axFailure(AXError::noValue);
            std::string s = toUTF8(tx.value.substr(static_cast<std::size_t>(r->location), static_cast<std::size_t>(r->length)));
            if (attr == "AXStringForRange") return AXAttributeValue(std::move(s));
            AXAttributedString as;
            as.string = std::move(s);
            as.runs.push_back({TextRange{0, r->length}, styleAttributes(tx.font)});
            return AXAttributeValue(std::move(as));
        }
        if (attr == "AXLineForIndex" || attr == "AXRangeForLine" || attr == "AXStyleRangeForIndex" ||
            attr == "AXRangeForIndex") {
            const AXNumber* num = param.get<AXNumber>();
            if (!num || !std::isfinite(num->value)) return axFailure(AXError::illegalArgument);
            const long v = static_cast<long>(num->value);
            if (attr == "AXLineForIndex") {
                if (v < 0 || v > n) return axFailure(AXError::illegalArgument);
                return AXAttributeValue::number(static_cast<double>(g.lineOf(v)));
            }
            if (attr == "AXRangeForLine") {
                if (v < 0 || v >= static_cast<long>(g.lines().size())) return axFailure(AXError::illegalArgument);
                const auto& line = g.lines()[static_cast<std::size_t>(v)];
                return AXAttributeValue(TextRange{line.start, line.length});
            }
            if (v < 0 || v > n) return axFailure(AXError::illegalArgument);
            if (attr == "AXStyleRangeForIndex") return AXAttributeValue(TextRange{0, n});
            return AXAttributeValue(TextRange{v, v < n ? 1L : 0L});
        }
    }
    if (tx.textMarkers) {
        const std::uint64_t src = el.id();
        auto markerOf = [&](const AXAttributeValue& v) -> std::optional<AXTextMarker> {
            const AXTextMarker* m = v.get<AXTextMarker>();
            if (!m || m->source != src || m->offset < 0 || m->offset > n) return std::nullopt;
            return *m;
        };
        auto rangeOf = [&](const AXAttributeValue& v) -> std::optional<TextRange> {
            const AXTextMarkerRange* r = v.get<AXTextMarkerRange>();
            if (!r || r->start.source != src || r->end.source != src) return std::nullopt;
            const long s = r->start.offset, en = r->end.offset;
            if (s < 0 || en < s || en > n) return std::nullopt;
            return TextRange{s, en - s};
        };
        if (attr == "AXTextMarkerRangeForUnorderedTextMarkers") {
            const platform::AXArray* arr = param.get<platform::AXArray>();
            if (!arr || arr->items.size() != 2) return axFailure(AXError::illegalArgument);
            auto a = markerOf(arr->items[0]);
            auto b = markerOf(arr->items[1]);
            if (!a || !b) return axFailure(AXError::illegalArgument);
            if (b->offset < a->offset) std::swap(a, b);
            return AXAttributeValue(AXTextMarkerRange{*a, *b});
        }
        if (attr == "AXStringForTextMarkerRange" || attr == "AXBoundsForTextMarkerRange" ||
            attr == "AXStartTextMarkerForTextMarkerRange" || attr == "AXAttributedStringForTextMarkerRange") {
            auto r = rangeOf(param);
            if (!r) return axFailure(AXError::illegalArgument);
            if (attr == "AXStartTextMarkerForTextMarkerRange") return AXAttributeValue(AXTextMarker{src, r->location});
            if (attr == "AXBoundsForTextMarkerRange") {
                if (!boundsOffered) return axFailure(AXError::parameterizedAttributeUnsupported);
                return quirkBounds(*r);
            }
            if (tx.secure) return axFailure(AXError::noValue);
            std::string s = toUTF8(tx.value.substr(static_cast<std::size_t>(r->location), static_cast<std::size_t>(r->length)));
            if (attr == "AXStringForTextMarkerRange") return AXAttributeValue(std::move(s));
            AXAttributedString as;
            as.string = std::move(s);
            as.runs.push_back({TextRange{0, r->length}, styleAttributes(tx.font)});
            return AXAttributeValue(std::move(as));
        }
        if (attr == "AXLineTextMarkerRangeForTextMarker" || attr == "AXPreviousTextMarkerForTextMarker" ||
            attr == "AXNextTextMarkerForTextMarker" || attr == "AXUIElementForTextMarker") {
            auto m = markerOf(param);
            if (!m) return axFailure(AXError::illegalArgument);
            if (attr == "AXPreviousTextMarkerForTextMarker") {
                if (m->offset == 0) return axFailure(AXError::noValue);
                return AXAttributeValue(AXTextMarker{src, m->offset - 1});
            }
            if (attr == "AXNextTextMarkerForTextMarker") {
                if (m->offset >= n) return axFailure(AXError::noValue);
                return AXAttributeValue(AXTextMarker{src, m->offset + 1});
            }
            if (attr == "AXLineTextMarkerRangeForTextMarker") {
                const TextRange r = g.lineRangeWithoutBreak(g.lineOf(m->offset));
                return AXAttributeValue(AXTextMarkerRange{{src, r.location}, {src, r.end()}});
            }
            SimElement* holder = runHolding(el, m->offset, m->offset == n);
            return AXAttributeValue(reference(holder ? *holder : el));
        }
    }
    return axFailure(AXError::parameterizedAttributeUnsupported);
}

std::expected<bool, AXError> SimAccessibility::isAttributeSettable(const AXElement& e, std::string_view attr) {
    auto t = resolve(e, "isAttributeSettable");
    if (!t) return axFailure(t.error());
    if (t->kind == Target::Kind::systemWide) return false;
    if (t->kind == Target::Kind::application) {
        if (attr == "AXManualAccessibility") {
            if (!t->app->profile().manualAccessibilitySupported) return axFailure(AXError::attributeUnsupported);
            return true;
        }
        if (attr == "AXEnhancedUserInterface") {
            if (!t->app->profile().enhancedUserInterfaceSupported) return axFailure(AXError::attributeUnsupported);
            return true;
        }
        return false;
    }
    SimElement& el = *t->element;
    if (el.settableAttributes.contains(attr)) return true;
    if (el.text && el.text->editable && (attr == "AXValue" || attr == "AXSelectedTextRange")) return true;
    if (attr == "AXFocused") return true;
    return false;
}

AXError SimAccessibility::setAttributeValue(const AXElement& e, std::string_view attr, const AXAttributeValue& value) {
    auto t = resolve(e, attr);
    if (!t) return t.error();
    if (t->kind == Target::Kind::systemWide) return AXError::attributeUnsupported;
    if (t->kind == Target::Kind::application) {
        SimApplication& app = *t->app;
        const AXNumber* num = value.get<AXNumber>();
        if (attr == "AXManualAccessibility") {
            if (!app.profile().manualAccessibilitySupported) return AXError::attributeUnsupported;
            if (!num) return AXError::illegalArgument;
            app.manualAccessibility = num->value != 0;
            return AXError::success;
        }
        if (attr == "AXEnhancedUserInterface") {
            if (!app.profile().enhancedUserInterfaceSupported) return AXError::attributeUnsupported;
            if (!num) return AXError::illegalArgument;
            app.enhancedUserInterface = num->value != 0;
            return app.profile().enhancedUserInterfaceWriteFails ? AXError::cannotComplete : AXError::success;
        }
        return AXError::attributeUnsupported;
    }
    SimElement& el = *t->element;
    if (el.text && el.text->editable && attr == "AXValue") {
        const std::string* s = value.get<std::string>();
        if (!s) return AXError::illegalArgument;
        el.setValue(*s);
        return AXError::success;
    }
    if (el.text && el.text->editable && attr == "AXSelectedTextRange") {
        const TextRange* r = value.get<TextRange>();
        if (!r || !validRange(*r, static_cast<long>(el.text->value.size()))) return AXError::illegalArgument;
        el.text->selection = *r;
        return AXError::success;
    }
    if (attr == "AXFocused") {
        const AXNumber* num = value.get<AXNumber>();
        if (!num) return AXError::illegalArgument;
        if (num->value != 0) desktop_.focus(el);
        return AXError::success;
    }
    if (el.settableAttributes.contains(attr)) {
        el.attributes[std::string(attr)] = value;
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

std::expected<std::vector<std::string>, AXError> SimAccessibility::copyActionNames(const AXElement& e) {
    auto t = resolve(e, "copyActionNames");
    if (!t) return axFailure(t.error());
    std::vector<std::string> names;
    if (t->element && t->kind == Target::Kind::element) {
        for (const auto& [k, v] : t->element->actions) names.push_back(k);
    }
    return names;
}

AXError SimAccessibility::performAction(const AXElement& e, std::string_view action) {
    auto t = resolve(e, action);
    if (!t) return t.error();
    if (t->kind != Target::Kind::element) return AXError::actionUnsupported;
    auto it = t->element->actions.find(action);
    if (it == t->element->actions.end()) return AXError::actionUnsupported;
    return it->second ? it->second() : AXError::success;
}

namespace {

SimElement* deepestAt(SimApplication& app, SimElement& el, Point p) {
    if (!el.frame || !el.frame->contains(p)) return nullptr;
    auto kids = visibleChildren(app, el);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (SimElement* hit = deepestAt(app, **it, p)) return hit;
    }
    return &el;
}

}  // namespace

std::expected<AXElement, AXError> SimAccessibility::copyElementAtPosition(const AXElement& e, float x, float y) {
    auto t = resolve(e, "copyElementAtPosition");
    if (!t) return axFailure(t.error());
    if (!std::isfinite(x) || !std::isfinite(y)) return axFailure(AXError::illegalArgument);
    const Point p{x, y};
    std::vector<SimApplication*> apps;
    if (t->kind == Target::Kind::systemWide) {
        if (SimApplication* front = desktop_.frontmost()) apps.push_back(front);
        for (SimApplication* a : desktop_.runningApplications()) {
            if (a != desktop_.frontmost()) apps.push_back(a);
        }
    } else {
        apps.push_back(t->app);
    }
    for (SimApplication* app : apps) {
        for (const auto& w : app->root().children()) {
            if (w->role != "AXWindow") continue;
            if (SimElement* hit = deepestAt(*app, *w, p)) return reference(*hit);
        }
    }
    return axFailure(AXError::noValue);
}

}  // namespace dravel::sim
