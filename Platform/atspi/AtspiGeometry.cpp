#include "Platform/atspi/AtspiGeometry.h"

#include "Platform/atspi/AtspiElementRegistry.h"
#include "Platform/atspi/AtspiObjects.h"
#include "Platform/atspi/AtspiTextView.h"
#include "Platform/foundation/Text.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>
#include <vector>

namespace dravel::platform {

namespace {

// Ancestors looked at for an element's toplevel window at most.
constexpr int kMaxToplevelDepth = 64;
// Children of a scroll area looked at for its view and scroll bars at most
// (the view, two bar containers, a corner and an application's margins).
constexpr int kMostScrollAreaChildren = 8;
// The widget that holds an application's root pane is looked for this many
// levels below the pane's parent at most, among so many children of each.
constexpr int kMostHolderDepth = 3;
constexpr int kMostHolderChildren = 12;
// The most display lines above a plain-text edit's view counted to place its
// paragraphs (a request each).
constexpr long kMostLinesCounted = 400;
// The widest margin a window is taken to keep around its toolkit's window
// (pixels a side; GTK 4 keeps a few for resizing).
constexpr double kMostWindowMargin = 32;

bool isToplevelRole(AtspiRole role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
           role == ATSPI_ROLE_FILE_CHOOSER;
}

// Failures that say "not in that coordinate space" rather than "gone" or
// "not answering": worth asking again in window coordinates.
bool mayAnswerInWindowSpace(AXError e) {
    return e == AXError::failure || e == AXError::attributeUnsupported || e == AXError::noValue;
}

Rect boxOf(AtspiRect* r) { return r ? Rect(r->x, r->y, r->width, r->height) : Rect(); }

bool sameSize(const Rect& a, const Rect& b) {
    return std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
}

}  // namespace

AtspiToolkitGeometry AtspiToolkitGeometry::of(std::string_view name, std::string_view version,
                                              std::string_view processName) {
    AtspiToolkitGeometry out;
    int major = 0;
    for (const char c : version.substr(0, version.find('.'))) {
        if (c < '0' || c > '9') break;
        major = major * 10 + (c - '0');
    }
    out.windowRelative = text::equalsIgnoringASCIICase(name, "GTK") && major >= 4;
    out.fontSizesInPixels = out.windowRelative;
    out.eventOffsetsUnreliable = out.windowRelative;
    out.qtTextWidgets = text::equalsIgnoringASCIICase(name, "Qt") && major >= 5;
    out.rangeTakesInItsEnd = out.qtTextWidgets;
    out.insertsParagraphSeparators = out.qtTextWidgets;
    out.fontSizesAtDisplayResolution = text::equalsIgnoringASCIICase(name, "Qt");
    out.toplevelPlacementStale = processName == "soffice.bin";
    return out;
}

AtspiGeometry::~AtspiGeometry() {
    dropToplevel();
    dropPlainTextParts();
}

void AtspiGeometry::dropPlainTextParts() {
    if (plainText_ && plainText_->view) g_object_unref(plainText_->view);
    if (plainText_)
        for (AtspiAccessible* bar : plainText_->scrollBars) g_object_unref(bar);
    plainText_.reset();
    plainTextFor_ = 0;
}

AtspiToolkitGeometry AtspiGeometry::toolkitOf(AtspiAccessible* object, float timeout) {
    const std::string_view bus = AtspiElementRegistry::busName(object);
    if (auto it = toolkits_.find(std::string(bus)); it != toolkits_.end()) return it->second;
    std::string name, version;
    // Asked of the application's root object on the bus itself: libatspi's
    // own reading of these properties waits for an application that hangs
    // however long it hangs.
    const std::string busName(bus);
    // An object whose application has no bus name (gone, or never named)
    // has no toolkit to ask: the bus library aborts the program on a
    // message to such a name.
    if (!dbus_validate_bus_name(busName.c_str(), nullptr)) return AtspiToolkitGeometry{};
    const int milliseconds = std::clamp(static_cast<int>(std::lround(timeout * 1000.0f)), 1, 60'000);
    auto property = [&](const char* which, std::string& out, GError** error) {
        DBusMessage* message = dbus_message_new_method_call(busName.c_str(), ATSPI_DBUS_PATH_ROOT,
                                                            "org.freedesktop.DBus.Properties", "Get");
        if (!message) return;
        const char* interface = ATSPI_DBUS_INTERFACE_APPLICATION;
        dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &which, DBUS_TYPE_INVALID);
        DBusError failure;
        dbus_error_init(&failure);
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(atspi_get_a11y_bus(), message, milliseconds, &failure);
        dbus_message_unref(message);
        if (!reply) {
            g_set_error(error, g_quark_from_static_string("atspi_error"), 0, "%s: %s", failure.name ? failure.name : "",
                        failure.message ? failure.message : "");
            dbus_error_free(&failure);
            return;
        }
        DBusMessageIter iter, variant;
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&iter, &variant);
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                const char* value = nullptr;
                dbus_message_iter_get_basic(&variant, &value);
                if (value) out = value;
            }
        }
        dbus_message_unref(reply);
    };
    const AXError e = guard_.run(bus, timeout, [&](GError** error) {
        property("ToolkitName", name, error);
        if (!*error) property("Version", version, error);
    });
    std::string processName;
    if (const auto pid = processOf_ ? processOf_(object) : std::nullopt; pid && *pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
        std::getline(comm, processName);
    }
    const AtspiToolkitGeometry toolkit = AtspiToolkitGeometry::of(name, version, processName);
    // An application that did not answer is asked again next time.
    if (e == AXError::success) toolkits_.emplace(std::string(bus), toolkit);
    return toolkit;
}

