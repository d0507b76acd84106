#include "Platform/foundation/Folders.h"

#include "Platform/foundation/SecureRandom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dravel::platform {

namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it is an absolute path.
std::optional<fs::path> absoluteVariable(const ProcessInfo& process, std::string_view name) {
    auto value = process.environment(name);
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return fs::path(*value);
}

// XDG_DESKTOP_DIR from a user-dirs.dirs file: XDG_DESKTOP_DIR="$HOME/Desktop"
// or an absolute path. "$HOME" alone (the folder disabled) gives nothing.
std::optional<fs::path> desktopFromUserDirs(const fs::path& file, const fs::path& home, bool& disabled) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    std::optional<fs::path> found;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string_view rest = std::string_view(line).substr(first);
        if (!rest.starts_with(key)) continue;
        rest.remove_prefix(key.size());
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
        if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') continue;
        std::string_view value = rest.substr(1, rest.size() - 2);
        if (value.starts_with("$HOME")) {
            std::string_view tail = value.substr(5);
            while (tail.starts_with('/')) tail.remove_prefix(1);
            if (tail.empty()) {
                disabled = true;
                found.reset();
                continue;
            }
            if (home.empty()) continue;
            found = home / fs::path(std::string(tail));
            disabled = false;
        } else if (value.starts_with('/')) {
            found = fs::path(std::string(value));
            disabled = false;
        }
    }
    return found;
}

FileError error(FileError::Kind kind, const fs::path& path, int number) { return FileError{kind, path, number}; }

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Folders::Folders(const ProcessInfo& process) {
    if (auto home = absoluteVariable(process, "HOME")) home_ = *home;

    if (auto data = absoluteVariable(process, "XDG_DATA_HOME")) {
        applicationSupport_ = *data;
    } else if (home_) {
        applicationSupport_ = *home_ / ".local" / "share";
    }

    if (auto state = absoluteVariable(process, "XDG_STATE_HOME")) {
        stateHome_ = *state;
    } else if (home_) {
        stateHome_ = *home_ / ".local" / "state";
    }

    std::optional<fs::path> config = absoluteVariable(process, "XDG_CONFIG_HOME");
    if (!config && home_) config = *home_ / ".config";
    configuration_ = config;

    if (applicationSupport_) dataDirectories_.push_back(*applicationSupport_);
    const auto dirs = process.environment("XDG_DATA_DIRS");
    std::stringstream list(dirs && !dirs->empty() ? *dirs : std::string("/usr/local/share:/usr/share"));
    for (std::string item; std::getline(list, item, ':');)
        if (!item.empty() && item.front() == '/') dataDirectories_.emplace_back(item);
    bool disabled = false;
    if (config) desktop_ = desktopFromUserDirs(*config / "user-dirs.dirs", home_.value_or(fs::path()), disabled);
    if (!desktop_ && !disabled && home_) desktop_ = *home_ / "Desktop";

    if (auto tmp = absoluteVariable(process, "TMPDIR")) {
        temporary_ = *tmp;
    } else {
        temporary_ = "/tmp";
    }
}

std::optional<fs::path> Folders::logs(std::string_view programName) const {
    if (!stateHome_ || programName.empty()) return std::nullopt;
    return *stateHome_ / fs::path(std::string(programName)) / "Logs";
}

std::string FileError::description() const {
    const char* action = "";
    switch (kind) {
    case Kind::createDirectory: action = "Could not create the folder"; break;
    case Kind::notADirectory: action = "Not a folder"; break;
    case Kind::open: action = "Could not open the file"; break;
    case Kind::write: action = "Could not write the file"; break;
    case Kind::sync: action = "Could not save the file to disk"; break;
    case Kind::rename: action = "Could not replace the file"; break;
    case Kind::permissions: action = "Could not restrict the permissions of"; break;
    case Kind::read: action = "Could not read the file"; break;
    case Kind::untrustedDirectory:
        return "The folder \"" + path.string() +
               "\" belongs to another user and others can write to it, so nothing is kept there.";
    case Kind::notARegularFile:
        return "\"" + path.string() + "\" is not a regular file (a folder, link, pipe or device), so it was not read.";
    case Kind::tooLarge:
        return "\"" + path.string() + "\" is larger than " + std::to_string(limit) + " bytes, so it was not read.";
    }
    std::string s = std::string(action) + " \"" + path.string() + "\"";
    if (errorNumber != 0) s += ": " + std::string(std::strerror(errorNumber));
    return s + ".";
}

