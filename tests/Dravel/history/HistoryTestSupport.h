#pragma once

// Shared pieces of the typing-history tests: a real temporary folder, records
// and focus snapshots, and a store on the manual clock whose background work
// runs inline.

#include "Dravel/history/KeychainTypingHistoryKeyStore.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/history/TypingHistoryVault.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/foundation/Folders.h"
#include "Platform/keychain/InMemoryKeychain.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace dravel::testing {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dravel-history-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The bytes of a file as they are on disk, "<missing>" when there is none.
inline std::string fileBytes(const std::filesystem::path& path) {
    auto bytes = platform::readFile(path);
    return bytes ? *bytes : std::string("<missing>");
}

inline platform::WallTime historyTime(std::int64_t seconds) {
    return platform::WallTime(std::chrono::seconds(1'700'000'000 + seconds));
}

inline TypingHistoryRecord makeRecord(std::string text, std::string bundle = "org.sample.notes",
                                      std::optional<std::int64_t> typedLength = std::nullopt,
                                      std::int64_t updatedSeconds = 0, std::optional<std::string> domain = {}) {
    TypingHistoryRecord record;
    record.id = platform::Uuid::random();
    record.bundleIdentifier = std::move(bundle);
    record.domain = std::move(domain);
    record.createdAt = historyTime(updatedSeconds);
    record.updatedAt = historyTime(updatedSeconds);
    record.text = std::move(text);
    record.typedLength = typedLength;
    return record;
}

inline FocusSnapshot makeSnapshot(std::string preceding, std::string trailing = "",
                                  std::string bundle = "org.sample.notes", std::string element = "field-1",
                                  std::int32_t pid = 41) {
    FocusedInputSnapshot field;
    field.bundleIdentifier = bundle;
    field.processIdentifier = pid;
    field.elementIdentifier = std::move(element);
    field.precedingText = std::move(preceding);
    field.trailingText = std::move(trailing);
    FocusSnapshot snapshot;
    snapshot.bundleIdentifier = std::move(bundle);
    snapshot.capability = FocusCapability::supported();
    snapshot.context = std::move(field);
    return snapshot;
}

struct CapturingLog {
    std::shared_ptr<platform::CapturingLogHandler> handler = std::make_shared<platform::CapturingLogHandler>();
    platform::Logger logger{"com.dravel.app", handler};
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& record : handler->records()) out.push_back(record.message);
        return out;
    }
};

// A vault in a real temporary folder with an in-memory keychain, and a store
// whose background work runs inline on the manual clock's run loop.
struct HistoryFixture {
    static constexpr std::string_view kService = "com.dravel.app.typing-history";

    TemporaryFolder folder;
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 1};
    platform::InlineExecutor inlineExecutor;
    platform::InMemoryKeychain keychain;
    platform::InMemoryDefaults defaults;
    CapturingLog log;

    std::filesystem::path vaultPath() const { return folder.path() / "Dravel" / "TypingHistory.sealed"; }
    TypingHistoryVault vault() {
        return TypingHistoryVault(vaultPath(),
                                  std::make_shared<KeychainTypingHistoryKeyStore>(keychain, std::string(kService)));
    }
    std::unique_ptr<TypingHistoryStore> makeStore(bool loadsArchive = true,
                                                  platform::Duration delay = std::chrono::seconds(5)) {
        auto store = std::make_unique<TypingHistoryStore>(vault(), defaults, runLoop, inlineExecutor, loadsArchive,
                                                          delay, log.logger);
        runLoop.drain();
        return store;
    }
    // A store with both switches on and its archive loaded.
    std::unique_ptr<TypingHistoryStore> makeRecordingStore() {
        defaults.setBool(TypingHistoryStore::kUsingHistoryKey, true);
        defaults.setBool(TypingHistoryStore::kRecordingKey, true);
        return makeStore();
    }
    void settle() {
        runLoop.drain();
    }
};

}  // namespace dravel::testing
