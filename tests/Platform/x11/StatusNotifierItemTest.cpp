#include "tests/Platform/x11/X11DesktopFixture.h"

#include "Platform/linux/DBusSession.h"
#include "Platform/log/Logger.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"
#include "Platform/x11/StatusItemMenu.h"
#include "Platform/x11/StatusNotifierItem.h"

#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr const char* kWatcherXml = R"(<node>
  <interface name='org.kde.StatusNotifierWatcher'>
    <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>
  </interface>
</node>)";

// A desktop panel's watcher on the private session bus, as small as the
// protocol allows: it takes registrations, follows the items' change
// signals and reads their properties, on the program's run loop.
class FakeStatusNotifierWatcher {
public:
    explicit FakeStatusNotifierWatcher(RunLoop& loop) {
        auto opened = DBusSession::open(loop);
        if (!opened) return;
        bus_ = std::move(*opened);
        static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                const gchar* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                static_cast<FakeStatusNotifierWatcher*>(data)->registered.emplace(service, sender);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        DBusSession::Scope scope(*bus_);
        g_dbus_connection_register_object(bus_->connection(), "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_connection_signal_subscribe(
            bus_->connection(), nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
               gpointer data) { ++static_cast<FakeStatusNotifierWatcher*>(data)->signals[signal]; },
            this, nullptr);
        owned = bus_->requestName(x11::StatusNotifierItem::watcherName);
    }

    // Reads every property of `service`'s item (the caller pumps until it came).
    void readProperties(const std::string& service) {
        properties.clear();
        DBusSession::Scope scope(*bus_);
        g_dbus_connection_call(
            bus_->connection(), service.c_str(), x11::StatusNotifierItem::objectPath, "org.freedesktop.DBus.Properties",
            "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"), G_VARIANT_TYPE("(a{sv})"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (!reply) return;
                GVariant* all = g_variant_get_child_value(reply, 0);
                GVariantIter iter;
                g_variant_iter_init(&iter, all);
                const gchar* key = nullptr;
                GVariant* value = nullptr;
                while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
                    self->properties[key] = value;
                }
                g_variant_unref(all);
                g_variant_unref(reply);
            },
            this);
    }

    void call(const std::string& service, const char* method, int x, int y) {
        DBusSession::Scope scope(*bus_);
        g_dbus_connection_call(bus_->connection(), service.c_str(), x11::StatusNotifierItem::objectPath,
                               "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    }

    // Calls `method` of an object of `service` as a panel's menu library
    // does; the reply (or none, on an error) is kept in `reply`.
    void callMenu(const std::string& service, const std::string& path, const char* method, GVariant* parameters) {
        if (reply) g_variant_unref(reply);
        reply = nullptr;
        replied = false;
        DBusSession::Scope scope(*bus_);
        g_dbus_connection_call(
            bus_->connection(), service.c_str(), path.c_str(), "com.canonical.dbusmenu", method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<FakeStatusNotifierWatcher*>(data);
                self->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                self->replied = true;
            },
            this);
    }
    // Follows the menu's layout changes.
    void watchMenu(const std::string& path) {
        DBusSession::Scope scope(*bus_);
        g_dbus_connection_signal_subscribe(
            bus_->connection(), nullptr, "com.canonical.dbusmenu", "LayoutUpdated", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                guint32 revision = 0;
                gint32 parent = 0;
                g_variant_get(parameters, "(ui)", &revision, &parent);
                static_cast<FakeStatusNotifierWatcher*>(data)->layoutRevision = revision;
            },
            this, nullptr);
    }

    ~FakeStatusNotifierWatcher() {
        for (auto& [key, value] : properties) g_variant_unref(value);
        if (reply) g_variant_unref(reply);
    }

    std::string text(const std::string& property) const {
        auto it = properties.find(property);
        return it == properties.end() || !g_variant_is_of_type(it->second, G_VARIANT_TYPE_STRING)
                   ? std::string()
                   : g_variant_get_string(it->second, nullptr);
    }

    bool owned = false;
    GVariant* reply = nullptr;
    bool replied = false;
    std::uint32_t layoutRevision = 0;
    std::map<std::string, std::string> registered;  // service, sender
    std::map<std::string, int> signals;
    std::map<std::string, GVariant*> properties;

