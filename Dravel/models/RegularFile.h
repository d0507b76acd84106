#pragma once

// A file opened for reading only when it is a regular file itself: no
// symbolic link is followed, and a FIFO or a device neither holds the open
// nor is read. The staged downloads and their records are read through it,
// each read bounded by the size the file had when it was opened.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace dravel {

class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // The size when it was opened.
    std::uint64_t size() const { return size_; }

    // The whole file, when it is a regular file of at most `maxBytes`.
    static std::optional<std::string> read(const std::filesystem::path& path, std::uint64_t maxBytes);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace dravel
