#pragma once

// The real desktop on an X11 session, with everything the application is
// given at launch: the Linux services of the simulated world (clock, run
// loop, keychain, HTTP, spelling, language and text recognition, processes)
// and, from the X server, the screens, this program's windows and panels and
// the workspace (the running and frontmost applications); the other
// applications' accessibility trees over AT-SPI2, with the desktop's
// accessibility switch as the process's trust; the event taps and synthetic
// keys (XInput 2, key grabs, XTest) and the keyboard layouts as input
// sources; screen capture from the X server, the pasteboard on the CLIPBOARD
// selection; from the system bus the power source and Low Power Mode
// (UPower, power-profiles-daemon) and the wake notices (logind); from the
// session bus the desktop portal's file chooser (the open panel) and opener
// (links, files and folders), with a GTK dialog and xdg-open where no portal
// answers; the icon theme for applications' icons, and the desktop's
// animation setting as the interface's reduce-motion.
//
// Whoever was handed `services()` (the application delegate) must be
// destroyed before the world.

#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/atspi/AtspiPrivacyPermissions.h"
#include "Platform/linux/DBusSession.h"
#include "Platform/services/PlatformServices.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/linux/DesktopAnimationSetting.h"
#include "Platform/linux/DesktopOpenPanel.h"
#include "Platform/linux/DesktopOpener.h"
#include "Platform/linux/LogindSleepMonitor.h"
#include "Platform/linux/SystemBusPowerSources.h"
#include "Platform/x11/X11AccessibilityBusName.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11EventSystem.h"
#include "Platform/x11/X11InputSources.h"
#include "Platform/x11/X11KeyboardState.h"
#include "Platform/x11/X11Pasteboard.h"
#include "Platform/x11/X11ScreenCapture.h"
#include "Platform/x11/X11PointerMonitor.h"
#include "Platform/x11/X11ScreenList.h"
#include "Platform/x11/OwnViewsAccessibility.h"
#include "Platform/x11/X11ToplevelLocator.h"
#include "Platform/x11/StatusNotifierItem.h"
#include "Platform/x11/X11WindowServer.h"
#include "Platform/x11/X11Workspace.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace dravel::platform::x11 {

class X11World {
public:
    struct Options {
        // The X display; empty: $DISPLAY.
        std::string display;
        sim::SimWorld::ClockKind clock = sim::SimWorld::ClockKind::system;
        sim::SimWorld::KeychainKind keychain = sim::SimWorld::KeychainKind::secretService;
        // The bus UPower, power-profiles-daemon and logind are asked on;
        // empty: the system bus.
        std::string systemBusAddress;
        // The GTK file dialog program; empty: the one beside this program.
        std::filesystem::path fileDialogProgram;
    };

    // The error says why the display cannot be used.
    static std::expected<std::unique_ptr<X11World>, std::string> open(Options options);
    ~X11World();
    X11World(const X11World&) = delete;
    X11World& operator=(const X11World&) = delete;

    Clock& clock() { return base_->clock(); }
    ManualClock& manualClock() { return base_->manualClock(); }
    RunLoop& runLoop() { return base_->runLoop(); }
    ui::UIRuntime& ui() { return base_->ui(); }
    X11Connection& connection() { return *connection_; }
    X11ScreenList& screens() { return *screens_; }
    X11WindowServer& windows() { return *windows_; }
    X11Workspace& workspace() { return *workspace_; }
    AtspiAccessibility& accessibility() { return *accessibility_; }
    X11KeyboardState& keyboard() { return *keyboard_; }
    X11EventSystem& events() { return *events_; }
    X11InputSources& inputSources() { return *inputSources_; }
    X11ScreenCapture& capture() { return *capture_; }
    X11Pasteboard& pasteboard() { return *pasteboard_; }
    SystemBusPowerSources& power() { return *power_; }
    DesktopOpener& opener() { return *opener_; }
    DesktopOpenPanel& openPanel() { return *openPanel_; }
    DesktopAnimationSetting& animationSetting() { return *animation_; }
    // The session bus and the status item on it; none without a session bus.
    DBusSession* bus() { return bus_.get(); }
    StatusNotifierItem* statusItem() { return statusItem_.get(); }
    // Reports the display's mouse-downs to the UI's monitors; none without XInput 2.
    X11PointerMonitor* pointerMonitor() { return pointerMonitor_.get(); }
    // The Linux services and the empty simulated desktop beneath.
    sim::SimWorld& base() { return *base_; }

    // Called on the main thread when the X server goes away.
    void setDisplayLostHandler(std::function<void()> handler);
    // Called at once on another thread when the X server goes away, whatever
    // the main thread is doing.
    void setDisplayLostAlarm(std::function<void()> alarm);

    PlatformServices services(std::int32_t processIdentifier);

private:
    X11World() = default;
    // The session's and the system's services: opener, open panel,
    // workspace, sleep, animation setting.
    void openDesktopServices(const Options& options);
    // The desktop model beneath takes the real screens.
    void mirrorScreens();

    std::unique_ptr<sim::SimWorld> base_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11ScreenList> screens_;
    std::unique_ptr<X11WindowServer> windows_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<DBusSession> bus_;
    std::unique_ptr<StatusNotifierItem> statusItem_;
    std::unique_ptr<X11PointerMonitor> pointerMonitor_;
    std::unique_ptr<X11AccessibilityBusName> accessibilityBusName_;
    std::unique_ptr<AtspiAccessibility> accessibility_;
    std::unique_ptr<AtspiPrivacyPermissions> permissions_;
    std::unique_ptr<X11KeyboardState> keyboard_;
    std::unique_ptr<X11EventSystem> events_;
    std::unique_ptr<X11InputSources> inputSources_;
    std::unique_ptr<X11ScreenCapture> capture_;
    std::unique_ptr<X11ToplevelLocator> toplevels_;
    std::unique_ptr<X11Pasteboard> pasteboard_;
    std::unique_ptr<SystemBusPowerSources> power_;
    std::unique_ptr<DesktopOpener> opener_;
    std::unique_ptr<DesktopOpenPanel> openPanel_;
    std::unique_ptr<DesktopAnimationSetting> animation_;
    Subscription animationChanges_;
    std::unique_ptr<LogindSleepMonitor> sleep_;
    Subscription screenChanges_;
    std::unique_ptr<OwnViewsAccessibility> ownViews_;
};

}  // namespace dravel::platform::x11
