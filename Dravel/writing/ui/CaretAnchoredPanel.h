#pragma once

#include "Dravel/overlay/NonActivatingPanel.h"

#include "Platform/runloop/Lifetime.h"

#include <functional>
#include <memory>
#include <vector>

namespace dravel {

// A writing aid's floating panel next to the caret: non-activating, created
// on first use, placed just below the caret (else above it) on the caret's
// screen, and shown exactly while its click-away monitor exists. The emoji
// ribbon and the macro preview each own one. Main thread.
class CaretAnchoredPanel {
public:
    CaretAnchoredPanel(platform::ui::UIRuntime& runtime, platform::ui::MouseEventMonitors& mouseMonitors,
                       std::function<std::vector<DisplayScreen>()> screens, Rect initialFrame);
    ~CaretAnchoredPanel();
    CaretAnchoredPanel(const CaretAnchoredPanel&) = delete;
    CaretAnchoredPanel& operator=(const CaretAnchoredPanel&) = delete;

    // The panel, created on the first call with `makeContent` filling it.
    NonActivatingPanel& ensure(const std::function<void(NonActivatingPanel&)>& makeContent);
    // Places the panel for `size` at the caret and brings it front; a click
    // outside it calls `onClickOutside` until `hide`. `ensure` comes first.
    void present(const platform::Rect& caretRect, platform::Size size, std::function<void()> onClickOutside);
    void hide();

    bool isShown() const { return clickAwayMonitor_ != nullptr; }
    // The panel, once created.
    NonActivatingPanel* panel() const { return panel_.get(); }

private:
    platform::ui::UIRuntime& runtime_;
    platform::ui::MouseEventMonitors& mouseMonitors_;
    std::function<std::vector<DisplayScreen>()> screens_;
    Rect initialFrame_;
    std::shared_ptr<NonActivatingPanel> panel_;
    std::unique_ptr<ClickAwayMonitor> clickAwayMonitor_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
