#include "Dravel/ui/settings/SettingsCoordinator.h"

#include "Dravel/ui/settings/SettingsContainerView.h"

#include "Platform/defaults/UserDefaults.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <cstdio>
#include <sstream>

namespace dravel {

using namespace platform::ui;

namespace {

std::string frameKey() {
    return std::string(SettingsCoordinator::frameAutosaveKeyPrefix) + SettingsCoordinator::frameAutosaveName;
}

// "x y width height", as the window frame is saved.
std::optional<platform::Rect> parseSavedFrame(const std::string& text) {
    std::istringstream in(text);
    double x, y, w, h;
    if (!(in >> x >> y >> w >> h) || w <= 0 || h <= 0) return std::nullopt;
    return platform::Rect(x, y, w, h);
}

}  // namespace

SettingsCoordinator::SettingsCoordinator(UIRuntime& runtime, ApplicationActivation& application,
                                         std::function<SettingsWindowServices(LocalKeyEventMonitors&)> makeServices)
    : runtime_(runtime), application_(application), makeServices_(std::move(makeServices)) {}

SettingsCoordinator::~SettingsCoordinator() {
    closing_ = {};
    windowEvents_ = {};
    if (window_) window_->close();
    window_.reset();
}

void SettingsCoordinator::showSettingsWindow() {
    if (window_) {
        if (window_->isMiniaturized()) window_->deminiaturize();
        updateActivationPolicy();
        application_.activate();
        window_->makeKeyAndOrderFront();
        return;
    }
    services_ = std::make_shared<SettingsWindowServices>(makeServices_(keyMonitors_));

    WindowConfig config;
    config.title = "Settings";
    config.style = WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable | WindowStyle::resizable;
    config.contentRect = platform::Rect(0, 0, width, height);
    config.level = WindowLevel::normal;
    window_ = std::make_unique<Window>(runtime_, config);
    // Centred on the screen, unless a frame was saved under the autosave name.
    const platform::Rect screen = runtime_.windows().screenFrame();
    const platform::Rect frame = window_->frame();
    window_->setFrame(platform::Rect(screen.minX() + (screen.width() - frame.width()) / 2,
                                     screen.minY() + (screen.height() - frame.height()) / 2, frame.width(),
                                     frame.height()));
    window_->setMinSize({minimumWidth, minimumHeight});
    if (auto saved = services_->userDefaults.string(frameKey()))
        if (auto savedFrame = parseSavedFrame(*saved)) window_->setFrame(*savedFrame);
    Window* w = window_.get();
    closing_ = w->onClose([this, w] { windowWillClose(*w); });
    windowEvents_ = runtime_.windows().events().subscribe([this](const WindowEvent& event) {
        if (window_ && event.window == window_.get() && event.kind == WindowEvent::Kind::moved) saveFrame();
    });
    window_->setContent(SettingsContainerView{services_}.body());

    updateActivationPolicy();
    application_.activate();
    window_->makeKeyAndOrderFront();
}

void SettingsCoordinator::saveFrame() {
    if (!window_ || !services_) return;
    const platform::Rect f = window_->frame();
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", f.minX(), f.minY(), f.width(), f.height());
    services_->userDefaults.setString(frameKey(), text);
}

void SettingsCoordinator::windowWillClose(Window& window) {
    if (&window != window_.get()) return;
    // Released on the next turn: the window is still running its close.
    auto closed = std::shared_ptr<Window>(window_.release());
    auto services = std::move(services_);
    auto subscription = std::make_shared<platform::Subscription>(std::move(closing_));
    windowEvents_ = {};
    runtime_.runLoop().post([closed, services, subscription] {});
    updateActivationPolicy();
}

void SettingsCoordinator::updateActivationPolicy() {
    const ActivationPolicy wanted = window_ ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (application_.activationPolicy() != wanted) application_.setActivationPolicy(wanted);
}

}  // namespace dravel