private:
    std::unique_ptr<DBusSession> bus_;
};

class StatusNotifierItemTest : public testing::X11DesktopFixture {
protected:
    void TearDown() override {
        // The windows go before the world they belong to.
        panel.reset();
        item.reset();
        X11DesktopFixture::TearDown();
    }
    // A status item like the program's: a label whose click opens a panel
    // hanging from the item's bottom right corner.
    void showStatusItem(const std::string& label) {
        const Rect screen = world->ui().windows().screenFrame();
        item = std::make_unique<Window>(world->ui(), WindowConfig{.title = "Status Item",
                                                                 .style = WindowStyle::borderless |
                                                                          WindowStyle::nonactivatingPanel,
                                                                 .contentRect = Rect(screen.maxX() - 200,
                                                                                     screen.maxY() - 24, 40, 24),
                                                                 .level = WindowLevel::statusBar,
                                                                 .isPanel = true,
                                                                 .canBecomeKey = false,
                                                                 .isStatusItem = true});
        setLabel(label);
        item->orderFront();
    }
    void setLabel(const std::string& label) {
        item->setContent(Text(label)
                             .accessibilityLabel(label)
                             .frame(40, 24)
                             .onTapGesture([this] { togglePanel(); }));
    }
    void togglePanel() {
        if (panel && panel->isVisible()) {
            panel->orderOut();
            return;
        }
        const Rect f = item->frame();
        panel = std::make_unique<Window>(world->ui(), WindowConfig{.title = "Menu",
                                                                  .style = WindowStyle::borderless,
                                                                  .contentRect = Rect(f.maxX() - 200, f.minY() - 150,
                                                                                      200, 150),
                                                                  .level = WindowLevel::popUpMenu,
                                                                  .isPanel = true});
        panel->setContent(Text("Menu").frame(200, 150).background(Paint(ui::Color::blue_()), Shape::rectangle()));
        panel->makeKeyAndOrderFront();
    }

    std::unique_ptr<Window> item;
    std::unique_ptr<Window> panel;
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherAndAnnouncesItsLabelAndItsChanges) {
    FakeStatusNotifierWatcher watcher(world->runLoop());
    ASSERT_TRUE(watcher.owned);
    ASSERT_NE(world->statusItem(), nullptr);
    x11::StatusNotifierItem& sni = *world->statusItem();
    showStatusItem("12K");
    ASSERT_TRUE(pump([&] { return sni.isRegistered(); }));
    ASSERT_TRUE(sni.serviceName());
    EXPECT_EQ(watcher.registered.count(*sni.serviceName()), 1u);
    EXPECT_EQ(world->ui().statusAreaShown().get(), std::optional<bool>(true));
    // The label is the status area's item, not a window of its own.
    EXPECT_EQ(world->windows().find(*item), nullptr);

    watcher.readProperties(*sni.serviceName());
    ASSERT_TRUE(pump([&] { return !watcher.properties.empty(); }));
    EXPECT_EQ(watcher.text("Status"), "Active");
    EXPECT_EQ(watcher.text("Title"), "Dravel");
    EXPECT_EQ(watcher.text("Category"), "ApplicationStatus");
    // The icon is the label drawn at one and two pixels per point.
    GVariant* pixmaps = watcher.properties.at("IconPixmap");
    ASSERT_EQ(g_variant_n_children(pixmaps), 2u);
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 24);
    EXPECT_EQ(g_variant_n_children(bytes), static_cast<gsize>(40 * 24 * 4));
    g_variant_unref(bytes);
    const gchar* tipTitle = nullptr;
    const gchar* tipText = nullptr;
    g_variant_get(watcher.properties.at("ToolTip"), "(&s@a(iiay)&s&s)", nullptr, nullptr, &tipTitle, &tipText);
    EXPECT_STREQ(tipTitle, "Dravel");
    EXPECT_STREQ(tipText, "12K");

    // A new state of the label: new icon and tool tip, announced.
    const auto pixelsBefore = sni.pixmaps();
    setLabel("Dravel paused");
    ASSERT_TRUE(pump([&] { return watcher.signals["NewIcon"] >= 1 && watcher.signals["NewToolTip"] >= 1; }));
    EXPECT_NE(sni.pixmaps(), pixelsBefore);
    watcher.readProperties(*sni.serviceName());
    ASSERT_TRUE(pump([&] { return !watcher.properties.empty(); }));
    g_variant_get(watcher.properties.at("ToolTip"), "(&s@a(iiay)&s&s)", nullptr, nullptr, &tipTitle, &tipText);
    EXPECT_STREQ(tipText, "Dravel paused");

    // Hidden, the item leaves the bus (and so the watcher's list).
    const std::string service = *sni.serviceName();
    item->orderOut();
    ASSERT_TRUE(pump([&] { return !sni.serviceName(); }));
}

