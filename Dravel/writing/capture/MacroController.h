#pragma once

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/writing/capture/InlineCaptureIdleTimer.h"
#include "Dravel/writing/capture/InlineCaptureKey.h"
#include "Dravel/writing/capture/InlinePreviewPresenting.h"
#include "Dravel/writing/capture/MacroCaptureSession.h"
#include "Dravel/writing/capture/MacroTriggerStateMachine.h"
#include "Dravel/writing/macros/MacroEngine.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/MouseEventMonitor.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dravel {

// Inline macros: "/" and a query typed in any field previews the query's
// result beside the caret; the accept-word key (or a click on the preview)
// replaces the typed "/" and query with it. Escape, a character that cannot
// belong to a query, navigation, a change of focus, a moved caret, a mouse
// press in the host or 8 idle seconds end the capture and leave the text
// alone. The inline command coordinator hands it every observed key and asks
// it, through `pendingDecision`, whether the accept tap swallows the key.
// Main thread only.
class MacroController {
public:
    struct Dependencies {
        MacroEngine engine;
        InlinePreviewPresenting& panel;
        SuggestionFocusProviding& focusModel;
        InlineCommandInputIntercepting& inputMonitor;
        InlineCommandTextInserting& inserter;
        platform::RunLoop& runLoop;
        // Mouse presses in other applications end a capture; absent, none are seen.
        platform::ui::MouseEventMonitors* mouseMonitors = nullptr;
        std::function<bool()> isEnabled;                               // isMacroExpansionEnabled
        std::function<std::optional<std::string>()> acceptKeyLabel;  // for the preview's keycap
        platform::Logger logger;                                      // "com.dravel.suggestion"
        // Whether the typed query may be written to the owner-only debug log
        // files (debug mode); otherwise no log record carries it.
        std::function<bool()> mayLogTypedText;
    };

    explicit MacroController(Dependencies dependencies);
    ~MacroController();
    MacroController(const MacroController&) = delete;
    MacroController& operator=(const MacroController&) = delete;

    std::function<void()> onCaptureStateChanged;

    void start();
    // Answers whether the macro feature claimed the key.
    bool handle(const CapturedInputEvent& event);
    void stop();
    void beginCapture();
    void commitIfPossible();
    void handleFocusSnapshot(const FocusSnapshot& snapshot);

    bool isCapturing() const { return machine_.state.isCapturing(); }
    const MacroTriggerStateMachine& machine() const { return machine_; }
    const std::optional<MacroCaptureSession>& capture() const { return capture_; }
    const std::optional<InlineCaptureKeyDecision>& pendingDecision() const { return pendingDecision_; }
    void clearPendingDecision() { pendingDecision_.reset(); }
    platform::SubscriptionSet& cancellables() { return cancellables_; }

private:
    void perform(const MacroTriggerAction& action);
    void updateQuery(const std::string& query);
    void restartIdleTimer();
    void showOrHidePreview();
    bool caretStaysAfterQuery(const FocusedInputSnapshot& input);
    void endCaptureWatch();

    Dependencies d_;
    MacroTriggerStateMachine machine_;
    std::optional<MacroCaptureSession> capture_;
    std::optional<InlineCaptureKeyDecision> pendingDecision_;
    InlineCaptureIdleTimer idleTimer_;
    platform::SubscriptionSet cancellables_;

    // Where the capture's text sits in the host field, to tell a caret that
    // moved from a snapshot that lags behind the typing.
    std::string openingTail_;                   // the end of the text before the caret at the open
    std::deque<std::string> recentQueries_;     // the query's states, newest last
    std::optional<std::string> textBeforeSlash_;  // once a snapshot shows the "/"
    std::optional<platform::ui::MouseEventMonitors::Token> mouseMonitor_;

    platform::Lifetime lifetime_;
};

}  // namespace dravel
