#include "Dravel/app/menubar/DravelMenuBarScene.h"

#include "Dravel/app/menubar/MenuBarStatusLabel.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/UIRuntime.h"

#include <algorithm>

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
    windowEvents_ = {};
    watch_.reset();
    cancel_ = {};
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
        deps_.runtime,
        MenuBarStatusLabelView{deps_.suggestionCoordinator, deps_.window.suggestionSettings, deps_.showSettingsWindow,
                               deps_.window.onQuit}
            .body(),
        [this] { toggleWindow(); });
}

void DravelMenuBarScene::toggleWindow() {
    if (!statusItem_) return;
    if (window_ && window_->isVisible()) {
        dismissWindow(CancelReason::escape);
        return;
    }
    if (dismissedByClickAt_ && deps_.runtime.clock().now() - *dismissedByClickAt_ < sameClickWindow) {
        dismissedByClickAt_.reset();
        return;
    }
    if (!window_) {
        WindowConfig config;
        config.title = "Dravel";
        config.style = WindowStyle::borderless | WindowStyle::fullSizeContentView;
        config.contentRect = Rect(0, 0, MenuBarView::width, 400);
        config.level = WindowLevel::popUpMenu;
        config.isPanel = true;
        config.isPopover = true;
        config.fitsContentHeight = true;
        window_ = std::make_unique<Window>(deps_.runtime, config);
        window_->setContent(deps_.window.body());
        watch_ = std::make_unique<PopoverWatch>(deps_.runtime, *window_);
        cancel_ = window_->onCancel([this](CancelReason reason) { dismissWindow(reason); });
        // Content that grows or shrinks keeps the window at its item.
        windowEvents_ = deps_.runtime.windows().events().subscribe([this](const WindowEvent& e) {
            if (e.kind == WindowEvent::Kind::moved && window_ && e.window == window_.get() && window_->isVisible() &&
                statusItem_)
                placeWindow();
        });
    }
    placeWindow();
    statusItem_->isHighlighted().set(true);
    window_->makeKeyAndOrderFront();
}

void DravelMenuBarScene::placeWindow() {
    // Its top-right corner at the item's bottom-right, on the screen's
    // usable part; above the item where that ends below it (a panel at the
    // bottom of the screen).
    const Rect item = statusItem_->window().frame();
    const Size size = window_->frame().size;
    std::optional<WindowScreen> screen;
    for (const auto& s : deps_.runtime.windows().screens())
        if (s.frame.contains(Point{item.midX(), item.midY()})) screen = s;
    const Rect area = screen ? screen->visibleFrame : deps_.runtime.windows().visibleFrame();
    Rect frame(item.maxX() - size.width, item.minY() - size.height, size.width, size.height);
    if (frame.minY() < area.minY()) frame.origin.y = item.maxY();
    frame.origin.x = std::clamp(frame.origin.x, area.minX(), std::max(area.minX(), area.maxX() - frame.width()));
    frame.origin.y = std::clamp(frame.origin.y, area.minY(), std::max(area.minY(), area.maxY() - frame.height()));
    if (frame != window_->frame()) window_->setFrame(frame);
}

void DravelMenuBarScene::dismissWindow(CancelReason reason) {
    if (!window_ || !window_->isVisible()) return;
    if (reason == CancelReason::clickedOutside) dismissedByClickAt_ = deps_.runtime.clock().now();
    window_->resignKey();
    window_->orderOut();
    if (statusItem_) statusItem_->isHighlighted().set(false);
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