std::expected<AtspiAccessible*, AXError> AtspiGeometry::toplevelOf(AtspiAccessible* object, float timeout) {
    const std::uint64_t id = AtspiElementRegistry::identity(object);
    if (toplevel_ && toplevelFor_ == id) return toplevel_;
    const std::string_view bus = AtspiElementRegistry::busName(object);
    atspi::Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object)));
    atspi::Owned<AtspiAccessible> rootPane, rootPaneHost;
    for (int depth = 0; depth < kMaxToplevelDepth && current; ++depth) {
        AtspiRole role = ATSPI_ROLE_INVALID;
        if (AXError e = guard_.run(bus, timeout,
                                   [&](GError** error) { role = atspi_accessible_get_role(current.get(), error); });
            e != AXError::success)
            return std::unexpected(e);
        if (isToplevelRole(role)) {
            dropToplevel();
            toplevel_ = current.release();
            toplevelFor_ = id;
            rootPane_ = rootPane.release();
            rootPaneHost_ = rootPaneHost.release();
            return toplevel_;
        }
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_INVALID) break;
        AtspiAccessible* parent = nullptr;
        if (AXError e = guard_.run(bus, timeout,
                                   [&](GError** error) { parent = atspi_accessible_get_parent(current.get(), error); });
            e != AXError::success)
            return std::unexpected(e);
        // The innermost root pane and the element that holds it.
        if (role == ATSPI_ROLE_ROOT_PANE && !rootPane && parent) {
            rootPaneHost.reset(static_cast<AtspiAccessible*>(g_object_ref(parent)));
            rootPane.reset(current.release());
        }
        current.reset(parent);
    }
    return std::unexpected(AXError::noValue);
}

void AtspiGeometry::dropToplevel() {
    for (AtspiAccessible** held : {&toplevel_, &rootPane_, &rootPaneHost_}) {
        if (*held) g_object_unref(*held);
        *held = nullptr;
    }
    toplevelFor_ = 0;
}

std::optional<Point> AtspiGeometry::evenMargin(Size display, Size toolkit) {
    const double across = display.width - toolkit.width, down = display.height - toolkit.height;
    if (std::abs(across) <= 1 && std::abs(down) <= 1) return Point{};
    if (across < 2 || down < 2 || std::abs(across - down) > 1 || across > 2 * kMostWindowMargin) return std::nullopt;
    return Point{std::floor(across / 2), std::floor(down / 2)};
}

std::expected<Size, AXError> AtspiGeometry::toplevelSize(AtspiAccessible* object, float timeout) {
    auto toplevel = toplevelOf(object, timeout);
    if (!toplevel) return std::unexpected(toplevel.error());
    AtspiRect* extents = nullptr;
    const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
        AtspiComponent* component = atspi_accessible_get_component_iface(*toplevel);
        if (!component) return;
        extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, error);
        g_object_unref(component);
    });
    const Size size = boxOf(extents).size;
    const bool answered = extents != nullptr;
    g_free(extents);
    if (e != AXError::success) return std::unexpected(e);
    if (!answered) return std::unexpected(AXError::noValue);
    return size;
}

