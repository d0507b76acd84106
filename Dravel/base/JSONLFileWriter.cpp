#include "Dravel/base/JSONLFileWriter.h"

#include "Platform/foundation/Folders.h"
#include "Platform/log/LogFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace dravel {

std::shared_ptr<JSONLFileWriter> JSONLFileWriter::make(std::string_view fileName,
                                                       const std::optional<std::filesystem::path>& folder,
                                                       std::uint64_t sizeCapBytes) {
    std::optional<std::filesystem::path> location;
    if (folder) location = *folder / std::filesystem::path(std::string(fileName));
    auto writer = std::make_shared<JSONLFileWriter>(std::move(location), sizeCapBytes);
    if (auto problem = writer->openProblem())
        std::fprintf(stderr, "Dravel: this run keeps no %.*s log: %s\n", static_cast<int>(fileName.size()),
                     fileName.data(), problem->c_str());
    return writer;
}

JSONLFileWriter::JSONLFileWriter(std::optional<std::filesystem::path> logFileURL, std::uint64_t sizeCapBytes)
    : sizeCapBytes_(sizeCapBytes), logFileURL_(std::move(logFileURL)) {
    std::lock_guard guard(lock_);
    openHandle();
}

JSONLFileWriter::~JSONLFileWriter() {
    std::lock_guard guard(lock_);
    closeHandle();
}

std::optional<std::filesystem::path> JSONLFileWriter::rotationFileURL() const {
    if (!logFileURL_) return std::nullopt;
    auto rotation = *logFileURL_;
    rotation.replace_extension(".jsonl.1");
    return rotation;
}

std::uint64_t JSONLFileWriter::currentByteOffset() const {
    std::lock_guard guard(lock_);
    return currentByteOffset_;
}

bool JSONLFileWriter::isOpen() const {
    std::lock_guard guard(lock_);
    return handle_ >= 0;
}

std::optional<std::string> JSONLFileWriter::openProblem() const {
    std::lock_guard guard(lock_);
    return openProblem_;
}

void JSONLFileWriter::openHandle() {
    if (!logFileURL_) return;
    handle_ = -1;
    currentByteOffset_ = 0;
    if (auto folder = platform::LogFolder::prepare(logFileURL_->parent_path()); !folder) {
        openProblem_ = folder.error().description();
        return;
    }
    // Created 0600 when missing, tightened to 0600 when it exists; opened for
    // appending, so existing content is never truncated.
    auto opened = platform::openOwnerOnlyForAppend(*logFileURL_);
    if (!opened) {
        openProblem_ = opened.error().description();
        return;
    }
    openProblem_.reset();
    everOpened_ = true;
    handle_ = *opened;
    off_t end = ::lseek(handle_, 0, SEEK_END);
    currentByteOffset_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

void JSONLFileWriter::closeHandle() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

void JSONLFileWriter::rotate() {
    if (!logFileURL_) return;
    closeHandle();
    auto rotation = *rotationFileURL();
    std::error_code ec;
    std::filesystem::remove(rotation, ec);
    // A failed move leaves the full file in place: it is reopened at its end
    // below, and the next write tries to rotate again. After a successful one
    // the reopen creates the fresh, empty file (0600).
    if (std::filesystem::exists(*logFileURL_, ec)) std::filesystem::rename(*logFileURL_, rotation, ec);
    openHandle();
}

std::uint64_t JSONLFileWriter::lostLineCount() const {
    std::lock_guard guard(lock_);
    return lostLines_;
}

void JSONLFileWriter::noteLoss(int errorNumber) {
    ++lostLines_;
    writtenSinceLoss_ = 0;
    if (lostInEpisode_++ > 0 || !logFileURL_) return;
    const std::string reason = errorNumber != 0 ? std::strerror(errorNumber) : openProblem_.value_or("it is not open");
    std::fprintf(stderr, "Dravel: lines of %s are being lost: %s\n", logFileURL_->string().c_str(), reason.c_str());
}

void JSONLFileWriter::write(std::string_view line) {
    std::lock_guard guard(lock_);
    if (currentByteOffset_ >= sizeCapBytes_) rotate();
    if (handle_ < 0) {
        // A file that never opened was reported as such when it was made.
        if (!logFileURL_ || !everOpened_) return;
        return noteLoss(0);
    }
    const std::uint64_t lineStart = currentByteOffset_;
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t n = ::write(handle_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int failure = errno;
            // What went out of this line is taken back: the next line starts
            // where this one did.
            if (currentByteOffset_ != lineStart && ::ftruncate(handle_, static_cast<off_t>(lineStart)) == 0)
                currentByteOffset_ = lineStart;
            return noteLoss(failure);
        }
        currentByteOffset_ += static_cast<std::uint64_t>(n);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // A disk with room for a short line now and then is still losing lines:
    // writing counts as working again after a run of lines.
    if (lostInEpisode_ > 0 && ++writtenSinceLoss_ >= kLinesThatEndALoss) {
        std::fprintf(stderr, "Dravel: %s is written again; %llu lines were lost.\n", logFileURL_->string().c_str(),
                     static_cast<unsigned long long>(lostInEpisode_));
        lostInEpisode_ = 0;
        writtenSinceLoss_ = 0;
    }
}

}  // namespace dravel