// The relative luminance of an sRGB colour (0 to 255 a channel).
double luminance(double r, double g, double b) {
    auto linear = [](double c) {
        c /= 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

struct Legibility {
    double coverage = 0;    // share of the square the symbol covers (mostly opaque pixels)
    double contrasted = 0;  // share of those that stand 3:1 or more from the panel
};

// How the picture reads on a panel of one grey: its pixels composited over
// it, each compared with the panel as the WCAG contrast ratio.
Legibility onPanel(const x11::StatusNotifierItem::Pixmap& p, double grey) {
    const double panel = luminance(grey, grey, grey);
    int covered = 0, contrasted = 0;
    for (std::size_t i = 0; i + 3 < p.argb.size(); i += 4) {
        const double a = p.argb[i] / 255.0;
        if (a < 0.5) continue;
        ++covered;
        const double l = luminance(p.argb[i + 1] * a + grey * (1 - a), p.argb[i + 2] * a + grey * (1 - a),
                                   p.argb[i + 3] * a + grey * (1 - a));
        const double ratio = (std::max(l, panel) + 0.05) / (std::min(l, panel) + 0.05);
        if (ratio >= 3) ++contrasted;
    }
    const double pixels = static_cast<double>(p.width) * p.height;
    return {covered / pixels, covered ? static_cast<double>(contrasted) / covered : 0};
}

TEST_F(StatusNotifierItemTest, TheIconIsTheProgramsSymbolAtPanelSizesAndReadsOnDarkAndLightPanels) {
    FakeStatusNotifierWatcher watcher(world->runLoop());
    ASSERT_TRUE(watcher.owned);
    x11::StatusNotifierItem& sni = *world->statusItem();
    // The program's status label: its symbol, and the accepted-word count.
    auto label = [&](bool paused) {
        std::vector<Node> parts;
        parts.push_back(Image("MenuBarCatIcon").resizable().frame(18, 18).accessibilityLabel("Dravel"));
        if (paused) parts.push_back(Symbol("pause.fill").accessibilityLabel("Dravel paused"));
        parts.push_back(Text("12K").accessibilityLabel("12K words accepted"));
        item->setContent(HStack(HStackProps{.spacing = 2}, std::move(parts)).frame(std::nullopt, 24));
    };
    showStatusItem("");
    label(false);
    ASSERT_TRUE(pump([&] { return sni.isRegistered() && !sni.pixmaps().empty() && !sni.label().empty(); }));
    watcher.readProperties(*sni.serviceName());
    ASSERT_TRUE(pump([&] { return !watcher.properties.empty(); }));

    // By name from the program's own icon theme folder.
    EXPECT_EQ(watcher.text("IconName"), "MenuBarCatIcon");
    const std::filesystem::path theme = watcher.text("IconThemePath");
    EXPECT_TRUE(std::filesystem::is_regular_file(theme / "hicolor/scalable/apps/MenuBarCatIcon.svg")) << theme;

    // As pixmaps, square at every size a panel asks for, each the symbol
    // itself (mostly opaque, not a framed grey placeholder) and legible on
    // a dark and a light panel.
    GVariant* pixmaps = watcher.properties.at("IconPixmap");
    std::vector<int> edges;
    for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
        gint32 width = 0, height = 0;
        GVariant* bytes = nullptr;
        g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
        x11::StatusNotifierItem::Pixmap p{width, height, std::vector<std::uint8_t>(data, data + size)};
        g_variant_unref(bytes);
        EXPECT_EQ(width, height);
        ASSERT_EQ(p.argb.size(), static_cast<std::size_t>(width * height * 4));
        edges.push_back(width);
        for (double panel : {32.0, 236.0}) {
            const Legibility seen = onPanel(p, panel);
            EXPECT_GT(seen.coverage, 0.35) << width << " px on " << panel;
            EXPECT_GT(seen.contrasted, 0.65) << width << " px on " << panel;
        }
    }
    EXPECT_EQ(edges, (std::vector<int>{16, 22, 24, 32, 48}));

    // The count as text beside the icon where a panel shows text, and in
    // the tool tip everywhere.
    EXPECT_EQ(watcher.text("XAyatanaLabel"), "12K");
    const gchar* tipText = nullptr;
    g_variant_get(watcher.properties.at("ToolTip"), "(&s@a(iiay)&s&s)", nullptr, nullptr, nullptr, &tipText);
    EXPECT_STREQ(tipText, "12K words accepted");

    // Paused: a badge on the symbol, carried by the pixmaps alone.
    const auto running = sni.pixmaps();
    label(true);
    ASSERT_TRUE(pump([&] { return sni.pixmaps() != running; }));
    EXPECT_EQ(sni.iconName(), "");
    EXPECT_EQ(sni.pixmaps().size(), running.size());
    EXPECT_NE(sni.toolTip().find("Dravel paused"), std::string::npos);
}

// Paused, the icon carries a badge that reads at the smallest size a panel
// draws: a white disc, ringed, with a dark pause glyph of two bars.
TEST_F(StatusNotifierItemTest, ThePausedBadgeReadsAtTheSmallestSize) {
    const auto running = x11::StatusIconArtwork::draw("MenuBarCatIcon", "");
    const auto paused = x11::StatusIconArtwork::draw("MenuBarCatIcon", "pause.fill");
    ASSERT_EQ(running.size(), paused.size());
    for (std::size_t k = 0; k < paused.size(); ++k) {
        const auto& p = paused[k];
        const int edge = p.width;
        // The lower right part of the picture, where the badge sits.
        int white = 0, dark = 0, changed = 0;
        for (int y = edge / 2; y < edge; ++y)
            for (int x = edge / 2; x < edge; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * edge + x) * 4;
                if (p.argb[i] < 250) continue;
                const int r = p.argb[i + 1], g = p.argb[i + 2], b = p.argb[i + 3];
                if (r > 240 && g > 240 && b > 240) ++white;
                if (r < 60 && g < 60 && b < 60) ++dark;
                if (!std::equal(p.argb.begin() + static_cast<std::ptrdiff_t>(i),
                                p.argb.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                running[k].argb.begin() + static_cast<std::ptrdiff_t>(i)))
                    ++changed;
            }
        const double quarter = edge * edge / 4.0;
        EXPECT_GT(changed, quarter * 0.3) << edge << " px: the badge is no small dot";
        EXPECT_GT(white, quarter * 0.12) << edge << " px: its disc";
        EXPECT_GT(dark, quarter * 0.08) << edge << " px: its glyph and rim";
    }
}