Point AtspiGeometry::windowMargin(AtspiAccessible* object, const Rect& placed, std::optional<Size> size,
                                  float timeout) {
    const std::uint64_t id = AtspiElementRegistry::identity(object);
    if (margin_ && marginFor_ == id && marginAt_ == placed.size) return *margin_;
    if (!size) {
        auto read = toplevelSize(object, timeout);
        if (!read) return Point{};
        size = *read;
    }
    // Sizes that do not differ by an even margin are read in the middle of
    // a resize (the display's window has its new size, the toolkit not yet):
    // asked again next time rather than kept.
    const auto margin = evenMargin(placed.size, *size);
    if (!margin) return Point{};
    margin_ = *margin;
    marginFor_ = id;
    marginAt_ = placed.size;
    return *margin_;
}

std::expected<Point, AXError> AtspiGeometry::windowOrigin(AtspiAccessible* object, float timeout) {
    if (!locator_) return std::unexpected(AXError::noValue);
    // The process's only window needs nothing more of the application;
    // among several, its size tells, then its title (a property that GTK 4
    // can be slow to give).
    AtspiToplevel window;
    window.processIdentifier = processOf_ ? processOf_(object).value_or(0) : 0;
    std::optional<Rect> placed;
    if (window.processIdentifier > 0) placed = locator_(window);
    if (!placed) {
        auto size = toplevelSize(object, timeout);
        if (!size) return std::unexpected(size.error());
        window.size = *size;
        placed = locator_(window);
    }
    if (!placed) {
        auto toplevel = toplevelOf(object, timeout);
        if (!toplevel) return std::unexpected(toplevel.error());
        std::string title;
        const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
            gchar* name = atspi_accessible_get_name(*toplevel, error);
            if (name) title = name;
            g_free(name);
        });
        if (e != AXError::success) return std::unexpected(e);
        window.title = title;
        placed = locator_(window);
    }
    if (!placed) return std::unexpected(AXError::noValue);
    const Point margin = windowMargin(object, *placed, window.size, timeout);
    return Point{placed->minX() + margin.x, placed->minY() + margin.y};
}

std::expected<Rect, AXError> AtspiGeometry::screenExtents(AtspiAccessible* object, AtspiAccessible* of,
                                                          float timeout) {
    AtspiRect* extents = nullptr;
    const AXError e = guard_.run(AtspiElementRegistry::busName(object), timeout, [&](GError** error) {
        AtspiComponent* component = atspi_accessible_get_component_iface(of);
        if (!component) return;
        extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error);
        g_object_unref(component);
    });
    const Rect box = boxOf(extents);
    const bool answered = extents != nullptr;
    g_free(extents);
    if (e != AXError::success) return std::unexpected(e);
    if (!answered) return std::unexpected(AXError::noValue);
    return box;
}

AtspiAccessible* AtspiGeometry::paneHolder(AtspiAccessible* object, AtspiAccessible* parent, float timeout) {
    const std::string_view bus = AtspiElementRegistry::busName(object);
    const std::uint64_t pane = AtspiElementRegistry::identity(rootPane_);
    std::vector<std::pair<atspi::Owned<AtspiAccessible>, int>> queue;
    queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(parent)), 0);
    for (std::size_t next = 0; next < queue.size(); ++next) {
        AtspiAccessible* node = queue[next].first.get();
        const int depth = queue[next].second;
        int count = 0;
        if (guard_.run(bus, timeout, [&](GError** error) { count = atspi_accessible_get_child_count(node, error); }) !=
            AXError::success)
            return nullptr;
        for (int i = 0; i < count && i < kMostHolderChildren; ++i) {
            AtspiAccessible* child = nullptr;
            if (guard_.run(bus, timeout, [&](GError** error) {
                    child = atspi_accessible_get_child_at_index(node, i, error);
                }) != AXError::success)
                return nullptr;
            if (!child) continue;
            if (AtspiElementRegistry::identity(child) == pane) {
                g_object_unref(child);
                return static_cast<AtspiAccessible*>(g_object_ref(node));
            }
            if (depth + 1 < kMostHolderDepth) queue.emplace_back(child, depth + 1);
            else g_object_unref(child);
        }
    }
    return nullptr;
}

