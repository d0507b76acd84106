#include "Platform/atspi/AtspiAccessibility.h"

#include "Platform/atspi/AtspiAttributeTable.h"
#include "Platform/atspi/AtspiElementCache.h"
#include "Platform/atspi/AtspiObjects.h"
#include "Platform/foundation/Text.h"

#include <atspi/atspi.h>

#include <cmath>

namespace dravel::platform {

namespace {

// Ancestors looked at for an element's window at most.
constexpr int kMaxDepth = 64;
// Elements descended through for one hit test at most.
constexpr int kMaxHitDepth = 32;

using atspi::Owned;

bool isWindowRole(AtspiRole role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
           role == ATSPI_ROLE_FILE_CHOOSER;
}

std::string takeString(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// What a secure field shows for `count` characters: one bullet each, as
// secure text fields answer for their value. Nothing of the text itself.
std::string maskedText(long count) {
    std::string out;
    out.reserve(static_cast<std::size_t>(count) * 3);
    for (long i = 0; i < count; ++i) out += "\u2022";
    return out;
}

// The AT-SPI action that stands for an action of the Accessibility API.
bool actionMatches(std::string_view axAction, std::string_view atspiAction) {
    if (axAction == "AXPress") return atspiAction == "click" || atspiAction == "press" || atspiAction == "activate";
    return false;
}

}  // namespace

struct AtspiAccessibility::Target {
    enum class Kind { systemWide, application, element } kind = Kind::element;
    AtspiAccessible* object = nullptr;
    float timeout = defaultMessagingTimeout;
    bool focused = false;
    std::string_view bus() const { return AtspiElementRegistry::busName(object); }
};

template <typename T>
std::expected<T, AXError> AtspiAccessibility::settled(const Target& t, std::expected<T, AXError> result) const {
    if (t.object && guard_.isQuarantined(t.bus())) return axFailure(AXError::cannotComplete);
    return result;
}

AXError AtspiAccessibility::settled(const Target& t, AXError result) const {
    if (t.object && guard_.isQuarantined(t.bus())) return AXError::cannotComplete;
    return result;
}

bool AtspiAccessibility::has(const Target& t, AtspiAccessible* object, int state) {
    bool result = false;
    guard_.run(t.bus(), t.timeout,
               [&](GError**) { result = cache_->hasState(object, static_cast<AtspiStateType>(state)); });
    return result;
}

bool AtspiAccessibility::offers(const Target& t, AtspiAccessible* object, AtspiFacet facet) {
    bool result = false;
    guard_.run(t.bus(), t.timeout, [&](GError**) {
        switch (facet) {
            case AtspiFacet::systemWide:
            case AtspiFacet::application:
                result = false;
                break;
            case AtspiFacet::accessible:
                result = true;
                break;
            case AtspiFacet::component:
                result = atspi::isComponent(object);
                break;
            case AtspiFacet::text:
                result = atspi::isText(object);
                break;
            case AtspiFacet::editableText:
                result = atspi::isEditableText(object);
                break;
            case AtspiFacet::document:
                result = atspi::isDocument(object);
                break;
        }
    });
    return result;
}

bool AtspiAccessibility::offersAction(const Target& t) {
    bool result = false;
    guard_.run(t.bus(), t.timeout, [&](GError**) { result = atspi::isAction(t.object); });
    return result;
}

std::optional<AtspiRoleMapping> AtspiAccessibility::roleOf(const Target& t, AtspiAccessible* object) {
    if (t.focused && object == t.object && tracker_.view()) return tracker_.view()->role();
    std::optional<AtspiRoleMapping> role;
    guard_.run(t.bus(), t.timeout, [&](GError**) { role = cache_->roleMapping(object); });
    return role;
}

AtspiAccessibility::AtspiAccessibility(Clock& clock, ScreenSpaceSource screenSpace,
                                       AtspiGeometry::ToplevelLocator locateToplevel,
                                       std::function<double()> dotsPerInch)
    : clock_(clock),
      guard_(clock),
      cache_(std::make_unique<AtspiElementCache>()),
      tracker_(clock, [this](std::string_view bus) { guard_.noteAlive(bus); },
               [this](const AtspiEvent& event) { cache_->changed(event); },
               {std::begin(AtspiElementCache::kInvalidatingEvents), std::end(AtspiElementCache::kInvalidatingEvents)}),
      geometry_(guard_, std::move(locateToplevel),
                [this](AtspiAccessible* object) { return registry_.processIdentifier(object); }),
      reader_(guard_, geometry_, std::move(screenSpace), std::move(dotsPerInch)) {
    tracker_.setToolkitOf(
        [this](AtspiAccessible* object) { return geometry_.toolkitOf(object, processTimeout_); });
}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isProcessTrusted() const { return switch_.isEnabled().value_or(false); }

AXElement AtspiAccessibility::createSystemWide() { return registry_.systemWide(); }

AXElement AtspiAccessibility::createApplication(std::int32_t pid) {
    tracker_.update();
    Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop) {
        const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (int i = 0; i < count; ++i) {
            Owned<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
            if (app && registry_.processIdentifier(app.get()) == pid) return registry_.reference(app.get());
        }
    }
    // An unknown process: a reference that answers "invalid element".
    auto handle = std::make_shared<AXElementHandle>();
    handle->identity = ~std::uint64_t{0};
    handle->processIdentifier = pid;
    return AXElement(std::move(handle));
}

float AtspiAccessibility::timeoutFor(const AXElement& element) const {
    const float own = element.isValid() ? element.handle()->messagingTimeout : 0.0f;
    return own > 0 ? own : processTimeout_;
}

std::expected<AtspiAccessibility::Target, AXError> AtspiAccessibility::resolve(const AXElement& element) {
    if (!element.isValid()) return axFailure(AXError::illegalArgument);
    tracker_.update();
    Target t;
    t.timeout = timeoutFor(element);
    if (element.identity() == AtspiElementRegistry::systemWideIdentity) {
        t.kind = Target::Kind::systemWide;
        return t;
    }
    t.object = registry_.find(element);
    if (!t.object) return axFailure(AXError::invalidUIElement);
    if (guard_.isQuarantined(t.bus())) return axFailure(AXError::cannotComplete);
    // An application's root object has the fixed path of every application's root.
    if (t.object->parent.path && std::string_view(t.object->parent.path) == ATSPI_DBUS_PATH_ROOT)
        t.kind = Target::Kind::application;
    t.focused = tracker_.focused() &&
                AtspiElementRegistry::identity(tracker_.focused()) == AtspiElementRegistry::identity(t.object);
    return t;
}

std::expected<std::int32_t, AXError> AtspiAccessibility::processIdentifier(const AXElement& element) {
    if (!element.isValid() || element.identity() == AtspiElementRegistry::systemWideIdentity)
        return axFailure(AXError::illegalArgument);
    AtspiAccessible* object = registry_.find(element);
    if (!object) return axFailure(AXError::invalidUIElement);
    if (auto pid = registry_.processIdentifier(object)) return *pid;
    return axFailure(AXError::invalidUIElement);
}

AXError AtspiAccessibility::setMessagingTimeout(const AXElement& element, float seconds) {
    if (!element.isValid() || seconds < 0 || !std::isfinite(seconds)) return AXError::illegalArgument;
    if (element.identity() == AtspiElementRegistry::systemWideIdentity)
        processTimeout_ = seconds > 0 ? seconds : defaultMessagingTimeout;
    element.handle()->messagingTimeout = seconds;
    return AXError::success;
}

std::expected<std::vector<std::string>, AXError> AtspiAccessibility::copyAttributeNames(const AXElement& element) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    std::vector<std::string> names;
    for (const auto& m : atspiAttributeTable()) {
        if (m.parameterized) continue;
        bool offered = false;
        switch (t->kind) {
            case Target::Kind::systemWide:
                offered = m.facet == AtspiFacet::systemWide || m.attribute == AtspiAttribute::role;
                break;
            case Target::Kind::application:
                offered = m.facet == AtspiFacet::application || m.attribute == AtspiAttribute::role ||
                          m.attribute == AtspiAttribute::title || m.attribute == AtspiAttribute::children ||
                          m.attribute == AtspiAttribute::focusedUIElement;
                break;
            case Target::Kind::element:
                offered = m.facet != AtspiFacet::systemWide && m.facet != AtspiFacet::application &&
                          offers(*t, t->object, m.facet);
                // Only a web page's elements have a DOM: those a browser's
                // engine exposes, with their tag (and id) among their attributes.
                if (offered && m.attribute == AtspiAttribute::domIdentifier) offered = isDomElement(*t);
                break;
        }
        if (offered) names.emplace_back(m.name);
    }
    return settled(*t, std::expected<std::vector<std::string>, AXError>(std::move(names)));
}

