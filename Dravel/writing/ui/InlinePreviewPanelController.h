#pragma once

#include "Dravel/writing/capture/InlinePreviewPresenting.h"
#include "Dravel/writing/ui/CaretAnchoredPanel.h"
#include "Dravel/writing/ui/InlinePreviewView.h"

#include "Platform/runloop/Lifetime.h"

#include <functional>
#include <memory>
#include <vector>

namespace dravel {

// The macro preview's panel: a pill just below the caret (else above it),
// as wide as its text and keycap, at least 44 x 30 points; non-activating,
// created on first show, shown exactly while its click-away monitor exists.
// Clicks only call the callbacks. Main thread.
class InlinePreviewPanelController final : public InlinePreviewPresenting {
public:
    static constexpr double minimumWidth = 44;
    static constexpr double minimumHeight = 30;

    InlinePreviewPanelController(platform::ui::UIRuntime& runtime, platform::ui::MouseEventMonitors& mouseMonitors,
                                 std::function<std::vector<DisplayScreen>()> screens);
    ~InlinePreviewPanelController() override;
    InlinePreviewPanelController(const InlinePreviewPanelController&) = delete;
    InlinePreviewPanelController& operator=(const InlinePreviewPanelController&) = delete;

    void show(const std::string& previewText, const std::optional<std::string>& acceptKeyLabel,
              const platform::Rect& caretRect) override;
    void hide() override;

    bool isShown() const { return panel_.isShown(); }
    InlinePreviewViewModel& model() { return model_; }
    // The panel, once created.
    NonActivatingPanel* panel() const { return panel_.panel(); }

private:
    NonActivatingPanel& ensurePanel();

    InlinePreviewViewModel model_;
    CaretAnchoredPanel panel_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
