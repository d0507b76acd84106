#pragma once

// The one owner of the user's typing history while the program runs: the
// three switches, the records, the search structures built from them, the
// recording of the focused field and the state the settings section shows.
// It loads the sealed vault once, saves changes once they have rested for the
// save delay, writes what is unsaved at termination, deletes everything on
// request and imports another application's export. Main thread only;
// background work runs on copies and comes back through the run loop, where
// results of an older persistence or rebuild generation are dropped.

#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/focus/FocusRecords.h"
#include "Dravel/history/HistoryInterfaces.h"
#include "Dravel/history/TypingHistoryExampleSelector.h"
#include "Dravel/history/TypingHistoryIndex.h"
#include "Dravel/history/TypingHistoryPhrasePredictor.h"
#include "Dravel/history/TypingHistoryRecorder.h"
#include "Dravel/history/TypingHistoryVault.h"
#include "Dravel/history/TypingHistoryWriter.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace dravel {

class TypingHistoryStore final : public SuggestionHistoryProviding {
public:
    struct Status {
        enum class Kind { unavailable, loading, ready };
        Kind kind = Kind::loading;
        std::string message;  // for unavailable
        static Status unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
        static Status loading() { return {Kind::loading, {}}; }
        static Status ready() { return {Kind::ready, {}}; }
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct ImportState {
        enum class Kind { idle, importing, finished };
        Kind kind = Kind::idle;
        std::string message;  // for finished
        static ImportState idle() { return {Kind::idle, {}}; }
        static ImportState importing() { return {Kind::importing, {}}; }
        static ImportState finished(std::string message) { return {Kind::finished, std::move(message)}; }
        friend bool operator==(const ImportState&, const ImportState&) = default;
    };
    struct StatusMessage {
        std::string text;
        bool isError = false;
        friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
    };
    // Whether typing in a snapshot's field may be recorded (the application's
    // own rules: suggestions on, not paused, app and site allowed, ...).
    using RecordingPredicate = std::function<bool(const FocusSnapshot&)>;

    static constexpr std::size_t kMostRecords = 20000;
    static constexpr std::string_view kUsingHistoryKey = "dravelTypingHistoryEnabled";
    static constexpr std::string_view kRecordingKey = "dravelTypingHistoryRecordingEnabled";
    static constexpr std::string_view kExcludedAppsKey = "dravelTypingHistoryExcludedApps";
    static constexpr std::string_view kUnavailableMessage =
        "Typing history couldn't be opened, so it's paused to avoid overwriting it.";
    static constexpr std::string_view kNoKeyringMessage =
        "Typing history is off: no keyring is available to keep its encryption key.";
    // A save that failed, until one succeeds; recording goes on and every
    // later change tries again.
    static constexpr std::string_view kKeyringNotSavedMessage =
        "Typing history isn't being saved: the keyring didn't hand over its encryption key (it may be locked with "
        "no way to ask you to unlock it). Saving is tried again after your next change.";
    static constexpr std::string_view kNotSavedMessage =
        "Typing history couldn't be saved. Saving is tried again after your next change.";
    // The longest the final flush holds the main thread: a keyring that
    // never answers costs what was typed since the last save, not the quit.
    static constexpr std::chrono::milliseconds kFlushLimit{1000};

    // `background` runs loads, saves and rebuilds; `importReading` reads an
    // import the user waits for, ahead of that work (`background` when
    // none). Results return through `runLoop`. All outlive the store.
    // `redactor` cleans every text before it is kept (one of the store's own
    // when none).
    TypingHistoryStore(TypingHistoryVault vault, platform::UserDefaults& userDefaults, platform::RunLoop& runLoop,
                       platform::Executor& background, bool loadsArchive, platform::Duration saveDelay,
                       platform::Logger logger = platform::Logger("com.dravel.app"),
                       std::shared_ptr<const SensitiveTextRedactor> redactor = nullptr,
                       platform::Executor* importReading = nullptr);
    ~TypingHistoryStore() override;
    TypingHistoryStore(const TypingHistoryStore&) = delete;
    TypingHistoryStore& operator=(const TypingHistoryStore&) = delete;

    void setRecordingPredicate(RecordingPredicate predicate) { shouldRecordTyping_ = std::move(predicate); }

