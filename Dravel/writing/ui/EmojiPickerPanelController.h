#pragma once

#include "Dravel/writing/capture/EmojiPickerPanelPresenting.h"
#include "Dravel/writing/ui/CaretAnchoredPanel.h"
#include "Dravel/writing/ui/EmojiPickerView.h"

#include "Platform/runloop/Lifetime.h"

#include <functional>
#include <memory>
#include <vector>

namespace dravel {

// The emoji ribbon's panel: non-activating, created on first show, placed
// just below the caret (else above it) on the caret's screen. Shown exactly
// while its click-away monitor exists. Clicks only call the callbacks; the
// picker controller decides what they do. Main thread.
class EmojiPickerPanelController final : public EmojiPickerPanelPresenting {
public:
    EmojiPickerPanelController(platform::ui::UIRuntime& runtime, platform::ui::MouseEventMonitors& mouseMonitors,
                               std::function<std::vector<DisplayScreen>()> screens);
    ~EmojiPickerPanelController() override;
    EmojiPickerPanelController(const EmojiPickerPanelController&) = delete;
    EmojiPickerPanelController& operator=(const EmojiPickerPanelController&) = delete;

    void show(const std::string& query, const std::vector<EmojiMatch>& matches, int selectedIndex,
              const platform::Rect& caretRect) override;
    void updateSelection(int index) override;
    void hide() override;

    bool isShown() const { return panel_.isShown(); }
    EmojiPickerViewModel& model() { return model_; }
    // The panel, once created.
    NonActivatingPanel* panel() const { return panel_.panel(); }

private:
    NonActivatingPanel& ensurePanel();

    EmojiPickerViewModel model_;
    CaretAnchoredPanel panel_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
