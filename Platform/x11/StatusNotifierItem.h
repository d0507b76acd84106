#pragma once

// The program's status item in the desktop's status area, as a
// StatusNotifierItem on the session bus (the protocol of the panels of KDE,
// GNOME with its app-indicator extension, XFCE, LXQt, waybar and others).
// While a status-item window of the UI runtime shows, the item is exported
// and registered with the StatusNotifierWatcher; its icon is the status
// label's artwork at the sizes panels draw (StatusIconArtwork), as pixmaps
// and by name from the program's icon theme folder, its tool tip the label's
// accessibility texts and its text label (where a panel shows one) the
// label's text; all are announced again whenever the label changes. Activating the item (a click in the panel, primary,
// secondary or the context-menu one) clicks the status-item window's button
// as if it lay under the pointer: the menu-bar window opens or closes there.
// The label's context menu is the item's menu (StatusItemMenu), which panels
// show on a secondary click.
// Without a watcher the log says so, and `showMenu()` (the launcher's --menu
// and a second launch) toggles the same panel.
// Main thread.

#include "Platform/linux/DBusSession.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Published.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/x11/StatusIconArtwork.h"
#include "Platform/x11/StatusItemMenu.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ScreenList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _GVariant GVariant;

namespace dravel::platform::x11 {

class StatusNotifierItem {
public:
    static constexpr const char* objectPath = "/StatusNotifierItem";
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

    using Pixmap = StatusIconArtwork::Pixmap;

    StatusNotifierItem(DBusSession& bus, X11Connection& connection, X11ScreenList& screens, ui::UIRuntime& runtime,
                       Logger logger = Logger("com.dravel.app.status-item"));
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The bus name the item is served under while it is exported.
    const std::optional<std::string>& serviceName() const { return serviceName_; }
    // Whether a watcher took the item's registration.
    bool isRegistered() const { return registered_; }
    const std::vector<Pixmap>& pixmaps() const { return pixmaps_; }
    // The icon's name in the program's icon theme folder; empty while the
    // label shows more than its artwork (a badge), which only the pixmaps
    // carry.
    const std::string& iconName() const { return iconName_; }
    const std::string& toolTip() const { return toolTip_; }
    // The label's text (the accepted-word count) for panels that show text
    // beside an icon.
    const std::string& label() const { return label_; }
    // The item's menu (the label's context menu) as panels read it.
    const StatusItemMenu& menu() const { return menu_; }

    // A click on the item at a point of the root window (pixels): toggles
    // the status item's panel there.
    void activate(Point rootPixel);
    // Toggles the status item's panel as a click on the icon does: where
    // the icon was last clicked while a panel shows it, else at the pointer,
    // else at the top right corner of the screen's usable part; false when
    // no status item shows.
    bool showMenu();

    // Brings the item in line with the status-item window now (normally a
    // turn of the run loop after a change).
    void update();

private:
    friend struct StatusNotifierItemCalls;

    void scheduleUpdate();
    void windowEvent(const ui::WindowEvent& event);
    void exportItem();
    void unexportItem();
    void registerWithWatcher();
    void registrationAnswered(bool accepted, const std::string& error);
    void watcherVanished();
    // Whether a watcher took the item: the UI runtime's statusAreaShown,
    // told when it changes.
    void noteShown(bool shown);
    void emit(const char* signal, GVariant* parameters = nullptr);
    void redraw();
    Point menuAnchor();
    std::optional<Point> pointer();
    GVariant* property(const std::string& name) const;

    DBusSession& bus_;
    X11Connection& connection_;
    X11ScreenList& screens_;
    ui::UIRuntime& runtime_;
    Logger logger_;
    ui::Renderer renderer_;
    ui::Window* item_ = nullptr;
    // Where the icon was last activated, in root pixels.
    std::optional<Point> anchorPixel_;
    std::optional<std::string> serviceName_;
    unsigned registration_ = 0;
    unsigned watcherWatch_ = 0;
    bool registered_ = false;
    bool toldNoHost_ = false;
    std::vector<Pixmap> pixmaps_;
    std::string iconName_;
    std::string toolTip_;
    std::string label_;
    StatusItemMenu menu_;
    Subscription registryEvents_;
    bool updatePosted_ = false;
    Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel::platform::x11
