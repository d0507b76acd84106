#include "Platform/log/LogFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace dravel::platform {

std::expected<void, FileError> LogFolder::prepare(const std::filesystem::path& folder) {
    const auto fail = [&](FileError::Kind kind, int number) {
        return std::unexpected(FileError{kind, folder, number});
    };
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) return fail(FileError::Kind::createDirectory, errno);
        // "<state>/<program>/Logs": the program's folder is its own too.
        if (auto created = createOwnerOnlyDirectory(folder, folder.parent_path()); !created) return created;
    }
    // Opened without following a link, so that one put there since is
    // refused too; the mode is set on what was opened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int number = errno;
        if (number == ELOOP || number == ENOTDIR)
            return fail(FileError::Kind::notADirectory,
                        ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ELOOP : number);
        return fail(FileError::Kind::createDirectory, number);
    }
    std::expected<void, FileError> result;
    if (::fstat(fd, &st) != 0) {
        result = fail(FileError::Kind::createDirectory, errno);
    } else if ((st.st_mode & 07777) != 0700 && st.st_uid == ::geteuid() && ::fchmod(fd, 0700) != 0) {
        result = fail(FileError::Kind::permissions, errno);
    }
    ::close(fd);
    return result;
}

}  // namespace dravel::platform
