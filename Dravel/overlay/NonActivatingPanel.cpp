#include "Dravel/overlay/NonActivatingPanel.h"

namespace dravel {

namespace ui = platform::ui;

namespace {
ui::WindowConfig panelConfig(Rect contentRect, unsigned styleMask) {
    ui::WindowConfig config;
    config.style = styleMask;
    config.contentRect = contentRect;
    config.isPanel = true;
    config.canBecomeKey = false;
    config.canBecomeMain = false;
    return config;
}
}  // namespace

NonActivatingPanel::NonActivatingPanel(ui::UIRuntime& runtime, Rect contentRect, unsigned styleMask)
    : ui::Window(runtime, panelConfig(contentRect, styleMask)) {}

std::vector<DisplayScreen> displayScreens(const platform::ScreenList& screens) {
    std::vector<DisplayScreen> out;
    for (const auto& s : screens.screens()) {
        const Rect f = s.frame.standardized();
        const Rect v = s.visibleFrame.standardized();
        out.push_back({f, v.isEmpty() ? f : v});
    }
    return out;
}

std::optional<DisplayScreen> screenContaining(const std::vector<DisplayScreen>& screens, const Rect& rect) {
    const platform::Point centre{rect.midX(), rect.midY()};
    for (const auto& s : screens)
        if (s.visibleFrame.contains(centre)) return s;
    for (const auto& s : screens)
        if (s.frame.intersects(rect)) return s;
    return std::nullopt;
}

ClickAwayMonitor::ClickAwayMonitor(ui::MouseEventMonitors& monitors, std::weak_ptr<ui::Window> panel,
                                   std::function<void()> onClickOutside)
    : monitors_(monitors) {
    globalMonitor_ = monitors_.addGlobalMonitor([onClickOutside](const ui::MouseDownEvent&) { onClickOutside(); });
    localMonitor_ = monitors_.addLocalMonitor(
        [panel = std::move(panel), onClickOutside](const ui::MouseDownEvent& event) {
            const auto watched = panel.lock();
            // A click without a window, or a panel that is gone, counts as
            // inside.
            const bool same = event.window == nullptr || watched == nullptr || event.window == watched.get();
            if (!same) onClickOutside();
            return event;
        });
}

void ClickAwayMonitor::stop() {
    if (globalMonitor_) monitors_.removeMonitor(*globalMonitor_);
    if (localMonitor_) monitors_.removeMonitor(*localMonitor_);
    globalMonitor_.reset();
    localMonitor_.reset();
}

}  // namespace dravel