std::expected<Point, AXError> AtspiGeometry::toplevelDisplacement(AtspiAccessible* object, float timeout) {
    auto toplevel = toplevelOf(object, timeout);
    if (!toplevel) return std::unexpected(toplevel.error());
    if (rootPane_ && rootPaneHost_) {
        // The toolkit's widget that hosts the application's own root pane
        // is placed by the toolkit, which asks the display: the pane fills
        // it, so their difference is the pane's whole error (LibreOffice
        // counts from its window's top, not from under its menu bar).
        auto pane = screenExtents(object, rootPane_, timeout);
        if (!pane) return std::unexpected(pane.error());
        auto host = screenExtents(object, rootPaneHost_, timeout);
        if (!host) return std::unexpected(host.error());
        if (!sameSize(*pane, *host)) {
            // The pane names its window as its parent, while the window's
            // widget that lists it among its children, under the menu bar,
            // is what it fills: once found, that one stands for its place.
            if (AtspiAccessible* holder = paneHolder(object, rootPaneHost_, timeout)) {
                g_object_unref(rootPaneHost_);
                rootPaneHost_ = holder;
                host = screenExtents(object, rootPaneHost_, timeout);
                if (!host) return std::unexpected(host.error());
            }
        }
        if (sameSize(*pane, *host)) return Point{host->minX() - pane->minX(), host->minY() - pane->minY()};
    }
    auto claimedBox = screenExtents(object, *toplevel, timeout);
    if (!claimedBox) return std::unexpected(claimedBox.error());
    const Rect claimed = *claimedBox;
    auto shown = windowOrigin(object, timeout);
    if (!shown) return std::unexpected(shown.error());
    return Point{shown->x - claimed.minX(), shown->y - claimed.minY()};
}

std::expected<Rect, AXError> AtspiGeometry::toRoot(AtspiAccessible* object, Rect box, Space space, float timeout) {
    if (space == Space::screen) {
        if (!toolkitOf(object, timeout).toplevelPlacementStale) return box;
        // Where the display does not tell, the toolkit's own word stands.
        const auto displacement = toplevelDisplacement(object, timeout);
        return displacement ? box.offsetBy(displacement->x, displacement->y) : box;
    }
    auto origin = windowOrigin(object, timeout);
    if (!origin) return std::unexpected(origin.error());
    return box.offsetBy(origin->x, origin->y);
}

std::expected<Rect, AXError> AtspiGeometry::component(AtspiAccessible* object, float timeout) {
    const std::string_view bus = AtspiElementRegistry::busName(object);
    const Space space = toolkitOf(object, timeout).windowRelative ? Space::window : Space::screen;
    AtspiRect* rect = nullptr;
    const AXError e = guard_.run(bus, timeout, [&](GError** error) {
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component) return;
        rect = atspi_component_get_extents(
            component, space == Space::window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, error);
        g_object_unref(component);
    });
    const Rect box = boxOf(rect);
    const bool answered = rect != nullptr;
    g_free(rect);
    if (e != AXError::success) return std::unexpected(e);
    if (!answered) return std::unexpected(AXError::noValue);
    return toRoot(object, box, space, timeout);
}

std::expected<Rect, AXError> AtspiGeometry::placeComponent(AtspiAccessible* object, Rect box, float timeout) {
    return toRoot(object, box, toolkitOf(object, timeout).windowRelative ? Space::window : Space::screen, timeout);
}