    // Published state, read and observed; only the store writes it.
    platform::Published<TypingHistoryPreferences>& preferences() { return preferences_; }
    platform::Published<std::int64_t>& recordCount() { return recordCount_; }
    platform::Published<Status>& status() { return status_; }
    platform::Published<ImportState>& importState() { return importState_; }
    platform::Published<std::optional<std::string>>& deletionError() { return deletionError_; }
    // Why the last save failed, until one succeeds.
    platform::Published<std::optional<std::string>>& saveError() { return saveError_; }

    // Writes unsaved changes now (termination), waiting kFlushLimit at most:
    // a write still held up by the keyring then goes on without the main
    // thread, and the log says so.
    void flush();

    void setUsingHistory(bool value);
    void setRecording(bool value);
    void setExcluded(const std::string& bundleIdentifier, bool excluded);
    bool canImport() const;
    bool canDeleteAll() const;
    std::optional<StatusMessage> statusMessage() const;
    // Reads and imports the file in the background; the outcome goes to
    // `importState`.
    void importCotypistExport(const std::filesystem::path& file);
    // Removes every record, the file and its key; a failure goes to
    // `deletionError`.
    void deleteAll();

    // Records what the user types, from the focus tracker's snapshots.
    void handleFocusSnapshot(const FocusSnapshot& snapshot);

    std::vector<std::string> historyExamples(const FocusedInputContext& context,
                                             SuggestionEngineKind allowHistory) override;
    std::optional<std::string> phraseContinuation(const SuggestionRequest& request,
                                                  SuggestionEngineKind allowHistory) override;

    // Inspection.
    const std::vector<TypingHistoryRecord>& records() const { return records_; }
    bool hasSearchStructures() const { return search_ != nullptr; }
    bool hasUnsavedChanges() const { return savedChangeCount_ < changeCount_; }
    const TypingHistoryRecorder& recorder() const { return recorder_; }
    const TypingHistoryExampleSelector& exampleSelector() const { return examples_; }

private:
    struct SearchStructures {
        TypingHistoryIndex index;
        TypingHistoryPhrasePredictor phrases;
    };

    void loadArchive();
    void noteSave(const std::expected<void, TypingHistoryVaultError>& written);
    void reportUnavailable(const TypingHistoryVaultError& error);
    void checkDeferredKey();
    void scheduleSave();
    void rebuildSearchStructures();
    // Beyond kMostRecords the least recently updated records go, imported
    // ones before any the user typed, and typed ones only when
    // `mayDropTyped`. Returns the identifiers it removed.
    std::vector<platform::Uuid> enforceRecordLimit(bool mayDropTyped);
    bool syncActiveRecord();
    void finishActiveRecording();
    void noteRecordsChanged();
    void clearHistoryState();
    bool isRecordableApplication(const std::string& bundleIdentifier) const;
    void finishImport(std::expected<std::vector<TypingHistoryRecord>, std::string> result, std::int64_t generation);

    platform::Published<TypingHistoryPreferences> preferences_;
    platform::Published<std::int64_t> recordCount_{0};
    platform::Published<Status> status_{Status::loading()};
    platform::Published<ImportState> importState_{ImportState::idle()};
    platform::Published<std::optional<std::string>> deletionError_;
    platform::Published<std::optional<std::string>> saveError_;

    TypingHistoryVault vault_;
    // History was off at launch with no archive, so the keyring was not
    // asked whether it can keep the key: asked once history is turned on, or
    // before an import.
    bool keyCheckDeferred_ = false;
    std::shared_ptr<TypingHistoryWriter> writer_;
    std::int64_t persistenceGeneration_ = 0;
    std::int64_t saveSequence_ = 0;
    std::int64_t changeCount_ = 0;
    std::int64_t savedChangeCount_ = 0;
    platform::UserDefaults& userDefaults_;
    platform::RunLoop& runLoop_;
    platform::Executor& background_;
    platform::Executor& importReading_;
    platform::Duration saveDelay_;
    platform::Logger logger_;
    std::vector<TypingHistoryRecord> records_;
    std::shared_ptr<const SearchStructures> search_;
    std::int64_t rebuildGeneration_ = 0;
    platform::TimerHandle saveTask_;
    TypingHistoryRecorder recorder_;
    TypingHistoryExampleSelector examples_;
    std::shared_ptr<const SensitiveTextRedactor> redactor_ = std::make_shared<SensitiveTextRedactor>();
    RecordingPredicate shouldRecordTyping_;
    // Last: ends before the members that posted work and timers touch.
    platform::Lifetime lifetime_;
};

}  // namespace dravel
