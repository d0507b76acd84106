#pragma once

#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/input/InputMonitor.h"
#include "Dravel/input/SuggestionInserter.h"
#include "Dravel/writing/capture/EmojiCaptureSession.h"
#include "Dravel/writing/capture/EmojiPickerPanelPresenting.h"
#include "Dravel/writing/capture/EmojiTriggerStateMachine.h"
#include "Dravel/writing/capture/InlineCaptureIdleTimer.h"
#include "Dravel/writing/capture/InlineCaptureKey.h"
#include "Dravel/writing/emoji/EmojiMatcher.h"
#include "Dravel/writing/emoji/EmojiUsageSnapshot.h"
#include "Dravel/writing/emoji/EmojiVariants.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// The emoji picker: ":" and a name typed in any field shows a ribbon of
// matching emoji at the caret; arrows move the selection; the accept-word
// key, a click on a cell or a closing ":" replaces the typed colon and query
// with the chosen emoji. Escape, a character that cannot belong to a name,
// other keys, a change of focus, a click elsewhere or 8 idle seconds end the
// capture and leave the text alone. The inline command coordinator hands it
// every observed key and asks it, through `pendingDecision`, whether the
// accept tap swallows the key. Main thread only.
class EmojiPickerController {
public:
    static constexpr std::int64_t matchLimit = 24;

    struct Dependencies {
        // Builds the matcher over the catalogue; called once, at the first
        // search.
        std::function<std::shared_ptr<const EmojiMatcher>()> matcherProvider;
        EmojiPickerPanelPresenting& panel;
        SuggestionFocusProviding& focusModel;
        InlineCommandInputIntercepting& inputMonitor;
        InlineCommandTextInserting& inserter;
        platform::RunLoop& runLoop;
        std::function<bool()> isEnabled;                         // isEmojiPickerEnabled
        std::function<EmojiVariantPreferences()> emojiPreferences;  // skin tone and gender
        std::function<EmojiUsageSnapshot()> emojiUsage;
        std::function<void(const std::string&)> recordEmojiUsage;  // an alias
        platform::Logger logger;                                   // "com.dravel.suggestion"
        // Whether the typed query (and the emoji chosen for it) may be
        // written to the owner-only debug log files (debug mode); otherwise
        // no log record carries them.
        std::function<bool()> mayLogTypedText;
    };

    explicit EmojiPickerController(Dependencies dependencies);
    ~EmojiPickerController();
    EmojiPickerController(const EmojiPickerController&) = delete;
    EmojiPickerController& operator=(const EmojiPickerController&) = delete;

    std::function<void()> onCaptureStateChanged;

    void start();
    void stop();
    // Answers whether the emoji picker claimed the key: a capture was open
    // before it or is open after it.
    bool handle(const CapturedInputEvent& event);
    void handleFocusSnapshot(const FocusSnapshot& snapshot);
    void beginCapture();
    void commitSelectedMatch();
    // The ranked list for a query, with the user's gender and skin-tone
    // preferences applied.
    std::vector<EmojiMatch> matches(const std::string& query);
    // The match a closing colon inserts: the first whose aliases hold the
    // query, else the first.
    std::optional<EmojiMatch> closingColonMatch(const std::string& query);

    bool isCapturing() const { return machine_.state.isCapturing(); }
    const EmojiTriggerStateMachine& machine() const { return machine_; }
    const std::optional<EmojiCaptureSession>& capture() const { return capture_; }
    const std::optional<InlineCaptureKeyDecision>& pendingDecision() const { return pendingDecision_; }
    void clearPendingDecision() { pendingDecision_.reset(); }
    platform::SubscriptionSet& cancellables() { return cancellables_; }

private:
    void perform(const EmojiTriggerAction& action);
    void updateQuery(const std::string& query);
    void moveSelection(EmojiSelectionMove move);
    void commitClosingColon();
    void recordUse(const EmojiMatch& match);
    // One main-queue turn later: replaces `typed` (the colon and query as
    // the state machine saw them) before the caret of the capture's field
    // with `glyph`, when a fresh snapshot of that field still ends with it.
    void scheduleReplacement(std::string glyph, std::string typed, std::uint64_t focusChangeSequence);
    void replaceEmojiQuery(const std::string& glyph, const std::string& typed, std::uint64_t focusChangeSequence);
    void restartIdleTimer();
    void logTyped(const std::string& message, const std::string& typedPart) const;

    Dependencies d_;
    EmojiTriggerStateMachine machine_;
    std::shared_ptr<const EmojiMatcher> cachedMatcher_;
    std::optional<EmojiCaptureSession> capture_;
    std::optional<InlineCaptureKeyDecision> pendingDecision_;
    InlineCaptureIdleTimer idleTimer_;
    platform::SubscriptionSet cancellables_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
