#include "Platform/imageio/ImageInfo.h"

#include "Platform/imageio/ImageHeader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dravel::platform {

std::optional<ImageInfo> ImageInfo::read(std::string_view data) { return ImageHeader::read(data); }

std::optional<ImageInfo> ImageInfo::readFile(const std::filesystem::path& path) {
    // Told by its entry alone: a file larger than any image is never
    // opened, and neither is a pipe or a device named like an image.
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) ||
        static_cast<std::uint64_t>(entry.st_size) > kMaximumFileBytes)
        return std::nullopt;
    // Opening does not wait, whatever replaced the file meanwhile; what
    // was opened is checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    std::optional<ImageInfo> info;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        static_cast<std::uint64_t>(opened.st_size) <= kMaximumFileBytes) {
        info = ImageHeader::read([fd](std::uint64_t offset, std::size_t length, char* buffer) -> std::size_t {
            std::size_t got = 0;
            while (got < length) {
                const ssize_t n = ::pread(fd, buffer + got, length - got, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            return got;
        });
    }
    ::close(fd);
    return info;
}

}  // namespace dravel::platform
