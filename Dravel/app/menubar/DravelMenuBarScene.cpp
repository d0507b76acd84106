#include "Dravel/app/menubar/DravelMenuBarScene.h"

#include "Dravel/app/menubar/MenuBarStatusLabel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/UIRuntime.h"

namespace dravel {

using namespace platform::ui;

DravelMenuBarScene::DravelMenuBarScene(Dependencies dependencies) : deps_(std::move(dependencies)) {
    deps_.window.onOpenSettings = deps_.showSettingsWindow;
    deps_.window.onReportFeedback = [this] { reportFeedback(); };
    appCommands_.push_back({"Settings\u2026", ",", commandModifier, [this] {
                                if (deps_.showSettingsWindow) deps_.showSettingsWindow();
                            }});
    // The Help menu's standard items are replaced by nothing.
    defaultsChanges_ = deps_.userDefaults.changes().subscribe([this](const std::string& key) {
        if (key == menuBarIconVisibleKey) applyInserted();
    });
    applyInserted();
}

DravelMenuBarScene::~DravelMenuBarScene() {
    if (window_) window_->close();
}

bool DravelMenuBarScene::isInserted() const {
    auto stored = deps_.userDefaults.object(menuBarIconVisibleKey);
    return !stored || platform::UserDefaults::coerceBool(*stored);
}

void DravelMenuBarScene::setInserted(bool inserted) { deps_.window.suggestionSettings.setMenuBarIconVisible(inserted); }

void DravelMenuBarScene::applyInserted() {
    if (isInserted() == (statusItem_ != nullptr)) return;
    if (!isInserted()) {
        if (window_) window_->orderOut();
        statusItem_.reset();
        return;
    }
    statusItem_ = std::make_unique<MenuBarStatusItem>(
        deps_.runtime, MenuBarStatusLabelView{deps_.suggestionCoordinator, deps_.window.suggestionSettings}.body(),
        [this] { toggleWindow(); });
}

void DravelMenuBarScene::toggleWindow() {
    if (!statusItem_) return;
    if (window_ && window_->isVisible()) {
        window_->orderOut();
        statusItem_->isHighlighted().set(false);
        return;
    }
    if (!window_) {
        const Rect item = statusItem_->window().frame();
        WindowConfig config;
        config.title = "Dravel";
        config.style = WindowStyle::borderless | WindowStyle::fullSizeContentView;
        config.contentRect = Rect(item.maxX() - MenuBarView::width, item.minY() - 400, MenuBarView::width, 400);
        config.level = WindowLevel::popUpMenu;
        config.isPanel = true;
        config.fitsContentHeight = true;
        window_ = std::make_unique<Window>(deps_.runtime, config);
        window_->setContent(deps_.window.body());
    }
    statusItem_->isHighlighted().set(true);
    window_->makeKeyAndOrderFront();
}

bool DravelMenuBarScene::performKeyEquivalent(std::string_view key, unsigned modifiers) {
    for (const auto& command : appCommands_)
        if (command.keyEquivalent == key && command.modifiers == modifiers) {
            command.action();
            return true;
        }
    return false;
}

void DravelMenuBarScene::reportFeedback() {
    if (!issueReportLink(deps_.issueReportPageAddress, {})) return;
    auto link = issueReportLink(deps_.issueReportPageAddress, deps_.deviceInfo());
    if (link) deps_.runtime.openURL(*link);
}

}  // namespace dravel
