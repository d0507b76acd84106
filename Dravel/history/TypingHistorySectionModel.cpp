#include "Dravel/history/TypingHistorySectionModel.h"

namespace dravel {

std::string TypingHistorySectionModel::excludedRowLabel(const std::optional<std::string>& applicationName,
                                                        const std::string& bundleIdentifier) {
    if (!applicationName) return "Not recorded: " + bundleIdentifier;
    // The bundle's extension only: ".app" inside a name is part of it.
    std::string name = *applicationName;
    if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
    return "Not recorded: " + name;
}

std::string TypingHistorySectionModel::statusLine() const {
    switch (store_.status()->kind) {
        case TypingHistoryStore::Status::Kind::loading:
            return "Opening typing history…";
        case TypingHistoryStore::Status::Kind::unavailable:
            return "Stored history can't be read";
        case TypingHistoryStore::Status::Kind::ready:
            break;
    }
    const std::int64_t count = *store_.recordCount();
    return count == 1 ? std::string("1 entry stored") : std::to_string(count) + " entries stored";
}

std::string TypingHistorySectionModel::deleteActionLabel() const {
    const std::int64_t count = *store_.recordCount();
    if (count <= 0) return "Delete Typing History";
    return "Delete All " + std::to_string(count) + " Entries";
}

void TypingHistorySectionModel::confirmDeleteAll() {
    isConfirmingDeleteAll_ = false;
    store_.deleteAll();
}

}  // namespace dravel