std::expected<Rect, AXError> AtspiGeometry::character(AtspiAccessible* object, const AtspiTextView& view, long offset,
                                                      float timeout) {
    const std::string_view bus = AtspiElementRegistry::busName(object);
    const AtspiToolkitGeometry toolkit = toolkitOf(object, timeout);
    Space space = toolkit.windowRelative ? Space::window : Space::screen;
    auto ask = [&](Space in, long at) -> std::expected<AtspiToolkitBox, AXError> {
        AtspiRect* rect = nullptr;
        const AXError e = guard_.run(bus, timeout, [&](GError** error) {
            rect = atspi_text_get_character_extents(
                ATSPI_TEXT(object), static_cast<gint>(at),
                in == Space::window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, error);
        });
        const AtspiToolkitBox box =
            rect ? AtspiToolkitBox{static_cast<double>(rect->x), static_cast<double>(rect->y),
                                   static_cast<double>(rect->width), static_cast<double>(rect->height)}
                 : AtspiToolkitBox{};
        g_free(rect);
        if (e != AXError::success) return std::unexpected(e);
        return box;
    };
    auto box = ask(space, offset);
    // A toolkit that does not know where its windows are refuses screen
    // coordinates; its window coordinates then serve.
    if (!box && space == Space::screen && mayAnswerInWindowSpace(box.error())) {
        space = Space::window;
        box = ask(space, offset);
    }
    if (!box) return std::unexpected(box.error());
    if (toolkit.qtTextWidgets && view.role().role == "AXTextArea" && AtspiFlatBoxPlacement::isFlat(*box)) {
        const auto placed = flatBoxes_.place(object, view, offset, *box, timeout,
                                             [&](long other) -> std::optional<AtspiToolkitBox> {
                                                 auto b = ask(space, other);
                                                 return b ? std::optional(*b) : std::nullopt;
                                             });
        if (!placed) return Rect();
        return toRoot(object, *placed, space, timeout);
    }
    // A box of a negative size measures to nowhere: no box, not the one
    // its corners would make.
    if (box->width < 0 || box->height < 0) return Rect();
    const Rect r(box->x, box->y, box->width, box->height);
    if (!AtspiCaretPlacement::usable(std::optional<Rect>(r))) return Rect();
    return toRoot(object, r, space, timeout);
}

std::expected<Rect, AXError> AtspiGeometry::range(AtspiAccessible* object, const AtspiTextView& view, long start,
                                                  long end, float timeout, const LineStarts& lines) {
    const std::string_view bus = AtspiElementRegistry::busName(object);
    const AtspiToolkitGeometry toolkit = toolkitOf(object, timeout);
    const Space space = toolkit.windowRelative ? Space::window : Space::screen;
    const Placer placed = placerFor(object, view, timeout, lines);
    AtspiRect* rect = nullptr;
    const AXError e =
        toolkit.rangeTakesInItsEnd ? AXError::attributeUnsupported : guard_.run(bus, timeout, [&](GError** error) {
            rect = atspi_text_get_range_extents(
                ATSPI_TEXT(object), static_cast<gint>(start), static_cast<gint>(end),
                space == Space::window ? ATSPI_COORD_TYPE_WINDOW : ATSPI_COORD_TYPE_SCREEN, error);
        });
    const Rect box = boxOf(rect);
    g_free(rect);
    if (e == AXError::success && AtspiCaretPlacement::usable(box)) {
        const Rect at = placed(start, box);
        if (!AtspiCaretPlacement::usable(at)) return std::unexpected(AXError::noValue);
        return toRoot(object, at, space, timeout);
    }
    if (e != AXError::success && !mayAnswerInWindowSpace(e)) return std::unexpected(e);
    // Toolkits without range extents (GTK 4) or with wrong ones (Qt): the
    // box from the first character to the last.
    auto first = character(object, view, start, timeout);
    if (!first) return first;
    auto last = end - 1 > start ? character(object, view, end - 1, timeout) : first;
    if (!last) return last;
    std::optional<Rect> from = *first, to = *last;
    if (AtspiCaretPlacement::usable(from)) from = placed(start, *from);
    if (AtspiCaretPlacement::usable(to)) to = placed(end - 1, *to);
    const bool firstUsable = AtspiCaretPlacement::usable(from), lastUsable = AtspiCaretPlacement::usable(to);
    if (firstUsable && lastUsable) return from->united(*to);
    if (firstUsable) return *from;
    if (lastUsable) return *to;
    return std::unexpected(AXError::noValue);
}

std::optional<std::string_view> AtspiGeometry::characterAt(const AtspiTextView& view, long offset) {
    if (offset < 0) return std::nullopt;
    return view.heldText(offset, offset + 1);
}

