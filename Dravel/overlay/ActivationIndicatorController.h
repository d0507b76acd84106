#pragma once

// The small icon inside the focused field that shows completion is active
// there: a borderless non-activating panel at the status-bar level holding a
// 14 pt rounded square with the status icon, on the caret's line at the
// field's right end (its left end where that would cover the caret), beside
// the caret where the field gives no frame that can hold it. Main thread.

#include <functional>
#include <memory>
#include <optional>

#include "Dravel/overlay/NonActivatingPanel.h"

namespace dravel {

class ActivationIndicatorController {
public:
    // `screens` answers the screens' frames and visible frames at each call.
    ActivationIndicatorController(platform::ui::UIRuntime& runtime,
                                  std::function<std::vector<DisplayScreen>()> screens, double screenInset = 2);
    ~ActivationIndicatorController();

    void update(bool isVisible, const std::optional<Rect>& fieldFrame, const Rect& caretRect);
    platform::Point placementOrigin(const std::optional<Rect>& fieldFrame, const Rect& caretRect,
                                    platform::Size size) const;

    double screenInset() const { return screenInset_; }
    // The panel, once created (tests).
    NonActivatingPanel* panel() const { return panel_.get(); }
    // How often the panel's frame was set (tests).
    int frameChanges() const { return frameChanges_; }

    static constexpr double side = 14;
    static constexpr double cornerRadius = 3.5;

private:
    NonActivatingPanel& ensurePanel();

    platform::ui::UIRuntime& runtime_;
    std::function<std::vector<DisplayScreen>()> screens_;
    double screenInset_;
    std::unique_ptr<NonActivatingPanel> panel_;
    int frameChanges_ = 0;
};

// The icon view: a rounded square in near-black with the status icon's
// artwork, a soft shadow.
platform::ui::Node FieldEdgeIconIndicatorView(double side, double cornerRadius);

}  // namespace dravel
