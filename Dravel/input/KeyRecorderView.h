#pragma once

#include "Dravel/input/KeyRecorderState.h"
#include "Dravel/input/LocalKeyEventMonitors.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/Views.h"
#include "Platform/runloop/Lifetime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dravel {

// What the recorder view is given by its host.
struct KeyRecorderViewConfiguration {
    std::function<void(std::uint16_t, ShortcutModifierMask, const std::string&)> onKeyRecorded;
    std::function<void()> onCancelled;
    ShortcutConflictChecker conflictChecker;
    std::optional<SuggestionShortcutBindingSettings> doubleTapKey;
    std::function<void()> onDoubleTapRecorded;
};

// The recorder behind the view: listens through a local key-event monitor
// while shown, swallows what it handles and reports through the callbacks.
class KeyRecorderController {
public:
    KeyRecorderController(LocalKeyEventMonitors& monitors, platform::RunLoop& runLoop,
                          KeyRecorderViewConfiguration configuration);
    ~KeyRecorderController();
    KeyRecorderController(const KeyRecorderController&) = delete;
    KeyRecorderController& operator=(const KeyRecorderController&) = delete;

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return monitor_.has_value(); }
    const KeyRecorderState& recorder() const { return recorder_; }
    std::string promptText() const;
    bool isRejected() const { return recorder_.phase.kind == KeyRecorderState::Phase::Kind::rejected; }
    std::optional<LocalKeyEvent> handleMonitoredEvent(const LocalKeyEvent& event);
    // Bumped on every change of the recorder, for the view.
    platform::Published<int> revision{0};

private:
    std::optional<KeyRecorderState::PressedKey> doubleTapPressedKey() const;
    void apply(const std::optional<KeyRecorderState::Outcome>& outcome, const LocalKeyEvent& event);
    void handleDoubleTapTimeout(double firstTapTimestamp);

    LocalKeyEventMonitors& monitors_;
    platform::RunLoop& runLoop_;
    KeyRecorderViewConfiguration configuration_;
    std::optional<LocalKeyEventMonitors::Token> monitor_;
    KeyRecorderState recorder_;
    platform::Lifetime lifetime_;
};

// The recorder as a view: one line of prompt text, red while refused.
platform::ui::Node KeyRecorderView(KeyRecorderController& controller);

// A label drawn as a key cap.
platform::ui::Node KeycapView(std::string label, double fontSize = 12, double minWidth = 36);

// The settings row for one shortcut.
struct KeybindRowConfiguration {
    std::string label;
    bool isBound = false;
    platform::ui::Binding<bool> isRecording;
    std::function<void(std::uint16_t, ShortcutModifierMask, const std::string&)> onRecord;
    std::function<void()> onReset;
    std::string resetLabel = "Reset";
    bool shouldShowReset = false;
    std::function<void()> onClear;
    std::string clearLabel = "Clear";
    std::string clearHelp;
    ShortcutConflictChecker conflictChecker;
    std::optional<SuggestionShortcutBindingSettings> doubleTapKey;
    std::function<void()> onDoubleTapRecorded;
};
platform::ui::Node KeybindRow(KeybindRowConfiguration configuration, LocalKeyEventMonitors& monitors,
                              platform::RunLoop& runLoop);

}  // namespace dravel
