#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// A size-capped, append-only JSON-lines file. One writer exists per file and
// is shared by every handler that writes to it; its lock serialises opening,
// the size test, rotation and each write, so lines from different threads
// never interleave.
//
// The folder is created 0700 and the file 0600 before anything is written
// (an existing file or log folder is tightened to that); the rotation file
// keeps that mode. A file at or above the cap is moved aside to
// "<name>.jsonl.1" (replacing an older one) before the next line, and writing
// continues in a fresh file. A log folder that is a symbolic link is refused,
// as a linked file is. When the file cannot be opened at first, one line on
// standard error says that this run keeps no such log, and why. A line that
// cannot be written whole (a full disk) is taken back out, so the file never
// holds a torn line; the first such loss says so on standard error with the
// reason, and once lines are written again (`kLinesThatEndALoss` in a row)
// one more line says how many were lost.
class JSONLFileWriter {
public:
    static constexpr std::uint64_t defaultSizeCapBytes = 10'485'760;  // 10 MiB
    static constexpr std::uint64_t kLinesThatEndALoss = 100;

    // The writer of `fileName` in `folder`, opened at once. Without a folder
    // the writer is inert.
    static std::shared_ptr<JSONLFileWriter> make(std::string_view fileName,
                                                 const std::optional<std::filesystem::path>& folder,
                                                 std::uint64_t sizeCapBytes = defaultSizeCapBytes);

    JSONLFileWriter(std::optional<std::filesystem::path> logFileURL, std::uint64_t sizeCapBytes);
    ~JSONLFileWriter();
    JSONLFileWriter(const JSONLFileWriter&) = delete;
    JSONLFileWriter& operator=(const JSONLFileWriter&) = delete;

    // Appends one complete line (with its line feed).
    void write(std::string_view line);

    const std::optional<std::filesystem::path>& logFileURL() const { return logFileURL_; }
    std::optional<std::filesystem::path> rotationFileURL() const;
    std::uint64_t sizeCapBytes() const { return sizeCapBytes_; }
    // The writer's count of the file's length.
    std::uint64_t currentByteOffset() const;
    bool isOpen() const;
    // Why the file could not be opened the last time it was tried.
    std::optional<std::string> openProblem() const;
    // Lines that could not be written, in all.
    std::uint64_t lostLineCount() const;

private:
    void openHandle();   // lock held
    void closeHandle();  // lock held
    void rotate();       // lock held
    void noteLoss(int errorNumber);  // lock held

    const std::uint64_t sizeCapBytes_;
    const std::optional<std::filesystem::path> logFileURL_;
    mutable std::mutex lock_;
    int handle_ = -1;
    std::optional<std::string> openProblem_;
    std::uint64_t currentByteOffset_ = 0;
    bool everOpened_ = false;
    std::uint64_t lostLines_ = 0;
    std::uint64_t lostInEpisode_ = 0;     // lost since the loss was reported
    std::uint64_t writtenSinceLoss_ = 0;  // written in a row since the last loss
};

}  // namespace dravel