namespace {

// Whether what goes below a folder stays the user's: no one else may swap or
// remove it. The application's own folders must belong to the user (or be
// closed to everyone else); a shared folder on the way may also be the
// system's, if the sticky bit keeps others from renaming what is ours there.
bool isTrustedFolder(const struct stat& st, bool own) {
    const uid_t me = ::geteuid();
    if (st.st_uid == me) return true;
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (own || st.st_uid != 0) return !othersMayWrite;
    return !othersMayWrite || (st.st_mode & S_ISVTX) != 0;
}

// Creates `path` with its missing parents: the components from index
// `firstOwn` on are the application's own (0700), the others shared (0755).
// Without `create`, only checks the folders that are there, down to the
// first that is not.
std::expected<void, FileError> createFolders(const fs::path& path, std::size_t firstOwn, bool create = true) {
    if (path.empty() || !path.has_filename()) return std::unexpected(error(FileError::Kind::createDirectory, path, ENOENT));
    fs::path current;
    std::size_t index = 0;
    for (const fs::path& part : path) {
        current /= part;
        const bool own = index++ >= firstOwn;
        const mode_t mode = own ? 0700 : 0755;
        struct stat st {};
        bool created = false;
        if (::stat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return std::unexpected(error(FileError::Kind::createDirectory, current, errno));
            if (!create) return {};
            if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST)
                return std::unexpected(error(FileError::Kind::createDirectory, current, errno));
            if (::stat(current.c_str(), &st) != 0)
                return std::unexpected(error(FileError::Kind::createDirectory, current, errno));
            created = st.st_uid == ::geteuid();
        }
        if (!S_ISDIR(st.st_mode)) return std::unexpected(error(FileError::Kind::notADirectory, current, ENOTDIR));
        if (!isTrustedFolder(st, own)) return std::unexpected(error(FileError::Kind::untrustedDirectory, current, EPERM));
        if (!create) {
            // What is read from the application's own folders is what the
            // user put there: another user may write to a folder of theirs.
            if (own && st.st_uid != ::geteuid())
                return std::unexpected(error(FileError::Kind::untrustedDirectory, current, EPERM));
            continue;
        }
        // The umask may have taken bits from a folder made now; a folder of
        // our own found with other bits is brought to its mode too. Shared
        // folders that were there keep theirs.
        const bool setMode = created || (own && st.st_uid == ::geteuid());
        if (setMode && (st.st_mode & 07777) != mode && current != current.root_path() &&
            ::chmod(current.c_str(), mode) != 0)
            return std::unexpected(error(FileError::Kind::permissions, current, errno));
    }
    return {};
}

std::size_t componentCount(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// The path without a trailing separator ("/a/b/" is "/a/b").
fs::path withoutTrailingSeparator(const fs::path& path) {
    return path.has_filename() || !path.has_relative_path() ? path : path.parent_path();
}

}  // namespace

namespace {

// The index of the first of the application's own folders in `path`.
std::size_t firstOwnFolder(const fs::path& path, const fs::path& ownFrom) {
    std::size_t firstOwn = path.empty() ? 0 : componentCount(path) - 1;
    // `ownFrom` counts only when it is `path` or one of its parents.
    if (!ownFrom.empty() && std::mismatch(ownFrom.begin(), ownFrom.end(), path.begin(), path.end()).first == ownFrom.end())
        firstOwn = componentCount(ownFrom) - 1;
    return firstOwn;
}

}  // namespace

std::expected<void, FileError> createOwnerOnlyDirectory(const fs::path& rawPath, const fs::path& rawOwnFrom) {
    const fs::path path = withoutTrailingSeparator(rawPath);
    return createFolders(path, firstOwnFolder(path, withoutTrailingSeparator(rawOwnFrom)));
}

std::expected<void, FileError> checkOwnerOnlyDirectory(const fs::path& rawPath, const fs::path& rawOwnFrom) {
    const fs::path path = withoutTrailingSeparator(rawPath);
    return createFolders(path, firstOwnFolder(path, withoutTrailingSeparator(rawOwnFrom)), false);
}

