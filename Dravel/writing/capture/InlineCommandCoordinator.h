#pragma once

#include "Dravel/input/InputEvents.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/writing/capture/EmojiPickerController.h"
#include "Dravel/writing/capture/MacroController.h"

#include "Platform/runloop/Lifetime.h"

#include <memory>

namespace dravel {

// Stands between the keyboard and the two inline captures (macros after
// "/", emoji after ":"): hands every observed key-down to both, tells the
// suggestion coordinator whether either claimed it, answers the accept tap
// with the verdict of the feature that claimed the key, and keeps the accept
// tap intercepting while either captures. Main thread only.
class InlineCommandCoordinator {
public:
    InlineCommandCoordinator(EmojiPickerController& emoji, MacroController& macro,
                             InlineCommandInputIntercepting& inputMonitor);
    ~InlineCommandCoordinator();
    InlineCommandCoordinator(const InlineCommandCoordinator&) = delete;
    InlineCommandCoordinator& operator=(const InlineCommandCoordinator&) = delete;

    void start();
    // True when the macro controller or the emoji picker claimed the key.
    bool handle(const CapturedInputEvent& event);
    void stop();
    // Whether either feature captures: its panel, not a suggestion, then
    // answers the accept key.
    bool isCapturing() const { return emoji_.isCapturing() || macro_.isCapturing(); }
    // The accept tap's question about one key-down.
    InputMonitorAcceptTapDecision decideAcceptTapKey(const InputMonitorKeyEvent& event);

private:
    void refreshAcceptKeyNeed();

    EmojiPickerController& emoji_;
    MacroController& macro_;
    InlineCommandInputIntercepting& inputMonitor_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