std::expected<std::vector<std::string>, AXError> AtspiAccessibility::copyParameterizedAttributeNames(
    const AXElement& element) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    std::vector<std::string> names;
    if (t->kind != Target::Kind::element) return names;
    for (const auto& m : atspiAttributeTable()) {
        if (m.parameterized && offers(*t, t->object, m.facet)) names.emplace_back(m.name);
    }
    return settled(*t, std::expected<std::vector<std::string>, AXError>(std::move(names)));
}

AtspiTextView& AtspiAccessibility::viewFor(const Target& target) {
    if (target.focused && tracker_.view()) return *tracker_.view();
    scratch_ = std::make_unique<AtspiTextView>(roleOf(target, target.object).value_or(AtspiRoleMapping{}));
    return *scratch_;
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::copyAttributeValue(const AXElement& element,
                                                                                std::string_view attribute) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    if (!atspiAttribute(attribute)) return axFailure(AXError::attributeUnsupported);
    switch (t->kind) {
        case Target::Kind::systemWide:
            return systemWideValue(attribute);
        case Target::Kind::application:
            return settled(*t, applicationValue(*t, attribute));
        case Target::Kind::element:
            return settled(*t, elementValue(*t, attribute));
    }
    return axFailure(AXError::attributeUnsupported);
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::systemWideValue(std::string_view attribute) {
    const auto* m = atspiAttribute(attribute);
    AtspiAccessible* focused = tracker_.focused();
    switch (m->attribute) {
        case AtspiAttribute::role:
            return AXAttributeValue("AXSystemWide");
        case AtspiAttribute::focusedUIElement:
            if (!focused) return axFailure(AXError::noValue);
            return AXAttributeValue(registry_.reference(focused));
        case AtspiAttribute::focusedApplication: {
            if (!focused) return axFailure(AXError::noValue);
            Owned<AtspiAccessible> app(atspi_accessible_get_application(focused, nullptr));
            if (!app) return axFailure(AXError::noValue);
            return AXAttributeValue(registry_.reference(app.get()));
        }
        default:
            return axFailure(AXError::attributeUnsupported);
    }
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::applicationValue(const Target& t,
                                                                              std::string_view attribute) {
    const auto* m = atspiAttribute(attribute);
    AtspiAccessible* focused = tracker_.focused();
    const bool holdsFocus = focused && AtspiElementRegistry::busName(focused) == t.bus();
    switch (m->attribute) {
        case AtspiAttribute::role:
            return AXAttributeValue("AXApplication");
        case AtspiAttribute::frontmost:
            return AXAttributeValue::boolean(holdsFocus);
        case AtspiAttribute::focusedUIElement:
            if (!holdsFocus) return axFailure(AXError::noValue);
            return AXAttributeValue(registry_.reference(focused));
        case AtspiAttribute::focusedWindow: {
            if (holdsFocus) {
                Target inner = t;
                inner.object = focused;
                inner.kind = Target::Kind::element;
                return windowOf(inner);
            }
            const int count = atspi_accessible_get_child_count(t.object, nullptr);
            for (int i = 0; i < count; ++i) {
                Owned<AtspiAccessible> window(atspi_accessible_get_child_at_index(t.object, i, nullptr));
                if (window && has(t, window.get(), ATSPI_STATE_ACTIVE))
                    return AXAttributeValue(registry_.reference(window.get()));
            }
            return axFailure(AXError::noValue);
        }
        case AtspiAttribute::windows:
        case AtspiAttribute::children:
            return childrenOf(t);
        case AtspiAttribute::title:
            return elementValue(t, attribute);
        default:
            return axFailure(AXError::attributeUnsupported);
    }
}

std::expected<GHashTable*, AXError> AtspiAccessibility::objectAttributes(const Target& t) {
    GHashTable* attributes = nullptr;
    const AXError e =
        guard_.run(t.bus(), t.timeout, [&](GError** error) { attributes = cache_->attributes(t.object, error); });
    if (e != AXError::success) {
        if (attributes) g_hash_table_unref(attributes);
        return axFailure(e);
    }
    if (!attributes) return axFailure(AXError::noValue);
    return attributes;
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::attributeOf(const Target& t, const char* key) {
    auto attributes = objectAttributes(t);
    if (!attributes) return axFailure(attributes.error());
    std::expected<AXAttributeValue, AXError> result = axFailure(AXError::noValue);
    if (const char* v = static_cast<const char*>(g_hash_table_lookup(*attributes, key)))
        result = AXAttributeValue(std::string(v));
    g_hash_table_unref(*attributes);
    return result;
}

bool AtspiAccessibility::isDomElement(const Target& t) {
    auto attributes = objectAttributes(t);
    if (!attributes) return false;
    const bool dom = g_hash_table_contains(*attributes, "tag") || g_hash_table_contains(*attributes, "id");
    g_hash_table_unref(*attributes);
    return dom;
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::childrenOf(const Target& t) {
    gint count = 0;
    AXError e = guard_.run(t.bus(), t.timeout, [&](GError** error) { count = cache_->childCount(t.object, error); });
    if (e != AXError::success) return axFailure(e);
    std::vector<AXElement> children;
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = nullptr;
        e = guard_.run(t.bus(), t.timeout, [&](GError** error) { child = cache_->childAt(t.object, i, error); });
        if (e != AXError::success) return axFailure(e);
        if (child) children.push_back(registry_.reference(child));
        if (child) g_object_unref(child);
    }
    return AXAttributeValue::elements(children);
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::windowOf(const Target& t) {
    Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(t.object)));
    for (int depth = 0; depth < kMaxDepth && current; ++depth) {
        AtspiRole role = ATSPI_ROLE_INVALID;
        guard_.run(t.bus(), t.timeout, [&](GError** error) { role = cache_->role(current.get(), error); });
        if (isWindowRole(role)) return AXAttributeValue(registry_.reference(current.get()));
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_INVALID) break;
        AtspiAccessible* parent = nullptr;
        const AXError e =
            guard_.run(t.bus(), t.timeout, [&](GError** error) { parent = cache_->parent(current.get(), error); });
        if (e != AXError::success) return axFailure(e);
        current.reset(parent);
    }
    return axFailure(AXError::noValue);
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::componentValue(const Target& t,
                                                                            std::string_view attribute) {
    AtspiTextView* view = t.focused ? tracker_.view() : nullptr;
    // Held in pixels, so that it follows the screens when they change.
    Rect pixels;
    if (view && view->frame()) {
        pixels = *view->frame();
    } else {
        if (!offers(t, t.object, AtspiFacet::component)) return axFailure(AXError::attributeUnsupported);
        std::optional<AtspiRect> rect;
        const AXError e =
            guard_.run(t.bus(), t.timeout, [&](GError** error) { rect = cache_->extents(t.object, error); });
        if (e != AXError::success) return axFailure(e);
        if (!rect) return axFailure(AXError::noValue);
        // In the toolkit's own space (GTK 4's is its window's): on the root.
        auto placed = geometry_.placeComponent(t.object, Rect(rect->x, rect->y, rect->width, rect->height), t.timeout);
        if (!placed) return axFailure(placed.error());
        pixels = *placed;
        if (view) view->setFrame(pixels);
    }
    const Rect frame =
        reader_.screenSpace().rectFromPixels(pixels.minX(), pixels.minY(), pixels.width(), pixels.height());
    const auto* m = atspiAttribute(attribute);
    if (m->attribute == AtspiAttribute::position) return AXAttributeValue(frame.origin);
    if (m->attribute == AtspiAttribute::size) return AXAttributeValue(frame.size);
    return AXAttributeValue(frame);
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::textValue(const Target& t, std::string_view attribute) {
    if (!offers(t, t.object, AtspiFacet::text)) return axFailure(AXError::attributeUnsupported);
    AtspiTextView& view = viewFor(t);
    switch (atspiAttribute(attribute)->attribute) {
        case AtspiAttribute::value: {
            if (view.secure()) {
                auto length = reader_.utf16Length(t.object, view, t.timeout);
                if (!length) return axFailure(length.error());
                return AXAttributeValue(maskedText(*length));
            }
            auto whole = reader_.wholeText(t.object, view, t.timeout);
            if (!whole) return axFailure(whole.error());
            return AXAttributeValue(std::move(*whole));
        }
        case AtspiAttribute::numberOfCharacters: {
            auto length = reader_.utf16Length(t.object, view, t.timeout);
            if (!length) return axFailure(length.error());
            return AXAttributeValue::number(static_cast<double>(*length));
        }
        case AtspiAttribute::selectedTextRange: {
            auto range = reader_.selectedRange(t.object, view, t.timeout);
            if (!range) return axFailure(range.error());
            return AXAttributeValue(*range);
        }
        case AtspiAttribute::selectedText: {
            auto range = reader_.selectedRange(t.object, view, t.timeout);
            if (!range) return axFailure(range.error());
            if (view.secure()) return AXAttributeValue(std::string());
            auto selected = reader_.textOfRange(t.object, view, *range, t.timeout);
            if (!selected) return axFailure(selected.error());
            return AXAttributeValue(std::move(*selected));
        }
        default:
            return axFailure(AXError::attributeUnsupported);
    }
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::elementValue(const Target& t, std::string_view attribute) {
    const auto* m = atspiAttribute(attribute);
    if (m->facet == AtspiFacet::systemWide || m->facet == AtspiFacet::application)
        return axFailure(AXError::attributeUnsupported);
    if (m->facet == AtspiFacet::text) return textValue(t, attribute);
    if (m->facet == AtspiFacet::component) return componentValue(t, attribute);
    switch (m->attribute) {
        case AtspiAttribute::role:
        case AtspiAttribute::subrole: {
            const auto role = roleOf(t, t.object);
            if (!role) return axFailure(AXError::cannotComplete);
            if (m->attribute == AtspiAttribute::role) return AXAttributeValue(role->role);
            if (!role->subrole) return axFailure(AXError::attributeUnsupported);
            return AXAttributeValue(*role->subrole);
        }
        case AtspiAttribute::roleDescription:
        case AtspiAttribute::title:
        case AtspiAttribute::description:
        case AtspiAttribute::identifier: {
            gchar* s = nullptr;
            const AXError e = guard_.run(t.bus(), t.timeout, [&](GError** error) {
                switch (m->attribute) {
                    case AtspiAttribute::roleDescription:
                        s = atspi_accessible_get_localized_role_name(t.object, error);
                        break;
                    case AtspiAttribute::title:
                        s = g_strdup(cache_->name(t.object, error).c_str());
                        break;
                    case AtspiAttribute::description:
                        s = atspi_accessible_get_description(t.object, error);
                        break;
                    default:
                        s = atspi_accessible_get_accessible_id(t.object, error);
                        break;
                }
            });
            // libatspi hands back an empty string of its own even when the
            // request failed.
            std::string value = takeString(s);
            if (e != AXError::success) return axFailure(e);
            if (value.empty() && m->attribute == AtspiAttribute::identifier) return axFailure(AXError::noValue);
            return AXAttributeValue(std::move(value));
        }
        case AtspiAttribute::domIdentifier:
            return attributeOf(t, "id");
        case AtspiAttribute::placeholderValue:
            return attributeOf(t, "placeholder-text");
        case AtspiAttribute::children:
            return childrenOf(t);
        case AtspiAttribute::parent: {
            AtspiAccessible* parent = nullptr;
            const AXError e =
                guard_.run(t.bus(), t.timeout, [&](GError** error) { parent = cache_->parent(t.object, error); });
            if (e != AXError::success) return axFailure(e);
            if (!parent) return axFailure(AXError::noValue);
            AXElement result = registry_.reference(parent);
            g_object_unref(parent);
            return AXAttributeValue(std::move(result));
        }
        case AtspiAttribute::window:
        case AtspiAttribute::topLevelUIElement:
            return windowOf(t);
        case AtspiAttribute::focused:
            return AXAttributeValue::boolean(t.focused || has(t, t.object, ATSPI_STATE_FOCUSED));
        case AtspiAttribute::enabled:
            return AXAttributeValue::boolean(has(t, t.object, ATSPI_STATE_ENABLED));
        case AtspiAttribute::editable:
            return AXAttributeValue::boolean(has(t, t.object, ATSPI_STATE_EDITABLE));
        case AtspiAttribute::url: {
            if (!offers(t, t.object, AtspiFacet::document)) return axFailure(AXError::attributeUnsupported);
            for (gchar* key : {const_cast<gchar*>("DocURL"), const_cast<gchar*>("URI")}) {
                gchar* value = nullptr;
                const AXError e = guard_.run(t.bus(), t.timeout, [&](GError** error) {
                    value = atspi_document_get_document_attribute_value(ATSPI_DOCUMENT(t.object), key, error);
                });
                std::string url = takeString(value);
                if (e != AXError::success) return axFailure(e);
                if (!url.empty()) return AXAttributeValue(AXURL{std::move(url)});
            }
            return axFailure(AXError::noValue);
        }
        default:
            return axFailure(AXError::attributeUnsupported);
    }
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::copyParameterizedAttributeValue(
    const AXElement& element, std::string_view attribute, const AXAttributeValue& parameter) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    return settled(*t, parameterizedValue(*t, attribute, parameter));
}

std::expected<AXAttributeValue, AXError> AtspiAccessibility::parameterizedValue(const Target& target,
                                                                                std::string_view attribute,
                                                                                const AXAttributeValue& parameter) {
    const Target* t = &target;
    const auto* m = atspiAttribute(attribute);
    if (!m || !m->parameterized || t->kind != Target::Kind::element || !offers(*t, t->object, AtspiFacet::text))
        return axFailure(AXError::parameterizedAttributeUnsupported);
    AtspiTextView& view = viewFor(*t);
    const TextRange* range = parameter.get<TextRange>();
    const AXNumber* number = parameter.get<AXNumber>();
    switch (m->attribute) {
        case AtspiAttribute::stringForRange:
        case AtspiAttribute::attributedStringForRange: {
            if (!range) return axFailure(AXError::illegalArgument);
            if (view.secure() && m->attribute == AtspiAttribute::attributedStringForRange)
                return axFailure(AXError::noValue);
            if (m->attribute == AtspiAttribute::attributedStringForRange) {
                auto styled = reader_.attributedString(t->object, view, *range, t->timeout);
                if (!styled) return axFailure(styled.error());
                return AXAttributeValue(std::move(*styled));
            }
            // A secure field's text is never read: its bullets are counted.
            if (view.secure()) {
                auto length = reader_.utf16Length(t->object, view, t->timeout);
                if (!length) return axFailure(length.error());
                if (range->location < 0 || range->length < 0 || range->location > *length ||
                    range->length > *length - range->location)
                    return axFailure(AXError::illegalArgument);
                return AXAttributeValue(maskedText(range->length));
            }
            auto string = reader_.textOfRange(t->object, view, *range, t->timeout);
            if (!string) return axFailure(string.error());
            return AXAttributeValue(std::move(*string));
        }
        case AtspiAttribute::boundsForRange: {
            if (!range) return axFailure(AXError::illegalArgument);
            auto bounds = reader_.bounds(t->object, view, *range, t->timeout);
            if (!bounds) return axFailure(bounds.error());
            return AXAttributeValue(*bounds);
        }
        default:
            break;
    }
    if (!number || !std::isfinite(number->value)) return axFailure(AXError::illegalArgument);
    const long index = static_cast<long>(number->value);
    switch (m->attribute) {
        case AtspiAttribute::lineForIndex: {
            auto line = reader_.lineForIndex(t->object, view, index, t->timeout);
            if (!line) return axFailure(line.error());
            return AXAttributeValue::number(static_cast<double>(*line));
        }
        case AtspiAttribute::rangeForLine: {
            auto lineRange = reader_.rangeForLine(t->object, view, index, t->timeout);
            if (!lineRange) return axFailure(lineRange.error());
            return AXAttributeValue(*lineRange);
        }
        case AtspiAttribute::styleRangeForIndex: {
            auto style = reader_.styleRange(t->object, view, index, t->timeout);
            if (!style) return axFailure(style.error());
            return AXAttributeValue(*style);
        }
        case AtspiAttribute::rangeForIndex: {
            if (view.secure()) return axFailure(AXError::noValue);
            auto length = reader_.utf16Length(t->object, view, t->timeout);
            if (!length) return axFailure(length.error());
            if (index < 0 || index > *length) return axFailure(AXError::illegalArgument);
            // The characters around the index, enough for any composed one.
            constexpr long around = 32;
            const long from = std::max(0L, index - around);
            auto nearby = reader_.textOfRange(t->object, view, TextRange{from, std::min(*length, index + around) - from},
                                              t->timeout);
            if (!nearby) return axFailure(nearby.error());
            TextRange composed =
                text::rangeOfComposedCharacterSequence(*nearby, static_cast<std::size_t>(index - from));
            composed.location += from;
            return AXAttributeValue(composed);
        }
        default:
            return axFailure(AXError::parameterizedAttributeUnsupported);
    }
}

std::expected<bool, AXError> AtspiAccessibility::isAttributeSettable(const AXElement& element,
                                                                     std::string_view attribute) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    return settled(*t, std::expected<bool, AXError>(settable(*t, attribute)));
}

bool AtspiAccessibility::settable(const Target& target, std::string_view attribute) {
    const Target* t = &target;
    const auto* m = atspiAttribute(attribute);
    if (!m || t->kind != Target::Kind::element || !m->settable) return false;
    switch (m->attribute) {
        case AtspiAttribute::value:
            return offers(*t, t->object, AtspiFacet::editableText) && has(*t, t->object, ATSPI_STATE_EDITABLE);
        case AtspiAttribute::selectedTextRange:
            return offers(*t, t->object, AtspiFacet::text);
        case AtspiAttribute::focused:
            return offers(*t, t->object, AtspiFacet::component) && has(*t, t->object, ATSPI_STATE_FOCUSABLE);
        default:
            return false;
    }
}

AXError AtspiAccessibility::setAttributeValue(const AXElement& element, std::string_view attribute,
                                              const AXAttributeValue& value) {
    auto t = resolve(element);
    if (!t) return t.error();
    return settled(*t, assign(*t, attribute, value));
}

AXError AtspiAccessibility::assign(const Target& target, std::string_view attribute, const AXAttributeValue& value) {
    const Target* t = &target;
    const auto* m = atspiAttribute(attribute);
    if (!m || t->kind != Target::Kind::element || !m->settable) return AXError::attributeUnsupported;
    switch (m->attribute) {
        case AtspiAttribute::value: {
            const std::string* s = value.get<std::string>();
            if (!s) return AXError::illegalArgument;
            if (!offers(*t, t->object, AtspiFacet::editableText)) return AXError::attributeUnsupported;
            return guard_.run(t->bus(), t->timeout, [&](GError** error) {
                atspi_editable_text_set_text_contents(ATSPI_EDITABLE_TEXT(t->object), s->c_str(), error);
            });
        }
        case AtspiAttribute::selectedTextRange: {
            const TextRange* range = value.get<TextRange>();
            if (!range) return AXError::illegalArgument;
            if (!offers(*t, t->object, AtspiFacet::text)) return AXError::attributeUnsupported;
            AtspiTextView& view = viewFor(*t);
            auto length = reader_.utf16Length(t->object, view, t->timeout);
            if (!length) return length.error();
            if (range->location < 0 || range->length < 0 || range->location > *length ||
                range->length > *length - range->location)
                return AXError::illegalArgument;
            const long start = view.scalarOffset(range->location);
            const long end = view.scalarOffset(range->end());
            AtspiText* text = ATSPI_TEXT(t->object);
            return guard_.run(t->bus(), t->timeout, [&](GError** error) {
                if (end == start) {
                    atspi_text_set_caret_offset(text, start, error);
                } else if (atspi_text_get_n_selections(text, nullptr) > 0) {
                    atspi_text_set_selection(text, 0, start, end, error);
                } else {
                    atspi_text_add_selection(text, start, end, error);
                }
            });
        }
        case AtspiAttribute::focused: {
            const AXNumber* number = value.get<AXNumber>();
            if (!number) return AXError::illegalArgument;
            if (number->value == 0) return AXError::success;
            if (!offers(*t, t->object, AtspiFacet::component)) return AXError::attributeUnsupported;
            return guard_.run(t->bus(), t->timeout,
                              [&](GError** error) { atspi_component_grab_focus(ATSPI_COMPONENT(t->object), error); });
        }
        default:
            return AXError::attributeUnsupported;
    }
}

std::expected<std::vector<std::string>, AXError> AtspiAccessibility::copyActionNames(const AXElement& element) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    std::vector<std::string> names;
    if (t->kind != Target::Kind::element || !offersAction(*t)) return names;
    AtspiAction* action = ATSPI_ACTION(t->object);
    gint count = 0;
    const AXError e =
        guard_.run(t->bus(), t->timeout, [&](GError** error) { count = atspi_action_get_n_actions(action, error); });
    if (e != AXError::success) return axFailure(e);
    for (int i = 0; i < count; ++i) {
        const std::string name = takeString(atspi_action_get_action_name(action, i, nullptr));
        if (actionMatches("AXPress", name)) {
            names.emplace_back("AXPress");
            break;
        }
    }
    return names;
}

AXError AtspiAccessibility::performAction(const AXElement& element, std::string_view axAction) {
    auto t = resolve(element);
    if (!t) return t.error();
    if (t->kind != Target::Kind::element || !offersAction(*t)) return AXError::actionUnsupported;
    AtspiAction* action = ATSPI_ACTION(t->object);
    const int count = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < count; ++i) {
        if (actionMatches(axAction, takeString(atspi_action_get_action_name(action, i, nullptr)))) {
            return guard_.run(t->bus(), t->timeout, [&](GError** error) { atspi_action_do_action(action, i, error); });
        }
    }
    return AXError::actionUnsupported;
}

std::expected<AXElement, AXError> AtspiAccessibility::hitTest(AtspiAccessible* application, int x, int y,
                                                              float timeout) {
    const std::string_view bus = AtspiElementRegistry::busName(application);
    Target app;
    app.object = application;
    app.timeout = timeout;
    int windows = 0;
    guard_.run(bus, timeout, [&](GError** error) { windows = atspi_accessible_get_child_count(application, error); });
    for (int w = 0; w < windows; ++w) {
        Owned<AtspiAccessible> current(atspi_accessible_get_child_at_index(application, w, nullptr));
        if (!current || !has(app, current.get(), ATSPI_STATE_SHOWING) ||
            !offers(app, current.get(), AtspiFacet::component))
            continue;
        gboolean inside = FALSE;
        AXError e = guard_.run(bus, timeout, [&](GError** error) {
            inside = atspi_component_contains(ATSPI_COMPONENT(current.get()), x, y, ATSPI_COORD_TYPE_SCREEN, error);
        });
        if (e != AXError::success) return axFailure(e);
        if (!inside) continue;
        for (int depth = 0; depth < kMaxHitDepth; ++depth) {
            AtspiAccessible* deeper = nullptr;
            e = guard_.run(bus, timeout, [&](GError** error) {
                deeper = atspi_component_get_accessible_at_point(ATSPI_COMPONENT(current.get()), x, y,
                                                                 ATSPI_COORD_TYPE_SCREEN, error);
            });
            if (e != AXError::success || !deeper) break;
            const bool same = AtspiElementRegistry::identity(deeper) == AtspiElementRegistry::identity(current.get());
            current.reset(deeper);
            if (same || !offers(app, current.get(), AtspiFacet::component)) break;
        }
        return registry_.reference(current.get());
    }
    return axFailure(AXError::noValue);
}

std::expected<AXElement, AXError> AtspiAccessibility::copyElementAtPosition(const AXElement& element, float x,
                                                                            float y) {
    auto t = resolve(element);
    if (!t) return axFailure(t.error());
    if (!std::isfinite(x) || !std::isfinite(y)) return axFailure(AXError::illegalArgument);
    const Point pixel = reader_.screenSpace().pixelFromPoint(Point{x, y});
    const int sx = static_cast<int>(pixel.x);
    const int sy = static_cast<int>(pixel.y);
    if (t->kind == Target::Kind::application) return hitTest(t->object, sx, sy, t->timeout);
    if (t->kind == Target::Kind::element) {
        Owned<AtspiAccessible> app(atspi_accessible_get_application(t->object, nullptr));
        if (!app) return axFailure(AXError::invalidUIElement);
        return hitTest(app.get(), sx, sy, t->timeout);
    }
    // The application holding the focus first, then the others.
    std::vector<Owned<AtspiAccessible>> apps;
    if (AtspiAccessible* focused = tracker_.focused())
        apps.emplace_back(atspi_accessible_get_application(focused, nullptr));
    Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    const int count = desktop ? atspi_accessible_get_child_count(desktop.get(), nullptr) : 0;
    for (int i = 0; i < count; ++i) apps.emplace_back(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    for (const auto& app : apps) {
        if (!app || guard_.isQuarantined(AtspiElementRegistry::busName(app.get()))) continue;
        if (auto hit = hitTest(app.get(), sx, sy, t->timeout)) return hit;
    }
    return axFailure(AXError::noValue);
}

}  // namespace dravel::platform
