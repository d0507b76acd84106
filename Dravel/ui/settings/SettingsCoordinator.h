#pragma once

#include "Dravel/input/LocalKeyEventMonitors.h"
#include "Dravel/ui/settings/SettingsWindowServices.h"

#include "Platform/runloop/Published.h"
#include "Platform/ui/ApplicationActivation.h"

#include <functional>
#include <memory>

namespace dravel::platform::ui {
class UIRuntime;
class Window;
}  // namespace dravel::platform::ui

namespace dravel {

// Owns the one settings window: builds it with its view tree on the first
// request, brings it back on later ones, makes the application a regular
// one (Dock icon, application menu) while it exists and an accessory one
// again when it closes, and saves the window's frame under its autosave
// name. Main thread only.
class SettingsCoordinator {
public:
    static constexpr double width = 1060;
    static constexpr double height = 720;
    static constexpr double minimumWidth = 900;
    static constexpr double minimumHeight = 560;
    static constexpr const char* frameAutosaveName = "DravelSettingsWindowV7";
    static constexpr const char* frameAutosaveKeyPrefix = "NSWindow Frame ";

    // `makeServices` gives the window's services each time a window is built.
    SettingsCoordinator(platform::ui::UIRuntime& runtime, platform::ui::ApplicationActivation& application,
                        std::function<SettingsWindowServices(LocalKeyEventMonitors&)> makeServices);
    ~SettingsCoordinator();
    SettingsCoordinator(const SettingsCoordinator&) = delete;
    SettingsCoordinator& operator=(const SettingsCoordinator&) = delete;

    void showSettingsWindow();
    // The window-delegate callback: forgets the settings window when it closes.
    void windowWillClose(platform::ui::Window& window);
    // Regular while the window exists, accessory otherwise; set only when it differs.
    void updateActivationPolicy();

    platform::ui::Window* window() const { return window_.get(); }
    // The key events of the settings window, for its shortcut recorders.
    LocalKeyEventMonitors& keyMonitors() { return keyMonitors_; }

private:
    void saveFrame();

    platform::ui::UIRuntime& runtime_;
    platform::ui::ApplicationActivation& application_;
    std::function<SettingsWindowServices(LocalKeyEventMonitors&)> makeServices_;
    LocalKeyEventMonitors keyMonitors_;
    // The window's keys reach the key recorders first.
    WindowKeyBridge keyBridge_{runtime_, [this] { return window(); }, keyMonitors_};
    std::unique_ptr<platform::ui::Window> window_;
    std::shared_ptr<SettingsWindowServices> services_;
    platform::Subscription closing_;
    platform::Subscription windowEvents_;
};

}  // namespace dravel
