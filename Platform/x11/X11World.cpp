#include "Platform/x11/X11World.h"

#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/atspi/AtspiConnection.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/screens/ScreenPixelSpace.h"
#include "Platform/ui/RuntimeAlerts.h"
#include "Platform/x11/DesktopInterfaceFont.h"
#include "Platform/x11/LinuxDesktopWording.h"

#include <cstdio>

namespace dravel::platform::x11 {

std::expected<std::unique_ptr<X11World>, std::string> X11World::open(Options options) {
    std::unique_ptr<X11World> world(new X11World());
    // No simulated screen: the screens are the X display's.
    world->base_ = std::make_unique<sim::SimWorld>(
        sim::SimWorld::Options{.clock = options.clock, .defaultScreen = false, .keychain = options.keychain});
    // The program's texts in the words of this desktop, and no system-wide
    // inline predictions: a Linux desktop has none that compete for Tab.
    world->base_->ui().setWording(LinuxDesktopWording::table());
    world->base_->power().inlinePrediction = false;
    // The system font is the desktop's interface font, never a stand-in.
    const auto desktopFont = DesktopInterfaceFont::read();
    FontCatalog::shared().useDesktopFaces(desktopFont.interfaceFamily, desktopFont.monospaceFamily);
    auto connection = X11Connection::open(world->base_->runLoop(), options.display);
    if (!connection) return std::unexpected(connection.error());
    world->connection_ = std::move(*connection);
    world->screens_ = std::make_unique<X11ScreenList>(*world->connection_);
    world->windows_ = std::make_unique<X11WindowServer>(*world->connection_, *world->screens_, world->base_->ui());
    // The desktop model beneath holds nothing but the program's own text
    // views: their places follow the real screens, and their elements never
    // share an identity with those AT-SPI2 hands out.
    world->base_->desktop().startIdentitiesAt(std::uint64_t{1} << 62);
    world->mirrorScreens();
    world->screenChanges_ = world->screens_->onScreenParametersChanged([w = world.get()] { w->mirrorScreens(); });
    // Whether a panel shows the status icon is known once its watcher has
    // answered; without a session bus, none does.
    ui::UIRuntime& runtime = world->base_->ui();
    runtime.statusAreaShown().set(std::nullopt);
    if (auto bus = DBusSession::open(world->base_->runLoop())) {
        world->bus_ = std::move(*bus);
        world->statusItem_ = std::make_unique<StatusNotifierItem>(*world->bus_, *world->connection_, *world->screens_, runtime);
        runtime.setStatusItemWindowAtPointer([item = world->statusItem_.get()] { return item->showMenu(); });
    } else {
        Logger("com.dravel.app.status-item").warning("The status icon is not shown: " + bus.error());
        runtime.statusAreaShown().set(false);
    }
    world->openDesktopServices(options);
    if (auto monitor = X11PointerMonitor::open(world->base_->runLoop(), options.display, *world->screens_,
                                               world->base_->ui().mouseEventMonitors())) {
        world->pointerMonitor_ = std::move(*monitor);
        world->base_->ui().setDisplayReportsMouseDowns(true);
    } else {
        Logger("com.dravel.app.display")
            .warning("Clicks outside Dravel's panels do not close them: " + monitor.error());
    }
    // The interface's space is in points with its origin at the primary
    // monitor's top left, y down; read from the screens at each use, so it
    // follows them when they change.
    const auto pixelSpace = [screens = world->screens_.get()] {
        return ScreenPixelSpace{screens->primaryPixels().origin, screens->scale()};
    };
    world->capture_ = std::make_unique<X11ScreenCapture>(*world->connection_, *world->screens_, *world->workspace_);
    // Toolkits that place their elements in window coordinates (GTK 4) are
    // put on the display through their windows.
    world->toplevels_ = std::make_unique<X11ToplevelLocator>(*world->connection_, *world->capture_);
    // Qt programs started from now on publish their trees.
    world->accessibilityBusName_ = std::make_unique<X11AccessibilityBusName>(
        *world->connection_, AccessibilitySwitch(std::chrono::milliseconds(500)).busAddress().value_or(""));
    world->accessibility_ = std::make_unique<AtspiAccessibility>(
        world->base_->clock(), pixelSpace,
        [toplevels = world->toplevels_.get()](const AtspiToplevel& t) { return toplevels->contentFrame(t); },
        // Qt sizes its fonts at the display's resolution.
        [screens = world->screens_.get()] { return screens->toolkitDotsPerInch(); });
    world->permissions_ = std::make_unique<AtspiPrivacyPermissions>();
    world->keyboard_ = std::make_unique<X11KeyboardState>(*world->connection_);
    world->events_ = std::make_unique<X11EventSystem>(*world->connection_, *world->keyboard_, world->base_->runLoop(),
                                                      pixelSpace, ProcessInfo::processIdentifier());
    world->inputSources_ = std::make_unique<X11InputSources>(*world->connection_, *world->keyboard_);
    auto pasteboard = X11Pasteboard::open(world->base_->runLoop(), {.display = options.display});
    if (!pasteboard) return std::unexpected(pasteboard.error());
    world->pasteboard_ = std::move(*pasteboard);
    world->power_ = std::make_unique<SystemBusPowerSources>(
        world->base_->runLoop(), SystemBusPowerSources::Options{.busAddress = options.systemBusAddress});
    return world;
}

void X11World::mirrorScreens() {
    std::vector<sim::SimScreen> mirrored;
    for (const auto& screen : screens_->screens())
        mirrored.push_back({screen.frame, screen.backingScaleFactor, screen.displayNumber});
    base_->desktop().setScreens(std::move(mirrored));
}

void X11World::openDesktopServices(const Options& options) {
    RunLoop& loop = base_->runLoop();
    // The window a portal's dialog belongs to: the program's key window.
    const auto parentWindow = [this] {
        const ui::Window* key = base_->ui().windows().keyWindow();
        const X11Window* window = key ? windows_->find(*key) : nullptr;
        if (!window) return std::string();
        char id[32];
        std::snprintf(id, sizeof id, "x11:%x", static_cast<unsigned>(window->id()));
        return std::string(id);
    };
    opener_ = std::make_unique<DesktopOpener>(loop, bus_.get(), base_->processes(),
                                              DesktopOpener::Options{.xdgOpen = {}, .parentWindow = parentWindow});
    base_->ui().setOpenURLHandler([opener = opener_.get()](const std::string& url, ui::UIRuntime::OpenURLDone done) {
        opener->openURL(url, std::move(done));
    });
    // A file dialog that cannot show says so over the window that asked.
    openPanel_ = std::make_unique<DesktopOpenPanel>(
        loop, bus_.get(), base_->processes(),
        DesktopOpenPanel::Options{.dialogProgram = options.fileDialogProgram,
                                  .parentWindow = parentWindow,
                                  .dataDirectories = {},
                                  .onFailure = [ui = &base_->ui()](const std::string& reason) {
                                      ui->alerts().show("Couldn\u2019t Show a File Dialog", reason);
                                  }});
    X11Workspace::Options workspace{.opener = opener_.get()};
    workspace.openFailed = [ui = &base_->ui()](const std::string& title, const std::string& reason) {
        ui->alerts().show(title, reason);
    };
    workspace_ = std::make_unique<X11Workspace>(*connection_, std::move(workspace));
    sleep_ =
        std::make_unique<LogindSleepMonitor>(loop, LogindSleepMonitor::Options{.busAddress = options.systemBusAddress},
                                             [workspace = workspace_.get()] { workspace->noteDidWake(); });
    animation_ = std::make_unique<DesktopAnimationSetting>(bus_.get(), DesktopAnimationSetting::Options{});
    base_->ui().setReduceMotion(animation_->reduceMotion());
    animationChanges_ = animation_->observe([ui = &base_->ui()](bool reduce) { ui->setReduceMotion(reduce); });
}

X11World::~X11World() {
    // The X side goes before the run loop and the UI it serves.
    screenChanges_ = {};
    ownViews_.reset();
    sleep_.reset();
    animationChanges_ = {};
    animation_.reset();
    base_->ui().setOpenURLHandler({});
    openPanel_.reset();
    inputSources_.reset();
    events_.reset();
    keyboard_.reset();
    power_.reset();
    pasteboard_.reset();
    permissions_.reset();
    accessibility_.reset();
    accessibilityBusName_.reset();
    toplevels_.reset();
    capture_.reset();
    base_->ui().setStatusItemWindowAtPointer({});
    statusItem_.reset();
    bus_.reset();
    pointerMonitor_.reset();
    workspace_.reset();
    opener_.reset();
    windows_.reset();
    screens_.reset();
    connection_.reset();
    base_.reset();
}

// The accessibility registry goes with the display: nothing more is said to
// it (waiting for its answers would hold the program up for ever).
void X11World::setDisplayLostHandler(std::function<void()> handler) {
    connection_->setConnectionLostHandler([handler = std::move(handler)] {
        AtspiConnection::abandon();
        if (handler) handler();
    });
}

void X11World::setDisplayLostAlarm(std::function<void()> alarm) {
    events_->setDisplayLostAlarm([alarm = std::move(alarm)] {
        AtspiConnection::abandon();
        if (alarm) alarm();
    });
}

PlatformServices X11World::services(std::int32_t processIdentifier) {
    PlatformServices base = base_->services(processIdentifier);
    capture_->setCurrentProcessIdentifier(processIdentifier);
    // The program's own text views are answered from the model beneath,
    // everything else over AT-SPI2.
    ownViews_ =
        std::make_unique<OwnViewsAccessibility>(*accessibility_, base.accessibility, processIdentifier,
                                                [ui = &base_->ui()] { return ui->windows().keyWindow() != nullptr; });
    return PlatformServices{
        .accessibility = *ownViews_,
        .workspace = *workspace_,
        .screens = *screens_,
        .events = *events_,
        .pasteboard = *pasteboard_,
        .inputSources = *inputSources_,
        .power = *power_,
        .inlinePrediction = base.inlinePrediction,
        .permissions = *permissions_,
        .keychain = base.keychain,
        .http = base.http,
        .capture = *capture_,
        .spellChecker = base.spellChecker,
        .languageRecognizer = base.languageRecognizer,
        .textRecognizer = base.textRecognizer,
        .ui = base.ui,
        .processIdentifier = base.processIdentifier,
        .gpuRegistry = base.gpuRegistry,
        .processes = base.processes,
        .openPanel = openPanel_.get(),
    };
}

}  // namespace dravel::platform::x11
