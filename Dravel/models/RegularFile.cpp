#include "Dravel/models/RegularFile.h"

#include "Platform/foundation/Folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {

RegularFile::RegularFile(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ >= 0) size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> RegularFile::read(const std::filesystem::path& path, std::uint64_t maxBytes) {
    auto bytes = platform::readRegularFile(path, maxBytes, platform::LinkPolicy::refuse);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace dravel
