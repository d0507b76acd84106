#include "Platform/x11/X11World.h"

#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/screens/ScreenPixelSpace.h"
#include "Platform/x11/DesktopInterfaceFont.h"
#include "Platform/x11/LinuxDesktopWording.h"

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
    world->workspace_ = std::make_unique<X11Workspace>(*world->connection_);
    if (auto monitor = X11PointerMonitor::open(world->base_->runLoop(), options.display, *world->screens_,
                                               world->base_->ui().mouseEventMonitors())) {
        world->pointerMonitor_ = std::move(*monitor);
        world->base_->ui().setDisplayReportsMouseDowns(true);
    } else {
        Logger("com.dravel.app.display").warning("Clicks outside Dravel's panels do not close them: " + monitor.error());
    }
    if (auto bus = DBusSession::open(world->base_->runLoop())) {
        world->bus_ = std::move(*bus);
        world->statusItem_ = std::make_unique<StatusNotifierItem>(*world->bus_, *world->connection_, *world->screens_,
                                                                  world->base_->ui());
    } else {
        Logger("com.dravel.app.status-item").warning("The status icon is not shown: " + bus.error());
    }
    // The interface's space is in points with its origin at the primary
    // monitor's top left, y down; read from the screens at each use, so it
    // follows them when they change.
    const auto pixelSpace = [screens = world->screens_.get()] {
        return ScreenPixelSpace{screens->primaryPixels().origin, screens->scale()};
    };
    world->accessibility_ = std::make_unique<AtspiAccessibility>(world->base_->clock(), pixelSpace);
    world->permissions_ = std::make_unique<AtspiPrivacyPermissions>();
    world->keyboard_ = std::make_unique<X11KeyboardState>(*world->connection_);
    world->events_ = std::make_unique<X11EventSystem>(*world->connection_, *world->keyboard_, world->base_->runLoop(),
                                                      pixelSpace, ProcessInfo::processIdentifier());
    world->inputSources_ = std::make_unique<X11InputSources>(*world->connection_, *world->keyboard_);
    world->capture_ = std::make_unique<X11ScreenCapture>(*world->connection_, *world->screens_, *world->workspace_);
    auto pasteboard = X11Pasteboard::open(world->base_->runLoop(), {.display = options.display});
    if (!pasteboard) return std::unexpected(pasteboard.error());
    world->pasteboard_ = std::move(*pasteboard);
    world->power_ = std::make_unique<UPowerPowerSources>(
        world->base_->runLoop(), UPowerPowerSources::Options{.busAddress = options.powerBusAddress});
    return world;
}

X11World::~X11World() {
    // The X side goes before the run loop and the UI it serves.
    inputSources_.reset();
    events_.reset();
    keyboard_.reset();
    power_.reset();
    pasteboard_.reset();
    capture_.reset();
    permissions_.reset();
    accessibility_.reset();
    statusItem_.reset();
    bus_.reset();
    pointerMonitor_.reset();
    workspace_.reset();
    windows_.reset();
    screens_.reset();
    connection_.reset();
    base_.reset();
}

void X11World::setDisplayLostHandler(std::function<void()> handler) {
    connection_->setConnectionLostHandler(std::move(handler));
}

PlatformServices X11World::services(std::int32_t processIdentifier) {
    PlatformServices base = base_->services(processIdentifier);
    capture_->setCurrentProcessIdentifier(processIdentifier);
    return PlatformServices{
        .accessibility = *accessibility_,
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
        .openPanel = base.openPanel,
    };
}

}  // namespace dravel::platform::x11