TEST_F(StatusNotifierItemTest, ActivatingTheItemOpensItsPanelUnderTheGivenPoint) {
    struct Case {
        const char* method;
        int x, y;
    };
    // The item's button moves under the click, so the panel the program
    // hangs from it opens there.
    const Case cases[] = {{"Activate", 900, 40}, {"SecondaryActivate", 700, 300}, {"ContextMenu", 400, 500}};
    FakeStatusNotifierWatcher watcher(world->runLoop());
    x11::StatusNotifierItem& sni = *world->statusItem();
    showStatusItem("D");
    ASSERT_TRUE(pump([&] { return sni.isRegistered(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        watcher.call(*sni.serviceName(), c.method, c.x, c.y);
        ASSERT_TRUE(pump([&] { return panel && panel->isVisible(); }));
        x11::X11Window* x = shown(*panel);
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(probe->waitUntil([&] {
            auto g = probe->geometry(x->id());
            return g && g->maxX() == c.x && g->minY() == c.y;
        }));
        // A second click closes it again.
        watcher.call(*sni.serviceName(), c.method, c.x, c.y);
        ASSERT_TRUE(pump([&] { return !panel->isVisible(); }));
    }
    // "Dravel --menu" toggles it where the icon was last clicked.
    ASSERT_TRUE(sni.showMenu());
    ASSERT_TRUE(pump([&] { return panel && panel->isVisible(); }));
    const Rect f = world->screens().pixelsFromFrame(panel->frame());
    EXPECT_EQ(f.maxX(), 400);
    EXPECT_EQ(f.minY(), 500);
    ASSERT_TRUE(sni.showMenu());
    EXPECT_FALSE(panel->isVisible());
}

// One item of a menu layout as the panel reads it: its properties and
// children.
struct MenuEntry {
    std::int32_t id = 0;
    std::string type, label, toggleType;
    bool enabled = true;
    std::int32_t toggleState = -1;
    std::vector<MenuEntry> children;
};

MenuEntry readLayout(GVariant* layout) {
    MenuEntry e;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &e.id, &properties, &children);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "type", "&s", &text)) e.type = text;
    if (g_variant_lookup(properties, "label", "&s", &text)) e.label = text;
    if (g_variant_lookup(properties, "toggle-type", "&s", &text)) e.toggleType = text;
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties, "enabled", "b", &enabled)) e.enabled = enabled;
    g_variant_lookup(properties, "toggle-state", "i", &e.toggleState);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        e.children.push_back(readLayout(child));
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
    return e;
}

