#pragma once

// The typing history's side of focus tracking: one recording follows the
// whole text of the field being typed in, and recently left fields are
// remembered so that coming back continues their record. The recording
// becomes a record, redacted, only when it is synchronised (before a save,
// when it ends, at the final flush). Main thread only; owned by the store.

#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/focus/FocusRecords.h"
#include "Dravel/history/TypingHistoryRecord.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravel {

class TypingHistoryRecorder {
public:
    struct ActiveRecording {
        std::string fieldKey;
        platform::Uuid recordID;
        std::string bundleIdentifier;
        std::optional<std::string> domain;
        platform::WallTime createdAt;
        std::string rawText;
        std::int64_t rawTypedLength = 0;
        std::optional<std::string> windowTitle;
    };
    enum class SyncResult { unchanged, changed, appended };

    static constexpr std::size_t kShortestText = 20;
    static constexpr std::size_t kMostRemembered = 64;
    static constexpr std::size_t kLongDocumentUTF16 = 4096;
    static constexpr std::size_t kWholeComparisonCharacters = 96;
    static constexpr std::size_t kSampleCharacters = 48;

    // "<bundle>|<pid>|<element>"
    static std::string fieldKey(const FocusedInputSnapshot& field);

    const std::optional<ActiveRecording>& active() const { return active_; }
    const std::unordered_map<std::string, ActiveRecording>& recent() const { return recent_; }

    // The field repeats the active recording's text: nothing to do.
    bool repeatsActiveText(const FocusedInputSnapshot& field) const;
    // Continues the active recording with the field's text when it is the
    // same field and the text is no new document; false when a new recording
    // is called for (the caller finishes the active one, then `start`s).
    bool continueActive(const FocusedInputSnapshot& field);
    // Resumes the field's remembered recording when its text still begins
    // with it, else starts a new one.
    void start(const FocusedInputSnapshot& field, platform::WallTime now);
    // Brings the active recording's record up to date in `records`.
    SyncResult sync(std::vector<TypingHistoryRecord>& records, const SensitiveTextRedactor& redactor,
                    platform::WallTime now) const;
    // Ends the active recording, remembering it when it is long enough.
    void retireActive();
    // Drops the active recording without remembering it.
    void dropActive() { active_.reset(); }
    // Forgets the application's remembered recordings; returns the record id
    // of the active recording when it belongs to the application (dropped).
    std::optional<platform::Uuid> forgetApplication(const std::string& bundleIdentifier);
    void clear();

    static bool isLikelyEdit(std::string_view from, std::string_view to);
    static bool containsSampledText(std::string_view old, std::string_view text);

private:
    bool shouldSplit(const ActiveRecording& recording, std::string_view newText, const FocusedInputSnapshot& field) const;

    std::optional<ActiveRecording> active_;
    std::unordered_map<std::string, ActiveRecording> recent_;
};

}  // namespace dravel
