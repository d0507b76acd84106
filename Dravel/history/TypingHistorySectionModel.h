#pragma once

// What the typing-history section of the settings window shows and does,
// derived from the store on every read: the switches, the excluded
// applications, the status line with its message, which buttons are
// enabled, and the delete confirmation. The view built on it later keeps no
// state of the history itself. Main thread only.

#include "Dravel/history/TypingHistoryStore.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

class TypingHistorySectionModel {
public:
    static constexpr std::string_view kTitle = "Typing History";
    static constexpr std::string_view kUseTitle = "Use My Typing History";
    static constexpr std::string_view kUseDescription =
        "Finishes phrases you often type and shows the model examples of how you write. Only Apple Intelligence "
        "and the local model use it; it is never sent to an endpoint.";
    static constexpr std::string_view kUseSymbol = "clock.arrow.circlepath";
    static constexpr std::string_view kRecordTitle = "Record What I Type";
    static constexpr std::string_view kRecordDescription =
        "Saves the text of fields where Dravel is active, encrypted on this Mac. Password fields, terminals, and "
        "disabled apps are never recorded.";
    static constexpr std::string_view kRecordSymbol = "record.circle";
    static constexpr std::string_view kConfirmTitle = "Delete all typing history?";
    static constexpr std::string_view kConfirmMessage =
        "This removes every recorded and imported entry and its encryption key. It can't be undone.";

    // The store outlives the model.
    explicit TypingHistorySectionModel(TypingHistoryStore& store) : store_(store) {}

    bool isUsingHistory() const { return store_.preferences()->isUsingHistory; }
    void setUsingHistory(bool value) { store_.setUsingHistory(value); }
    bool isRecording() const { return store_.preferences()->isRecording; }
    void setRecording(bool value) { store_.setRecording(value); }
    bool isRecordingToggleEnabled() const { return store_.status()->kind == TypingHistoryStore::Status::Kind::ready; }

    const std::vector<std::string>& excludedBundleIdentifiers() const {
        return store_.preferences()->excludedBundleIdentifiers;
    }
    void exclude(const std::string& bundleIdentifier) { store_.setExcluded(bundleIdentifier, true); }
    void removeExclusion(const std::string& bundleIdentifier) { store_.setExcluded(bundleIdentifier, false); }
    // "Not recorded: <name>", the name being the application's (the file
    // name of its bundle without the ".app" extension), else its bundle
    // identifier.
    static std::string excludedRowLabel(const std::optional<std::string>& applicationName,
                                        const std::string& bundleIdentifier);

    // "Opening typing history…", "Stored history can't be read", "1 entry
    // stored" or "<n> entries stored".
    std::string statusLine() const;
    std::optional<TypingHistoryStore::StatusMessage> statusMessage() const { return store_.statusMessage(); }

    bool isImportEnabled() const { return store_.canImport(); }
    void importExport(const std::filesystem::path& file) { store_.importCotypistExport(file); }

    bool isDeleteAllEnabled() const { return store_.canDeleteAll(); }
    bool isConfirmingDeleteAll() const { return isConfirmingDeleteAll_; }
    void requestDeleteAll() { isConfirmingDeleteAll_ = true; }
    // "Delete Typing History" with no entries, else "Delete All <n> Entries".
    std::string deleteActionLabel() const;
    void confirmDeleteAll();
    void cancelDeleteAll() { isConfirmingDeleteAll_ = false; }

private:
    TypingHistoryStore& store_;
    bool isConfirmingDeleteAll_ = false;
};

}  // namespace dravel
