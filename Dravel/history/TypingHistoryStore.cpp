#include "Dravel/history/TypingHistoryStore.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/history/CotypistExportImporter.h"
#include "Dravel/prompt/SuggestionRequest.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

namespace dravel {

namespace {

TypingHistoryPreferences readPreferences(const platform::UserDefaults& defaults) {
    TypingHistoryPreferences preferences = TypingHistoryPreferences::defaults();
    if (auto value = defaults.object(TypingHistoryStore::kUsingHistoryKey); value && value->is_boolean())
        preferences.isUsingHistory = value->get<bool>();
    if (auto value = defaults.object(TypingHistoryStore::kRecordingKey); value && value->is_boolean())
        preferences.isRecording = value->get<bool>();
    if (auto list = defaults.stringArray(TypingHistoryStore::kExcludedAppsKey))
        preferences.excludedBundleIdentifiers = std::move(*list);
    return preferences;
}

constexpr std::string_view kImportCancelledMessage = "Import cancelled because typing history was deleted.";

bool isHistoryLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isHistoryBlank(char32_t scalar) { return platform::text::isWhiteSpaceScalar(scalar) && !isHistoryLineBreak(scalar); }

// What an import says it did: the entries it added, those already there, and
// at the record limit those left out and those of earlier imports that made
// way.
std::string importMessage(std::size_t imported, std::size_t skipped, std::size_t leftOut, std::size_t displaced,
                          bool keptTyped) {
    std::string message = "Imported " + std::to_string(imported) + " entries";
    message += skipped > 0 ? " (" + std::to_string(skipped) + " were already in your history)." : std::string(".");
    if (leftOut > 0) {
        message += " " + std::to_string(leftOut) + " more were left out: typing history keeps at most " +
                   std::to_string(TypingHistoryStore::kMostRecords) + " entries";
        message += keptTyped ? ", and it never drops what you typed yourself to make room." : std::string(".");
    }
    if (displaced > 0) message += " " + std::to_string(displaced) + " entries of an earlier import made room.";
    return message;
}

}  // namespace

TypingHistoryStore::TypingHistoryStore(TypingHistoryVault vault, platform::UserDefaults& userDefaults,
                                       platform::RunLoop& runLoop, platform::Executor& background, bool loadsArchive,
                                       platform::Duration saveDelay, platform::Logger logger,
                                       std::shared_ptr<const SensitiveTextRedactor> redactor,
                                       platform::Executor* importReading)
    : vault_(vault),
      writer_(std::make_shared<TypingHistoryWriter>(std::move(vault))),
      userDefaults_(userDefaults),
      runLoop_(runLoop),
      background_(background),
      importReading_(importReading ? *importReading : background),
      saveDelay_(saveDelay),
      logger_(std::move(logger)) {
    if (redactor) redactor_ = std::move(redactor);
    preferences_.set(readPreferences(userDefaults_));
    if (loadsArchive) {
        loadArchive();
    } else {
        status_.set(Status::ready());
    }
}

TypingHistoryStore::~TypingHistoryStore() { lifetime_.invalidate(); }

void TypingHistoryStore::loadArchive() {
    const std::int64_t generation = persistenceGeneration_;
    const platform::LifetimeHandle alive = lifetime_;
    // With history off and no archive there is nothing to read: the key in
    // the keychain is not asked for until history is turned on.
    const bool historyOff = !preferences_->isRecording && !preferences_->isUsingHistory;
    background_.execute([this, alive, generation, historyOff, vault = vault_, &runLoop = runLoop_] {
        std::error_code error;
        const bool deferKeyCheck = historyOff && !std::filesystem::exists(vault.fileURL(), error) && !error;
        auto loaded = deferKeyCheck ? decltype(vault.load())(std::vector<TypingHistoryRecord>{}) : vault.load();
        runLoop.post(alive, [this, generation, deferKeyCheck, loaded = std::move(loaded)]() mutable {
            // Whatever the outcome, a load that began before a deletion is
            // out of date: the deletion decided the state since.
            if (persistenceGeneration_ != generation) return;
            if (!loaded) {
                reportUnavailable(loaded.error());
                return;
            }
            keyCheckDeferred_ = deferKeyCheck;
            records_ = std::move(*loaded);
            recordCount_.set(static_cast<std::int64_t>(records_.size()));
            savedChangeCount_ = changeCount_;
            status_.set(Status::ready());
            rebuildSearchStructures();
        });
    });
}

void TypingHistoryStore::reportUnavailable(const TypingHistoryVaultError& error) {
    status_.set(Status::unavailable(
        std::string(error.isKeychainUnavailable() ? kNoKeyringMessage : kUnavailableMessage)));
    logger_.error("Typing history archive could not be loaded: " + error.description());
}

void TypingHistoryStore::checkDeferredKey() {
    if (!keyCheckDeferred_) return;
    keyCheckDeferred_ = false;
    const std::int64_t generation = persistenceGeneration_;
    const platform::LifetimeHandle alive = lifetime_;
    background_.execute([this, alive, generation, vault = vault_, &runLoop = runLoop_] {
        auto key = vault.keyStore().loadKey();
        if (key) return;
        runLoop.post(alive, [this, generation, error = key.error()] {
            if (persistenceGeneration_ == generation) reportUnavailable(error);
        });
    });
}

void TypingHistoryStore::scheduleSave() {
    if (status_->kind != Status::Kind::ready) return;
    const platform::LifetimeHandle alive = lifetime_;
    saveTask_ = runLoop_.postAfter(saveDelay_, alive, [this, alive] {
        syncActiveRecord();
        const std::int64_t target = changeCount_;
        if (savedChangeCount_ >= target) return;
        const std::int64_t sequence = ++saveSequence_;
        background_.execute([this, alive, target, sequence, generation = persistenceGeneration_, records = records_,
                             writer = writer_, &runLoop = runLoop_] {
            auto written = writer->write(records, generation, sequence);
            runLoop.post(alive, [this, target, written = std::move(written)] {
                if (written) savedChangeCount_ = std::max(savedChangeCount_, target);
                noteSave(written);
            });
        });
    });
}

void TypingHistoryStore::flush() {
    if (status_->kind != Status::Kind::ready) return;
    saveTask_.cancel();
    syncActiveRecord();
    const std::int64_t target = changeCount_;
    if (savedChangeCount_ >= target) return;
    const std::int64_t sequence = ++saveSequence_;
    // The write runs on a thread of its own, which a keyring that never
    // answers may hold past the wait; it owns all it touches.
    struct Flush {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<std::expected<void, TypingHistoryVaultError>> written;
    };
    auto flush = std::make_shared<Flush>();
    std::thread([flush, writer = writer_, records = records_, generation = persistenceGeneration_, sequence] {
        auto written = writer->write(records, generation, sequence);
        std::lock_guard lock(flush->mutex);
        flush->written = std::move(written);
        flush->finished.notify_all();
    }).detach();
    std::unique_lock lock(flush->mutex);
    if (!flush->finished.wait_for(lock, kFlushLimit, [&] { return flush->written.has_value(); })) {
        logger_.error("Typing history could not be saved in time: the keyring did not answer within " +
                      std::to_string(kFlushLimit.count()) + " ms");
        return;
    }
    if (*flush->written) savedChangeCount_ = std::max(savedChangeCount_, target);
    noteSave(*flush->written);
}

void TypingHistoryStore::noteSave(const std::expected<void, TypingHistoryVaultError>& written) {
    if (written) {
        if (saveError_->has_value()) saveError_.set(std::nullopt);
        return;
    }
    logger_.error("Typing history could not be saved: " + written.error().description());
    const bool keyring = written.error().kind == TypingHistoryVaultError::Kind::keychain;
    saveError_.set(std::string(keyring ? kKeyringNotSavedMessage : kNotSavedMessage));
}

void TypingHistoryStore::clearHistoryState() {
    recorder_.clear();
    records_.clear();
    recordCount_.set(0);
    savedChangeCount_ = changeCount_;
    search_.reset();
    examples_.clear();
    ++rebuildGeneration_;
    if (importState_->kind == ImportState::Kind::finished) importState_.set(ImportState::idle());
}

void TypingHistoryStore::deleteAll() {
    saveTask_.cancel();
    ++persistenceGeneration_;
    auto deleted = writer_->deleteAll(persistenceGeneration_);
    if (!deleted) {
        const TypingHistoryVaultError& error = deleted.error();
        deletionError_.set("Typing history couldn't be deleted: " + error.description());
        logger_.error("Typing history could not be deleted: " + error.description());
        if (error.kind == TypingHistoryVaultError::Kind::keychain) {
            // The file is already gone and only the key remains: the records
            // the user deleted are not kept, so no save can bring them back.
            clearHistoryState();
            return;
        }
        // The file is still there: the next save writes the whole archive.
        ++changeCount_;
        return;
    }
    clearHistoryState();
    deletionError_.set(std::nullopt);
    status_.set(Status::ready());
}

void TypingHistoryStore::rebuildSearchStructures() {
    const std::int64_t generation = ++rebuildGeneration_;
    std::vector<TypingHistoryRecord> source;
    source.reserve(records_.size());
    const auto activeID = recorder_.active() ? std::optional(recorder_.active()->recordID) : std::nullopt;
    for (const TypingHistoryRecord& record : records_)
        if (!activeID || record.id != *activeID) source.push_back(record);
    const platform::LifetimeHandle alive = lifetime_;
    background_.execute([this, alive, generation, source = std::move(source), &runLoop = runLoop_] {
        auto built = std::make_shared<const SearchStructures>(
            SearchStructures{TypingHistoryIndex(source), TypingHistoryPhrasePredictor(source)});
        runLoop.post(alive, [this, generation, built = std::move(built)] {
            if (rebuildGeneration_ != generation) return;
            search_ = built;
            examples_.clear();
        });
    });
}

std::vector<platform::Uuid> TypingHistoryStore::enforceRecordLimit(bool mayDropTyped) {
    std::vector<platform::Uuid> removed;
    if (records_.size() <= kMostRecords) return removed;
    std::stable_sort(records_.begin(), records_.end(), [](const TypingHistoryRecord& a, const TypingHistoryRecord& b) {
        return a.updatedAt < b.updatedAt;
    });
    // Imported records make room first: an import dated in the future would
    // otherwise outlast everything the user types after it.
    const std::size_t excess = records_.size() - kMostRecords;
    const auto isImported = [](const TypingHistoryRecord& r) { return r.source == TypingHistoryRecord::Source::imported; };
    std::size_t importedToDrop = std::min(excess, static_cast<std::size_t>(std::ranges::count_if(records_, isImported)));
    std::size_t typedToDrop = mayDropTyped ? excess - importedToDrop : 0;
    std::size_t kept = 0;
    for (TypingHistoryRecord& record : records_) {
        std::size_t& toDrop = isImported(record) ? importedToDrop : typedToDrop;
        if (toDrop > 0) {
            --toDrop;
            removed.push_back(record.id);
            continue;
        }
        if (&records_[kept] != &record) records_[kept] = std::move(record);
        ++kept;
    }
    records_.resize(kept);
    return removed;
}

void TypingHistoryStore::noteRecordsChanged() {
    recordCount_.set(static_cast<std::int64_t>(records_.size()));
    ++changeCount_;
}

bool TypingHistoryStore::syncActiveRecord() {
    const auto result = recorder_.sync(records_, *redactor_, runLoop_.clock().wallNow());
    if (result == TypingHistoryRecorder::SyncResult::unchanged) return false;
    if (result == TypingHistoryRecorder::SyncResult::appended) enforceRecordLimit(true);
    noteRecordsChanged();
    return true;
}

void TypingHistoryStore::finishActiveRecording() {
    if (!recorder_.active()) return;
    const bool changed = syncActiveRecord();
    recorder_.retireActive();
    if (changed) {
        scheduleSave();
        rebuildSearchStructures();
    }
}

bool TypingHistoryStore::isRecordableApplication(const std::string& bundleIdentifier) const {
    if (classify(bundleIdentifier, false) == AppSurfaceClass::terminal) return false;
    if (isLineOrientedTerminal(std::string_view(bundleIdentifier))) return false;
    const auto& excluded = preferences_->excludedBundleIdentifiers;
    return std::find(excluded.begin(), excluded.end(), bundleIdentifier) == excluded.end();
}

void TypingHistoryStore::handleFocusSnapshot(const FocusSnapshot& snapshot) {
    if (status_->kind != Status::Kind::ready || !preferences_->isRecording ||
        snapshot.capability.kind != FocusCapability::Kind::supported || !snapshot.context) {
        finishActiveRecording();
        return;
    }
    const FocusedInputSnapshot& field = *snapshot.context;
    if (field.isSecure || field.isIntegratedTerminal || !isRecordableApplication(field.bundleIdentifier)) {
        finishActiveRecording();
        return;
    }
    if (recorder_.repeatsActiveText(field)) return;
    if (shouldRecordTyping_ && !shouldRecordTyping_(snapshot)) {
        finishActiveRecording();
        return;
    }
    if (recorder_.continueActive(field)) {
        scheduleSave();
        return;
    }
    finishActiveRecording();
    recorder_.start(field, runLoop_.clock().wallNow());
}

void TypingHistoryStore::setUsingHistory(bool value) {
    if (preferences_->isUsingHistory == value) return;
    auto preferences = preferences_.get();
    preferences.isUsingHistory = value;
    userDefaults_.setBool(kUsingHistoryKey, value);
    preferences_.set(std::move(preferences));
    if (value) checkDeferredKey();
    examples_.clear();
}

void TypingHistoryStore::setRecording(bool value) {
    if (preferences_->isRecording == value) return;
    auto preferences = preferences_.get();
    preferences.isRecording = value;
    userDefaults_.setBool(kRecordingKey, value);
    preferences_.set(std::move(preferences));
    if (value) checkDeferredKey();
    if (!value) finishActiveRecording();
}

void TypingHistoryStore::setExcluded(const std::string& bundleIdentifier, bool excluded) {
    std::vector<std::string> list;
    for (const std::string& entry : preferences_->excludedBundleIdentifiers)
        if (entry != bundleIdentifier) list.push_back(entry);
    if (excluded) list.push_back(bundleIdentifier);
    std::sort(list.begin(), list.end());
    if (list == preferences_->excludedBundleIdentifiers) return;
    auto preferences = preferences_.get();
    preferences.excludedBundleIdentifiers = list;
    platform::DefaultsValue stored = platform::DefaultsValue::array();
    for (const std::string& entry : list) stored.push_back(entry);
    userDefaults_.set(kExcludedAppsKey, std::move(stored));
    preferences_.set(std::move(preferences));
    if (!excluded) return;
    const auto dropped = recorder_.forgetApplication(bundleIdentifier);
    if (!dropped) return;
    auto it = std::find_if(records_.begin(), records_.end(), [&](const TypingHistoryRecord& r) { return r.id == *dropped; });
    if (it == records_.end()) return;
    records_.erase(it);
    noteRecordsChanged();
    scheduleSave();
    rebuildSearchStructures();
}

bool TypingHistoryStore::canImport() const {
    return status_->kind == Status::Kind::ready && importState_->kind != ImportState::Kind::importing;
}

bool TypingHistoryStore::canDeleteAll() const {
    if (importState_->kind == ImportState::Kind::importing) return false;
    return status_->kind == Status::Kind::unavailable || *recordCount_ >= 1 || deletionError_->has_value();
}

std::optional<TypingHistoryStore::StatusMessage> TypingHistoryStore::statusMessage() const {
    if (*deletionError_) return StatusMessage{**deletionError_, true};
    if (status_->kind == Status::Kind::unavailable) return StatusMessage{status_->message, true};
    if (*saveError_) return StatusMessage{**saveError_, true};
    if (importState_->kind == ImportState::Kind::importing) return StatusMessage{"Importing…", false};
    if (importState_->kind == ImportState::Kind::finished) return StatusMessage{importState_->message, false};
    return std::nullopt;
}

void TypingHistoryStore::importCotypistExport(const std::filesystem::path& file) {
    if (!canImport()) return;
    importState_.set(ImportState::importing());
    const std::int64_t generation = persistenceGeneration_;
    const platform::LifetimeHandle alive = lifetime_;
    // With history off since launch the keyring was never asked for the key:
    // it is asked first, so that no import is reported that no save could keep.
    const bool checksKey = std::exchange(keyCheckDeferred_, false);
    importReading_.execute([this, alive, generation, file, checksKey, vault = vault_, redactor = redactor_,
                            &runLoop = runLoop_] {
        if (checksKey) {
            if (auto key = vault.keyStore().loadKey(); !key) {
                runLoop.post(alive, [this, generation, error = key.error()] {
                    if (persistenceGeneration_ != generation) {
                        importState_.set(ImportState::finished(std::string(kImportCancelledMessage)));
                        return;
                    }
                    reportUnavailable(error);
                    importState_.set(ImportState::finished(status_->message));
                });
                return;
            }
        }
        std::expected<std::vector<TypingHistoryRecord>, std::string> result;
        // The user's pick may be a link to the export, but only a regular
        // file is read, and no more of it than an export may hold.
        auto bytes = platform::readRegularFile(file, CotypistExportImporter::kMaximumFileBytes,
                                               platform::LinkPolicy::follow);
        if (!bytes && bytes.error().kind == platform::FileError::Kind::tooLarge) {
            result = std::unexpected(CotypistExportImporter::description(CotypistExportImporter::ImportError::tooLarge));
        } else if (!bytes) {
            result = std::unexpected(bytes.error().description());
        } else if (auto records = CotypistExportImporter::records(*bytes, *redactor); !records) {
            result = std::unexpected(CotypistExportImporter::description(records.error()));
        } else {
            result = std::move(*records);
        }
        runLoop.post(alive, [this, generation, result = std::move(result)]() mutable {
            finishImport(std::move(result), generation);
        });
    });
}

void TypingHistoryStore::finishImport(std::expected<std::vector<TypingHistoryRecord>, std::string> result,
                                      std::int64_t generation) {
    if (!result) {
        importState_.set(ImportState::finished(std::move(result.error())));
        return;
    }
    if (persistenceGeneration_ != generation) {
        importState_.set(ImportState::finished(std::string(kImportCancelledMessage)));
        return;
    }
    // Applications that are never recorded are not imported either.
    std::erase_if(*result, [&](const TypingHistoryRecord& r) { return !isRecordableApplication(r.bundleIdentifier); });
    std::unordered_set<std::string_view> present;
    present.reserve(records_.size());
    for (const TypingHistoryRecord& record : records_) present.insert(record.text);
    std::vector<TypingHistoryRecord> added;
    for (TypingHistoryRecord& record : *result)
        if (!present.contains(record.text)) added.push_back(std::move(record));
    const std::size_t skipped = result->size() - added.size();
    if (added.empty()) {
        importState_.set(ImportState::finished(importMessage(0, skipped, 0, 0, false)));
        return;
    }
    // At the record limit the import keeps the user's own records: it fills
    // the room they leave, with its most recently updated entries and those
    // of earlier imports, and says how many did not fit.
    std::unordered_set<platform::Uuid> fresh;
    fresh.reserve(added.size());
    for (TypingHistoryRecord& record : added) {
        fresh.insert(record.id);
        records_.push_back(std::move(record));
    }
    const std::vector<platform::Uuid> removed = enforceRecordLimit(false);
    const auto leftOut = static_cast<std::size_t>(
        std::ranges::count_if(removed, [&](const platform::Uuid& id) { return fresh.contains(id); }));
    const bool keepsTyped = leftOut > 0 && std::ranges::any_of(records_, [](const TypingHistoryRecord& r) {
                                return r.source == TypingHistoryRecord::Source::recorded;
                            });
    importState_.set(ImportState::finished(
        importMessage(fresh.size() - leftOut, skipped, leftOut, removed.size() - leftOut, keepsTyped)));
    noteRecordsChanged();
    scheduleSave();
    rebuildSearchStructures();
}

std::vector<std::string> TypingHistoryStore::historyExamples(const FocusedInputContext& context,
                                                             SuggestionEngineKind allowHistory) {
    if (allowHistory == SuggestionEngineKind::openAICompatible || !preferences_->isUsingHistory || !search_) return {};
    return examples_.examples(search_->index, context);
}

std::optional<std::string> TypingHistoryStore::phraseContinuation(const SuggestionRequest& request,
                                                                  SuggestionEngineKind allowHistory) {
    if (allowHistory == SuggestionEngineKind::openAICompatible || !preferences_->isUsingHistory || !search_)
        return std::nullopt;
    std::string_view line = request.context.trailingText;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t next = at;
        if (isHistoryLineBreak(platform::text::decodeNext(line, next))) {
            line = line.substr(0, at);
            break;
        }
        at = next;
    }
    if (!platform::text::trimming(line, &isHistoryBlank).empty()) return std::nullopt;
    const int maxWords = request.wordRange ? static_cast<int>(request.wordRange->highWords) : 8;
    return search_->phrases.continuation(request.context.precedingText, maxWords, request.isMultiLineEnabled);
}

}  // namespace dravel
