#pragma once

#include "Dravel/input/InputSuppressionController.h"
#include "Platform/accessibility/Accessibility.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/events/Events.h"
#include "Platform/log/Logger.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/workspace/Workspace.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// The writing aids' view of the inserter.
class InlineCommandTextInserting {
public:
    virtual ~InlineCommandTextInserting() = default;
    // Deletes the characters that make up `deletingUTF16Count` UTF-16 units
    // before the caret, then types the text. `replacedText`, when given, is
    // the text those units hold (it decides how many Delete presses the
    // host needs: one per character as the host counts them).
    virtual bool replace(long deletingUTF16Count, std::string_view text,
                         std::optional<std::string_view> replacedText = std::nullopt) = 0;
};

// The suggestion coordinator's view of the inserter.
class SuggestionInserting : public InlineCommandTextInserting {
public:
    virtual const std::optional<std::string>& lastErrorMessage() const = 0;
    virtual bool insert(std::string_view text) = 0;
};

// Whether the paste switch sends this text by the pasteboard: a line break,
// or more than 79 characters.
bool shouldPasteText(std::string_view text, bool pasteInsertionEnabled);

// Puts accepted text into the focused application: one synthetic key event
// carrying the text, a paste with the user's pasteboard restored 0.3 s
// later, or Delete presses followed by the text. Every posted event carries
// the synthetic-event marker and is announced beforehand. Main thread only.
class SuggestionInserter final : public SuggestionInserting {
public:
    static constexpr platform::Duration restoreDelay = std::chrono::milliseconds(300);
    static constexpr std::string_view pasteInsertionEnabledKey = "dravelPasteInsertionEnabled";

    // `logger` is the "com.dravel.suggestion" logger.
    SuggestionInserter(platform::EventSystem& events, platform::Pasteboard& pasteboard,
                       platform::Accessibility& accessibility, platform::Workspace& workspace,
                       const platform::UserDefaults& defaults, platform::RunLoop& runLoop,
                       InputSuppressionController& suppressionController, platform::Logger logger);
    ~SuggestionInserter() override;

    std::function<bool()> isComposingIMEActiveProvider = [] { return false; };

    const std::optional<std::string>& lastErrorMessage() const override { return lastErrorMessage_; }
    bool insert(std::string_view text) override;
    bool replace(long deletingUTF16Count, std::string_view text,
                 std::optional<std::string_view> replacedText = std::nullopt) override;
    bool insertViaPaste(std::string_view text);
    bool pressPasteMenuItem();

    bool hasPendingPasteboardRestore() const { return pendingRestore_.isActive(); }
    // Carriage returns removed (CR LF becomes LF).
    static std::string normalize(std::string_view text);

private:
    // The inserted text as the debug log's records carry it.
    platform::LogMetadata insertedText(const std::string& text) const;
    using Snapshot = std::vector<platform::PasteboardItem>;
    std::vector<platform::PasteboardItem> snapshotPasteboard() const;
    void restorePasteboard(const Snapshot& snapshot);
    void undoPaste();
    std::size_t deletePressCount(long deletingUTF16Count, std::optional<std::string_view> replacedText);

    platform::EventSystem& events_;
    platform::Pasteboard& pasteboard_;
    platform::Accessibility& accessibility_;
    platform::Workspace& workspace_;
    const platform::UserDefaults& defaults_;
    platform::RunLoop& runLoop_;
    InputSuppressionController& suppression_;
    platform::Logger logger_;
    std::optional<std::string> lastErrorMessage_;
    platform::TimerHandle pendingRestore_;
    std::optional<Snapshot> savedClipboardForRestore_;
    std::int64_t changeCountAfterOurWrite_ = -1;
    std::map<std::int32_t, platform::AXElement> cachedPasteMenuItems_;
    platform::Lifetime lifetime_;  // last: ends before the state its timer touches
};

}  // namespace dravel