std::optional<AtspiGeometry::ParagraphPlacement> AtspiGeometry::paragraphPlacement(AtspiAccessible* object,
                                                                                   const AtspiTextView& view,
                                                                                   float timeout) {
    if (view.role().role != "AXTextArea" || !view.text() || view.characterCount().value_or(0) == 0) return std::nullopt;
    if (!toolkitOf(object, timeout).qtTextWidgets) return std::nullopt;
    const std::string_view bus = AtspiElementRegistry::busName(object);
    const std::uint64_t id = AtspiElementRegistry::identity(object);
    auto extentsOf = [&](AtspiAccessible* o) -> std::optional<Rect> {
        AtspiRect* r = nullptr;
        guard_.run(bus, timeout, [&](GError** error) {
            AtspiComponent* component = atspi_accessible_get_component_iface(o);
            if (!component) return;
            r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error);
            g_object_unref(component);
        });
        if (!r) return std::nullopt;
        const Rect box = boxOf(r);
        g_free(r);
        return box;
    };
    auto barValue = [&](AtspiAccessible* bar) -> long {
        double value = 0;
        guard_.run(bus, timeout, [&](GError** error) {
            AtspiValue* v = atspi_accessible_get_value_iface(bar);
            if (!v) return;
            value = atspi_value_get_current_value(v, error);
            g_object_unref(v);
        });
        return std::max(0L, std::lround(value));
    };
    auto childCount = [&] {
        int count = 0;
        guard_.run(bus, timeout, [&](GError** error) { count = atspi_accessible_get_child_count(object, error); });
        return count;
    };
    // A scroll area's view is its first child; its scroll bars sit one level
    // further down, each in a container of its own among the other children.
    auto collectParts = [&](int count) {
        dropPlainTextParts();
        PlainTextParts parts;
        parts.childCount = count;
        guard_.run(bus, timeout, [&](GError** error) {
            for (int i = 0; i < count && i < kMostScrollAreaChildren && !*error; ++i) {
                AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, error);
                if (!child) continue;
                if (i == 0) {
                    parts.view = child;
                    continue;
                }
                const int inner = atspi_accessible_get_child_count(child, nullptr);
                for (int j = 0; j < inner && j < 2; ++j) {
                    AtspiAccessible* bar = atspi_accessible_get_child_at_index(child, j, nullptr);
                    if (bar && atspi_accessible_get_role(bar, nullptr) == ATSPI_ROLE_SCROLL_BAR)
                        parts.scrollBars.push_back(bar);
                    else if (bar)
                        g_object_unref(bar);
                }
                g_object_unref(child);
            }
        });
        plainText_ = std::move(parts);
        plainTextFor_ = id;
    };
    if (plainTextFor_ != id || !plainText_) collectParts(childCount());
    if (!plainText_->view) return std::nullopt;
    // The edit moves every character's box up by its vertical bar's value as
    // though the bar counted pixels; a plain-text edit's counts lines. The
    // first character then stands on the view's top less the lines scrolled
    // (a rich-text edit keeps its margin above it, and its bar counts
    // pixels). Unscrolled, no bar needs asking.
    const auto top = extentsOf(plainText_->view);
    const auto first = character(object, view, 0, timeout);
    if (!top || !first || !AtspiCaretPlacement::usable(*first)) return std::nullopt;
    auto standsOnTop = [&](long scrolled) {
        return std::abs(first->minY() + static_cast<double>(scrolled) - top->minY()) <= 1;
    };
    if (standsOnTop(0)) return ParagraphPlacement{top->minY(), 0};
    auto scrolledLines = [&]() -> std::optional<long> {
        for (AtspiAccessible* bar : plainText_->scrollBars) {
            const long value = barValue(bar);
            if (value > 0 && standsOnTop(value)) return value;
        }
        return std::nullopt;
    };
    auto scrolled = scrolledLines();
    // A bar shown since the parts were looked for may be a new child.
    if (!scrolled) {
        if (const int count = childCount(); count != plainText_->childCount) {
            collectParts(count);
            if (!plainText_->view) return std::nullopt;
            scrolled = scrolledLines();
        }
    }
    if (!scrolled) return std::nullopt;
    return ParagraphPlacement{top->minY(), *scrolled};
}

double AtspiGeometry::paragraphShift(const ParagraphPlacement& placement, const AtspiTextView& view,
                                     const std::vector<long>& lineStarts, long offset, const Rect& box) {
    // The paragraph's first character and its display line.
    long start = std::max(0L, offset);
    while (start > 0) {
        const auto c = characterAt(view, start - 1);
        if (!c || AtspiCaretPlacement::isLineBreak(*c)) break;
        --start;
    }
    const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), start);
    const long line = std::max(0L, static_cast<long>(it - lineStarts.begin()) - 1);
    // At the top of the document the view keeps the document's margin above
    // the first line (4 pixels, the edits' own); further down, whole lines.
    constexpr double documentMargin = 4;
    const double scrolled = static_cast<double>(placement.firstLineInView);
    const double margin = placement.firstLineInView == 0 ? documentMargin : 0;
    return scrolled + margin + static_cast<double>(line - placement.firstLineInView) * box.height();
}

