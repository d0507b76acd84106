#pragma once

#include "Dravel/base/DeviceInfo.h"
#include "Dravel/app/menubar/MenuBarStatusItem.h"
#include "Dravel/app/menubar/MenuBarView.h"
#include "Dravel/ui/controls/BrandColors.h"
#include "Platform/runloop/Clock.h"
#include "Platform/ui/PopoverWatch.h"
#include "Platform/ui/Style.h"
#include "Platform/ui/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// One command of the application's menus.
struct AppMenuCommand {
    std::string title;
    std::string keyEquivalent;
    unsigned modifiers = 0;
    std::function<void()> action;
};

// The application's one scene: a menu-bar extra in window style whose status
// item is in the menu bar while "dravelMenuBarIconVisible" is on (default on),
// whose label is the status label and whose window is the menu-bar window;
// plus the application menu's "Settings…" command and an emptied Help menu.
class DravelMenuBarScene {
public:
    static constexpr std::string_view menuBarIconVisibleKey = "dravelMenuBarIconVisible";
    static constexpr unsigned commandModifier = 1u << 20;

    struct Dependencies {
        platform::ui::UIRuntime& runtime;
        platform::UserDefaults& userDefaults;
        MenuBarView window;  // the content, with its services (its two report actions are set here)
        AcceptedWordCountModel& suggestionCoordinator;
        std::function<void()> showSettingsWindow;
        // The issue-report page and the device details sent with it.
        std::string issueReportPageAddress = std::string(kIssueReportPageAddress);
        std::function<DeviceInfo::Snapshot()> deviceInfo = [] { return DeviceInfo::current(); };
    };

    explicit DravelMenuBarScene(Dependencies dependencies);
    ~DravelMenuBarScene();
    DravelMenuBarScene(const DravelMenuBarScene&) = delete;
    DravelMenuBarScene& operator=(const DravelMenuBarScene&) = delete;

    // The inserted state, read from the user defaults; writing goes through
    // the settings model, which writes the key.
    bool isInserted() const;
    void setInserted(bool inserted);
    MenuBarStatusItem* statusItem() { return statusItem_.get(); }
    // The window under the status item, made on first need.
    platform::ui::Window* menuBarWindow() { return window_.get(); }
    // A click on the status item: shows the window below the item (above it
    // where the screen ends below), or closes it when shown. The window goes
    // too on Escape, a click outside it, or the keyboard moving elsewhere;
    // a toggle right after a click outside closed it is that same click on
    // the item, and leaves it closed.
    void toggleWindow();

    const std::vector<AppMenuCommand>& applicationMenuCommands() const { return appCommands_; }
    const std::vector<AppMenuCommand>& helpMenuCommands() const { return helpCommands_; }
    // Runs the command with this key equivalent; false when none has it.
    bool performKeyEquivalent(std::string_view key, unsigned modifiers);

    // Opens the issue-report page with the device details; does nothing when
    // the page address does not parse.
    void reportFeedback();

    // How soon after a click outside closed the window the item's own
    // click arrives (it is the same click).
    static constexpr platform::Duration sameClickWindow = std::chrono::milliseconds(500);

private:
    void applyInserted();
    void placeWindow();
    void dismissWindow(platform::ui::CancelReason reason);

    Dependencies deps_;
    std::unique_ptr<MenuBarStatusItem> statusItem_;
    std::unique_ptr<platform::ui::Window> window_;
    std::unique_ptr<platform::ui::PopoverWatch> watch_;
    platform::Subscription cancel_;
    platform::Subscription windowEvents_;
    // When a click outside last closed the window.
    std::optional<platform::MonotonicTime> dismissedByClickAt_;
    std::vector<AppMenuCommand> appCommands_;
    std::vector<AppMenuCommand> helpCommands_;
    platform::Subscription defaultsChanges_;
};

}  // namespace dravel