// The label's context menu is the item's menu, read and worked by a panel
// over the dbusmenu protocol (as XFCE's status tray does on a secondary
// click): its items with their titles, checks and submenu; a click on an
// item runs it; a change of the menu comes with a new layout revision.
TEST_F(StatusNotifierItemTest, TheLabelsContextMenuIsTheMenuPanelsShow) {
    FakeStatusNotifierWatcher watcher(world->runLoop());
    ASSERT_TRUE(watcher.owned);
    x11::StatusNotifierItem& sni = *world->statusItem();
    Published<bool> paused{false};
    bool clipboard = true;
    int settingsOpened = 0;
    showStatusItem("");
    item->setContent(View("Label", [&](ViewContext& ctx) {
        std::vector<Node> menu;
        if (ctx.read(paused)) menu.push_back(Button("Enable Dravel", [&] { paused.set(false); }));
        else
            menu.push_back(Menu(Text("Pause Dravel"), {Button("Pause for 1 Hour", [&] { paused.set(true); }),
                                                      Button("Pause Until Tomorrow", [] {}).disabled(true)}));
        menu.push_back(Toggle("Clipboard_Context", Binding<bool>{[&] { return clipboard; },
                                                                 [&](const bool& v) { clipboard = v; }}));
        menu.push_back(Divider());
        menu.push_back(Button("Settings\u2026", [&] { ++settingsOpened; }));
        return Text("D").frame(40, 24).contextMenu(std::move(menu));
    }));
    ASSERT_TRUE(pump([&] { return sni.isRegistered(); }));
    watcher.readProperties(*sni.serviceName());
    ASSERT_TRUE(pump([&] { return !watcher.properties.empty(); }));
    GVariant* menuPath = watcher.properties.at("Menu");
    ASSERT_TRUE(g_variant_is_of_type(menuPath, G_VARIANT_TYPE_OBJECT_PATH));
    const std::string path = g_variant_get_string(menuPath, nullptr);
    ASSERT_EQ(path, x11::StatusItemMenu::objectPath);
    watcher.watchMenu(path);

    auto layout = [&] {
        watcher.callMenu(*sni.serviceName(), path, "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        EXPECT_TRUE(pump([&] { return watcher.replied; }));
        EXPECT_NE(watcher.reply, nullptr);
        if (!watcher.reply) return std::pair<std::uint32_t, MenuEntry>{};
        guint32 revision = 0;
        GVariant* root = nullptr;
        g_variant_get(watcher.reply, "(u@(ia{sv}av))", &revision, &root);
        MenuEntry entry = readLayout(root);
        g_variant_unref(root);
        return std::pair{static_cast<std::uint32_t>(revision), entry};
    };
    auto [revision, root] = layout();
    EXPECT_EQ(root.id, 0);
    ASSERT_EQ(root.children.size(), 4u);
    const MenuEntry& pause = root.children[0];
    EXPECT_EQ(pause.label, "Pause Dravel");
    ASSERT_EQ(pause.children.size(), 2u);
    EXPECT_EQ(pause.children[0].label, "Pause for 1 Hour");
    EXPECT_FALSE(pause.children[1].enabled);
    EXPECT_EQ(root.children[1].label, "Clipboard__Context") << "an underscore is no mnemonic";
    EXPECT_EQ(root.children[1].toggleType, "checkmark");
    EXPECT_EQ(root.children[1].toggleState, 1);
    EXPECT_EQ(root.children[2].type, "separator");
    EXPECT_EQ(root.children[3].label, "Settings\u2026");

    // A click on an item runs it, once the call is answered.
    auto click = [&](std::int32_t id) {
        watcher.callMenu(*sni.serviceName(), path, "Event",
                         g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        EXPECT_TRUE(pump([&] { return watcher.replied; }));
    };
    click(root.children[3].id);
    ASSERT_TRUE(pump([&] { return settingsOpened == 1; }));
    click(pause.children[1].id);
    click(pause.children[0].id);
    ASSERT_TRUE(pump([&] { return paused.get(); }));
    // The menu changed with the label: a new layout, announced.
    ASSERT_TRUE(pump([&] { return watcher.layoutRevision > revision; }));
    auto [after, changed] = layout();
    EXPECT_GT(after, revision);
    ASSERT_FALSE(changed.children.empty());
    EXPECT_EQ(changed.children[0].label, "Enable Dravel");
    EXPECT_TRUE(changed.children[0].children.empty());
}

TEST_F(StatusNotifierItemTest, WithoutAStatusAreaShowMenuTogglesThePanelAtThePointer) {
    x11::StatusNotifierItem& sni = *world->statusItem();
    EXPECT_FALSE(sni.showMenu());
    showStatusItem("D");
    // Where the person is, in the middle of the screen: not in a corner
    // where no status area is.
    probe->moveTo(600, 400);
    probe->sync();
    ASSERT_TRUE(sni.showMenu());
    ASSERT_TRUE(panel && panel->isVisible());
    x11::X11Window* x = shown(*panel);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(probe->waitUntil([&] {
        auto g = probe->geometry(x->id());
        return g && g->maxX() == 600 && g->minY() == 400;
    }));
    // Asked again, it closes.
    ASSERT_TRUE(sni.showMenu());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StatusNotifierItemTest, WithoutAWatcherTheLogSaysHowToReachTheMenu) {
    auto bus = DBusSession::open(world->runLoop());
    ASSERT_TRUE(bus);
    auto log = std::make_shared<CapturingLogHandler>();
    x11::StatusNotifierItem sni(**bus, world->connection(), world->screens(), world->ui(),
                                Logger("status-item", log));
    showStatusItem("D");
    const std::string said =
        "No status notifier host is running on this desktop, so Dravel's status icon is not shown; open its menu "
        "with \"Dravel --menu\" or by starting Dravel again";
    ASSERT_TRUE(pump([&] { return log->contains(said); }));
    EXPECT_TRUE(sni.serviceName());
    EXPECT_FALSE(sni.isRegistered());
    // The application hears that no status area shows its item.
    EXPECT_EQ(world->ui().statusAreaShown().get(), std::optional<bool>(false));
}

}  // namespace
}  // namespace dravel
