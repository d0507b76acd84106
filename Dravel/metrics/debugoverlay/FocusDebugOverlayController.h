#pragma once

// A development aid that draws what focus tracking sees over every
// application: a caret panel at the caret, a frame panel around the focused
// input and a status panel at the bottom of the screen with the
// visual-context pipeline's progress and the latest focus-poll event. Draws
// only while enabled. Main thread.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/focus/FocusRecords.h"
#include "Dravel/overlay/NonActivatingPanel.h"
#include "Platform/runloop/Clock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

class FocusTrackingModel;

class FocusDebugOverlayController {
public:
    static constexpr int kWindowLevel = 27;

    FocusDebugOverlayController(platform::ui::UIRuntime& runtime,
                                std::function<std::vector<DisplayScreen>()> screens, std::string buildStamp);
    ~FocusDebugOverlayController();

    bool isEnabled = false;

    void update(const FocusSnapshot& focusSnapshot);
    void update(const FocusPollingEvent& pollEvent);
    void updateVisualContext(const VisualContextStatus& status, const std::optional<std::string>& excerpt);
    void hideAll();
    // A change of the development overlay setting, whatever its value: an
    // enabled overlay is switched off and hidden, then the focus model stops
    // publishing poll events. Nothing here switches the overlay on.
    void handleSwitchChange(FocusTrackingModel& focusModel);

    // "build MM-dd HH:mm" of the executable's modification time; "build ?"
    // when it cannot be read.
    static std::string buildStamp(const std::optional<std::filesystem::path>& executable, std::string_view timeZone);

    NonActivatingPanel* caretPanel() const { return caretPanel_.get(); }
    NonActivatingPanel* framePanel() const { return framePanel_.get(); }
    NonActivatingPanel* bottomStatusPanel() const { return bottomStatusPanel_.get(); }
    std::optional<platform::Point> bottomPanelDraggedOrigin() const { return bottomPanelDraggedOrigin_; }

private:
    NonActivatingPanel& panel(std::unique_ptr<NonActivatingPanel>& slot, bool ignoresMouse);
    void showCaretPanel(const FocusedInputSnapshot& input);
    void showFramePanel(const FocusedInputSnapshot& input);
    void refreshBottomStatusPanel();
    platform::Rect targetScreenVisibleFrame() const;

    platform::ui::UIRuntime& runtime_;
    std::function<std::vector<DisplayScreen>()> screens_;
    std::string buildStamp_;
    std::unique_ptr<NonActivatingPanel> caretPanel_;
    std::unique_ptr<NonActivatingPanel> framePanel_;
    std::unique_ptr<NonActivatingPanel> bottomStatusPanel_;
    std::optional<platform::Point> bottomPanelDraggedOrigin_;
    std::optional<platform::Point> bottomPanelProgrammaticOrigin_;
    std::optional<platform::Rect> latestCaretRect_;
    VisualContextStatus latestVisualContextStatus_;
    std::optional<int> latestVisualContextExcerptCharacterCount_;
    std::optional<FocusPollingEvent> latestPollEvent_;
};

}  // namespace dravel