std::expected<void, FileError> createSharedDirectory(const fs::path& path) {
    const fs::path clean = withoutTrailingSeparator(path);
    return createFolders(clean, componentCount(clean));
}

std::optional<std::uint64_t> availableDiskBytes(const fs::path& path) {
    fs::path probe = path;
    struct statvfs info {};
    while (::statvfs(probe.c_str(), &info) != 0) {
        if (errno != ENOENT || !probe.has_relative_path()) return std::nullopt;
        probe = probe.parent_path();
    }
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::expected<void, FileError> writeFileAtomicallyOwnerOnly(const fs::path& path, std::string_view contents) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string base = path.filename().string();
    if (base.empty()) return std::unexpected(error(FileError::Kind::open, path, EISDIR));

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        auto suffix = secureRandomUInt64();
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(suffix.value_or(attempt)));
        temporary = folder / ("." + base + "." + hex + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return std::unexpected(error(FileError::Kind::open, temporary, errno));
    }
    if (fd < 0) return std::unexpected(error(FileError::Kind::open, temporary, EEXIST));

    auto fail = [&](FileError::Kind kind, const fs::path& where) {
        const int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(error(kind, where, saved));
    };
    if (::fchmod(fd, 0600) != 0) return fail(FileError::Kind::permissions, temporary);
    if (!writeAll(fd, contents)) return fail(FileError::Kind::write, path);
    if (::fsync(fd) != 0) return fail(FileError::Kind::sync, path);
    if (::close(fd) != 0) {
        fd = -1;
        return fail(FileError::Kind::write, path);
    }
    fd = -1;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(FileError::Kind::rename, path);
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<int, FileError> openOwnerOnlyForAppend(const fs::path& path) {
    // A link is never followed, and only a regular file of this user is
    // written to or has its mode changed (O_NONBLOCK: a FIFO planted there
    // does not block the open).
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return std::unexpected(error(FileError::Kind::open, path, errno));
    auto fail = [&](FileError::Kind kind, int number) {
        ::close(fd);
        return std::unexpected(error(kind, path, number));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(FileError::Kind::open, errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return fail(FileError::Kind::permissions, EPERM);
    if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) return fail(FileError::Kind::permissions, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(FileError::Kind::open, errno);
    return fd;
}

std::expected<std::string, FileError> readFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(error(FileError::Kind::open, path, errno));
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            return std::unexpected(error(FileError::Kind::open, path, saved));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::expected<std::string, FileError> readRegularFile(const fs::path& path, std::uint64_t maximumBytes,
                                                      LinkPolicy links) {
    const auto notRegular = [&] { return std::unexpected(error(FileError::Kind::notARegularFile, path, 0)); };
    const auto tooLarge = [&] {
        FileError failure = error(FileError::Kind::tooLarge, path, EFBIG);
        failure.limit = maximumBytes;
        return std::unexpected(std::move(failure));
    };
    // Looked at first, so that no device or FIFO is even opened; checked
    // again on the open descriptor, which is what is read.
    struct stat st {};
    const int looked = links == LinkPolicy::refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (looked != 0) return std::unexpected(error(FileError::Kind::open, path, errno));
    if (!S_ISREG(st.st_mode)) return notRegular();
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == LinkPolicy::refuse) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ELOOP && links == LinkPolicy::refuse) return notRegular();
        return std::unexpected(error(FileError::Kind::open, path, errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return std::unexpected(error(FileError::Kind::open, path, errno));
    if (!S_ISREG(st.st_mode)) return notRegular();
    if (static_cast<std::uint64_t>(st.st_size) > maximumBytes) return tooLarge();
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        // Never more than one byte past the bound, which tells a file that
        // grew beyond it (the loop ends before `out` passes the bound).
        const std::uint64_t left = maximumBytes - out.size();
        const std::size_t wanted = left >= sizeof buffer ? sizeof buffer : static_cast<std::size_t>(left) + 1;
        const ssize_t n = ::read(fd, buffer, wanted);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(error(FileError::Kind::read, path, errno));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > maximumBytes) return tooLarge();
    }
    return out;
}

}  // namespace dravel::platform
