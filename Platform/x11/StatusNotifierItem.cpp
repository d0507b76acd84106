#include "Platform/x11/StatusNotifierItem.h"

#include "Platform/ui/Inspector.h"
#include "Platform/ui/MenuItems.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowInput.h"
#include "Platform/x11/XcbReply.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>

namespace dravel::platform::x11 {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kTitle = "Dravel";

constexpr const char* kIntrospection = R"(<node>
  <interface name='org.kde.StatusNotifierItem'>
    <property name='Category' type='s' access='read'/>
    <property name='Id' type='s' access='read'/>
    <property name='Title' type='s' access='read'/>
    <property name='Status' type='s' access='read'/>
    <property name='WindowId' type='i' access='read'/>
    <property name='IconName' type='s' access='read'/>
    <property name='IconThemePath' type='s' access='read'/>
    <property name='IconPixmap' type='a(iiay)' access='read'/>
    <property name='OverlayIconName' type='s' access='read'/>
    <property name='OverlayIconPixmap' type='a(iiay)' access='read'/>
    <property name='AttentionIconName' type='s' access='read'/>
    <property name='AttentionIconPixmap' type='a(iiay)' access='read'/>
    <property name='AttentionMovieName' type='s' access='read'/>
    <property name='ToolTip' type='(sa(iiay)ss)' access='read'/>
    <property name='ItemIsMenu' type='b' access='read'/>
    <property name='Menu' type='o' access='read'/>
    <property name='XAyatanaLabel' type='s' access='read'/>
    <property name='XAyatanaLabelGuide' type='s' access='read'/>
    <method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>
    <method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>
    <method name='SecondaryActivate'>
      <arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/>
    </method>
    <method name='Scroll'>
      <arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/>
    </method>
    <signal name='NewTitle'/>
    <signal name='NewIcon'/>
    <signal name='NewAttentionIcon'/>
    <signal name='NewOverlayIcon'/>
    <signal name='NewToolTip'/>
    <signal name='NewStatus'><arg name='status' type='s'/></signal>
    <signal name='XAyatanaNewLabel'><arg name='label' type='s'/><arg name='guide' type='s'/></signal>
  </interface>
</node>)";

GDBusInterfaceInfo* interfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node->interfaces[0];
}

GVariant* pixmapArray(const std::vector<StatusNotifierItem::Pixmap>& pixmaps) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const auto& p : pixmaps) {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

// A reply that may come after the item is gone.
struct PendingReply {
    StatusNotifierItem* item;
    LifetimeHandle alive;
};

}  // namespace

// The bus's entry points, which reach the item's private parts.
struct StatusNotifierItemCalls {
    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        if (g_strcmp0(method, "Scroll") == 0) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        gint32 x = 0, y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Hosts that know no position send the origin: the pointer is where
        // the person clicked.
        std::optional<Point> at;
        if (x != 0 || y != 0) at = Point{static_cast<double>(x), static_cast<double>(y)};
        if (!at) at = self->pointer();
        if (at) self->activate(*at);
    }

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                 GError** error, gpointer data) {
        GVariant* value = static_cast<StatusNotifierItem*>(data)->property(name);
        if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        return value;
    }

    static void registered(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        const std::string why = error ? error->message : "";
        g_clear_error(&error);
        if (reply) g_variant_unref(reply);
        if (pending->alive) pending->item->registrationAnswered(reply != nullptr, why);
    }

    static void watcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->registerWithWatcher();
    }

    static void watcherVanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<StatusNotifierItem*>(data)->watcherVanished();
    }
};

namespace {
const GDBusInterfaceVTable kVTable = {StatusNotifierItemCalls::methodCall, StatusNotifierItemCalls::getProperty,
                                      nullptr, {}};
}  // namespace

StatusNotifierItem::StatusNotifierItem(DBusSession& bus, X11Connection& connection, X11ScreenList& screens,
                                       ui::UIRuntime& runtime, Logger logger)
    : bus_(bus), connection_(connection), screens_(screens), runtime_(runtime), logger_(std::move(logger)),
      renderer_(runtime), menu_(bus, runtime.runLoop(), logger_) {
    registryEvents_ = runtime_.windows().events().subscribe([this](const ui::WindowEvent& e) { windowEvent(e); });
    scheduleUpdate();
}

StatusNotifierItem::~StatusNotifierItem() {
    registryEvents_ = {};
    unexportItem();
}

