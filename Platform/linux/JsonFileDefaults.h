#pragma once

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/Logger.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dravel::platform {

struct DefaultsFileError {
    enum class Kind {
        unreadable,   // the file exists but could not be read
        corrupt,      // not a JSON object
        moveAside,    // a bad file could not be moved out of the way
        write,        // the file could not be written
        untrustedFolder,  // a folder on the way is open to another user's changes
    };
    Kind kind = Kind::write;
    std::filesystem::path path;
    std::string detail;
    std::string description() const;
};

// User defaults of one domain kept in one JSON file (for example
// <application support>/Preferences/<domain>.json).
//
// The file is read once, at construction, and only when every folder on the
// way to it is closed to other users' changes (checkOwnerOnlyDirectory: one
// that another user owns and others can write to may hold settings planted
// there); otherwise the store starts empty, `loadStatus()` says why, and
// every write is refused the same way (reported as a write error) for as
// long as the folder stays so. It is read only when it is a regular file
// (a link to one is followed): a FIFO, a device or a folder there is never
// opened for reading, so it can neither hold the start nor feed it without
// end. A file that is not a regular file, cannot be read, is larger than
// `kMaxFileBytes`, nests deeper than `kMaxDepth` or is not a JSON object is
// logged and moved aside to "<name>.corrupt" (or
// "<name>.corrupt.<n>" when that exists already), and the store starts empty,
// but for the settings of an object damaged part of the way through that
// were read whole before the damage, which it keeps;
// when it cannot be moved aside, the store keeps its values in memory only and
// never writes over it; `loadStatus()` tells the user either way. A change
// rewrites the whole file atomically (a temporary 0600 file in the same
// folder, synced, renamed over the old one) on a writer thread of the store's
// own, at once: the thread that made the change (the main thread, often in
// the middle of a keystroke) never waits for the disk. Changes made while a
// write is under way are written together after it; `flush()` waits until
// every change made so far is in the file, and the store writes what is
// still pending before it is destroyed, so nothing is lost. Its folder is made owner-only, as are the folders from
// `ownFolder` down to it (the application's own folder the settings live
// in), and no folder on the way that another user could change is written
// into (see createOwnerOnlyDirectory); setting a value to what it is writes nothing, and a batch of
// changes (`UserDefaults::ChangeBatch`) writes once. Data values are written as {"$data": "<base64>"}; a dictionary
// key that starts with "$" is written with one more "$". Non-finite doubles
// are kept in memory but cannot be written to JSON and read back as absent.
class JsonFileDefaults final : public InMemoryDefaults {
public:
    static constexpr std::size_t kMaxFileBytes = std::size_t{4} * 1024 * 1024;
    static constexpr std::size_t kMaxDepth = 64;

    explicit JsonFileDefaults(std::filesystem::path path, std::filesystem::path ownFolder = {});
    ~JsonFileDefaults() override;

    // <applicationSupport>/Preferences/<domain>.json
    static std::filesystem::path pathForDomain(const std::filesystem::path& applicationSupport,
                                               std::string_view domain);

    const std::filesystem::path& path() const { return path_; }
    // What went wrong while loading, if anything.
    const std::optional<DefaultsFileError>& loadError() const { return loadError_; }
    // Where a bad file was moved, if one was.
    const std::optional<std::filesystem::path>& movedAsidePath() const { return movedAside_; }
    // False when a bad file could not be moved aside: changes stay in memory.
    bool isPersisting() const { return persisting_; }
    // Waits until every change made so far is in the file (or its write
    // failed).
    void flush() const;
    // The error of the last write, cleared by a successful one (after a
    // flush).
    std::optional<DefaultsFileError> lastWriteError() const;
    // For the user, when the file could not be used: what was wrong, and
    // where the file went or that changes stay in memory.
    std::optional<std::string> loadStatus() const;
    // How many times the file has been written (after a flush).
    std::size_t fileWrites() const;

    // The file form of a value and back.
    static nlohmann::json encodeForFile(const DefaultsValue& value);
    static DefaultsValue decodeFromFile(const nlohmann::json& value);

protected:
    void valuesChanged(const Values& values) override;

private:
    void load();
    void moveAside(DefaultsFileError error);
    void takeValues(const nlohmann::json& file);
    void writeChanges();
    void write(const Values& values);

    std::filesystem::path path_;
    std::filesystem::path ownFolder_;
    Logger logger_;
    bool persisting_ = true;
    std::optional<DefaultsFileError> loadError_;
    std::optional<std::filesystem::path> movedAside_;
    // How many settings of a damaged file were kept.
    std::size_t keptSettings_ = 0;
    mutable std::mutex writeErrorMutex_;
    std::optional<DefaultsFileError> lastWriteError_;
    std::size_t fileWrites_ = 0;
    // The writer: started with the first change.
    mutable std::mutex writerMutex_;
    mutable std::condition_variable writerWake_;
    std::uint64_t changesMade_ = 0;
    std::uint64_t changesWritten_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace dravel::platform