std::optional<Point> AtspiGeometry::lineEditShift(AtspiAccessible* object, const AtspiTextView& view, float timeout) {
    if (view.role().role != "AXTextField" || view.characterCount().value_or(0) == 0) return std::nullopt;
    if (!toolkitOf(object, timeout).qtTextWidgets) return std::nullopt;
    const auto frame = component(object, timeout);
    const auto first = character(object, view, 0, timeout);
    if (!frame || !first || !AtspiCaretPlacement::usable(*first)) return std::nullopt;
    // Only while the first character's box sits on the widget's corner.
    if (std::abs(first->minX() - frame->minX()) > 1 || std::abs(first->minY() - frame->minY()) > 1) return std::nullopt;
    constexpr double frameAndMargin = 4;
    return Point{frameAndMargin, std::floor((frame->height() - first->height() + 1) / 2)};
}

AtspiGeometry::Placer AtspiGeometry::placerFor(AtspiAccessible* object, const AtspiTextView& view, float timeout,
                                               const LineStarts& lines) {
    if (const auto placement = paragraphPlacement(object, view, timeout)) {
        // A view scrolled further down has no place that few requests can
        // find: its boxes have none rather than one far from the text.
        if (placement->firstLineInView > kMostLinesCounted) return [](long, Rect) { return Rect(); };
        if (const std::vector<long>* starts = lines()) {
            return [placement = *placement, &view, starts](long offset, Rect box) {
                return box.offsetBy(0, paragraphShift(placement, view, *starts, offset, box));
            };
        }
    }
    if (const auto shift = lineEditShift(object, view, timeout))
        return [shift = *shift](long, Rect box) { return box.offsetBy(shift.x, shift.y); };
    return [](long, Rect box) { return box; };
}

std::expected<Rect, AXError> AtspiGeometry::caret(AtspiAccessible* object, const AtspiTextView& view, long offset,
                                                  float timeout, const LineStarts& lines) {
    CaretNeighbourhood around;
    auto at = character(object, view, offset, timeout);
    if (!at) return std::unexpected(at.error());
    around.at = *at;
    long lineStart = -1;
    if (!AtspiCaretPlacement::usable(around.at) && offset > 0) {
        auto before = character(object, view, offset - 1, timeout);
        if (!before) return std::unexpected(before.error());
        around.before = *before;
        const auto previous = characterAt(view, offset - 1);
        around.beforeIsLineBreak = previous && AtspiCaretPlacement::isLineBreak(*previous);
        if (around.beforeIsLineBreak) {
            // The first character of the line the break ends.
            lineStart = offset - 1;
            while (lineStart > 0) {
                const auto c = characterAt(view, lineStart - 1);
                if (!c || AtspiCaretPlacement::isLineBreak(*c)) break;
                --lineStart;
            }
            auto start = character(object, view, lineStart, timeout);
            if (!start) return std::unexpected(start.error());
            around.lineStart = *start;
        }
    }
    // Boxes a toolkit gives off their places go to them before the caret is
    // worked out from them.
    const Placer placed = placerFor(object, view, timeout, lines);
    auto place = [&](std::optional<Rect>& box, long of) {
        if (AtspiCaretPlacement::usable(box)) box = placed(of, *box);
    };
    place(around.at, offset);
    place(around.before, offset - 1);
    place(around.lineStart, lineStart);
    const auto rect = AtspiCaretPlacement::caret(around);
    if (!rect) return std::unexpected(AXError::noValue);
    // Qt's plain-text edit and GTK 4's text view give a scrolled view's boxes
    // thousands of pixels off where they draw them when no placer can put
    // them right: a caret outside the edit has no place rather than a wrong one.
    const AtspiToolkitGeometry toolkit = toolkitOf(object, timeout);
    if (view.role().role == "AXTextArea" && (toolkit.qtTextWidgets || toolkit.windowRelative)) {
        const auto frame = component(object, timeout);
        if (frame && !AtspiCaretPlacement::standsIn(*rect, *frame)) return std::unexpected(AXError::noValue);
    }
    return *rect;
}

}  // namespace dravel::platform