void StatusNotifierItem::windowEvent(const ui::WindowEvent& event) {
    using Kind = ui::WindowEvent::Kind;
    const bool gone = event.kind == Kind::closed || event.kind == Kind::destroyed;
    if (gone && event.window == item_) {
        // The registry's pointer is not used again.
        item_ = nullptr;
        unexportItem();
    }
    if (gone || (event.window && (event.window == item_ || event.window->isStatusItem()))) scheduleUpdate();
}

void StatusNotifierItem::scheduleUpdate() {
    if (updatePosted_) return;
    updatePosted_ = true;
    runtime_.runLoop().post(lifetime_, [this] { update(); });
}

void StatusNotifierItem::update() {
    updatePosted_ = false;
    ui::Window* shown = nullptr;
    for (ui::Window* w : runtime_.windows().all())
        if (w->isStatusItem() && !w->isClosed() && w->isVisible()) {
            shown = w;
            break;
        }
    if (shown != item_) {
        unexportItem();
        item_ = shown;
        if (item_) {
            redraw();
            exportItem();
        }
        return;
    }
    if (item_) redraw();
}

void StatusNotifierItem::redraw() {
    // A label whose re-evaluation is still queued is drawn once it is done.
    if (item_->host() && item_->host()->hasPendingWork()) {
        scheduleUpdate();
        return;
    }
    // What the label shows: its artwork (the first image), a badge (the
    // first symbol: the pause glyph), its text (the count) and what it says
    // to assistive technology, which the tool tip repeats.
    std::string artwork, badge, label, tip;
    ui::Inspector inspect(runtime_);
    for (const ui::NodeRef& node : inspect.findAll(*item_, ui::Query{})) {
        const ui::Node* n = node.node();
        if (!n) continue;
        if (n->kind == ui::NodeKind::image && artwork.empty()) artwork = n->text;
        if (n->kind == ui::NodeKind::symbol && badge.empty()) badge = n->text;
        if (n->kind == ui::NodeKind::text && !n->text.empty()) label += label.empty() ? n->text : " " + n->text;
        std::string said = node.accessibilityLabel();
        if (said.empty() && n->kind == ui::NodeKind::text) said = n->text;
        if (said.empty() || said == kTitle || tip.find(said) != std::string::npos) continue;
        tip += tip.empty() ? said : ", " + said;
    }
    std::vector<Pixmap> pixmaps = StatusIconArtwork::draw(artwork, badge);
    // A label without drawable artwork shows as the renderer draws it.
    if (pixmaps.empty())
        for (double scale : {1.0, 2.0})
            if (auto bitmap = renderer_.drawWindow(*item_, scale)) pixmaps.push_back(StatusIconArtwork::fromBitmap(*bitmap));
    std::string iconName = badge.empty() && StatusIconArtwork::themeHasIcon(artwork) ? artwork : std::string();
    const bool iconChanged = pixmaps != pixmaps_ || iconName != iconName_;
    const bool tipChanged = tip != toolTip_;
    const bool labelChanged = label != label_;
    if (item_->host()) menu_.setItems(ui::contextMenuItems(*item_->host()));
    pixmaps_ = std::move(pixmaps);
    iconName_ = std::move(iconName);
    toolTip_ = std::move(tip);
    label_ = std::move(label);
    if (iconChanged) emit("NewIcon");
    if (tipChanged) emit("NewToolTip");
    if (labelChanged) emit("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), ""));
}

void StatusNotifierItem::exportItem() {
    static unsigned next = 1;
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
    DBusSession::Scope scope(bus_);
    registration_ = g_dbus_connection_register_object(bus_.connection(), objectPath, interfaceInfo(), &kVTable, this,
                                                      nullptr, nullptr);
    if (registration_ == 0 || !bus_.requestName(name)) {
        logger_.error("The status item could not be offered on the session bus");
        unexportItem();
        noteShown(false);
        return;
    }
    serviceName_ = name;
    menu_.exportMenu();
    // Registered whenever a watcher is there, now or later.
    watcherWatch_ = g_bus_watch_name_on_connection(bus_.connection(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   StatusNotifierItemCalls::watcherAppeared,
                                                   StatusNotifierItemCalls::watcherVanished, this, nullptr);
}

void StatusNotifierItem::unexportItem() {
    if (watcherWatch_ != 0) g_bus_unwatch_name(watcherWatch_);
    watcherWatch_ = 0;
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_.connection(), registration_);
    registration_ = 0;
    menu_.unexportMenu();
    // The watcher forgets the item when its name goes.
    if (serviceName_) bus_.releaseName(*serviceName_);
    serviceName_.reset();
    registered_ = false;
    pixmaps_.clear();
    iconName_.clear();
    toolTip_.clear();
    label_.clear();
}

void StatusNotifierItem::registerWithWatcher() {
    if (!serviceName_) return;
    DBusSession::Scope scope(bus_);
    g_dbus_connection_call(bus_.connection(), watcherName, "/StatusNotifierWatcher", watcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", serviceName_->c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, StatusNotifierItemCalls::registered,
                           new PendingReply{this, lifetime_});
}

void StatusNotifierItem::registrationAnswered(bool accepted, const std::string& error) {
    if (!serviceName_) return;
    registered_ = accepted;
    noteShown(accepted);
    if (accepted) {
        toldNoHost_ = false;
        logger_.info("The status icon is registered with the desktop's status notifier watcher");
        return;
    }
    logger_.warning("The status notifier watcher refused the status icon: " + error);
}

void StatusNotifierItem::watcherVanished() {
    registered_ = false;
    noteShown(false);
    if (toldNoHost_) return;
    toldNoHost_ = true;
    // Expected on desktops without a status area (Openbox alone, say): said
    // once, as information with the way to the menu.
    logger_.notice(
        "No status notifier host is running on this desktop, so Dravel's status icon is not shown; open its menu "
        "with \"Dravel --menu\" or by starting Dravel again");
}

void StatusNotifierItem::noteShown(bool shown) {
    auto& state = runtime_.statusAreaShown();
    if (state.get() != std::optional<bool>(shown)) state.set(shown);
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
    if (registration_ == 0) {
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return;
    }
    g_dbus_connection_emit_signal(bus_.connection(), nullptr, objectPath, kInterface, signal, parameters, nullptr);
}

GVariant* StatusNotifierItem::property(const std::string& name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string("dravel");
    if (name == "Title") return g_variant_new_string(kTitle);
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmapArray(pixmaps_);
    if (name == "IconName") return g_variant_new_string(iconName_.c_str());
    if (name == "IconThemePath") return g_variant_new_string(StatusIconArtwork::themeFolder().c_str());
    if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "XAyatanaLabel") return g_variant_new_string(label_.c_str());
    if (name == "XAyatanaLabelGuide") return g_variant_new_string("");
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return pixmapArray({});
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", pixmapArray({}), kTitle, toolTip_.c_str());
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu")
        return g_variant_new_object_path(menu_.isExported() ? StatusItemMenu::objectPath : "/NO_DBUSMENU");
    return nullptr;
}

std::optional<Point> StatusNotifierItem::pointer() {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_query_pointer_reply_t> reply{xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_.root()), nullptr)};
    if (!reply) return std::nullopt;
    return Point{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y)};
}

void StatusNotifierItem::activate(Point rootPixel) {
    if (!item_) return;
    // The item's button moves under the click, so that its panel opens
    // there: the panel's top right corner at the pointer.
    anchorPixel_ = rootPixel;
    const Point anchor = screens_.pointFromPixels(rootPixel.x, rootPixel.y);
    const Size size = item_->frame().size;
    item_->setFrame(Rect(anchor.x - size.width, anchor.y, size.width, size.height));
    ui::WindowInput input(*item_);
    const Point middle{size.width / 2, size.height / 2};
    input.pointerPressed(middle);
    input.pointerReleased(middle);
}

bool StatusNotifierItem::showMenu() {
    if (!item_) update();
    if (!item_) return false;
    activate(menuAnchor());
    return true;
}

Point StatusNotifierItem::menuAnchor() {
    // Where the status icon was last clicked, while a panel shows it.
    if (registered_ && anchorPixel_) return *anchorPixel_;
    // Else where the pointer is (on a panel: a launcher there ran us; in
    // the work area: the person is there), the window kept on the screen;
    // without a pointer on the screen, the top right corner of the part
    // windows may use, where a panel's status area would be.
    const Rect area = screens_.pixelsFromFrame(screens_.workArea().value_or(screens_.frameFromPixels(screens_.primaryPixels())));
    if (const auto at = pointer(); at && screens_.primaryPixels().contains(*at)) return *at;
    return Point{area.maxX(), area.minY()};
}

}  // namespace dravel::platform::x11
