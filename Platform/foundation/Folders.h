#pragma once

// The folders the application uses, mapped to the XDG base directories of
// the user's home, and owner-only file helpers.
//
// Mapping (every XDG_* value must be an absolute path, else it is ignored,
// as the XDG base-directory rules say):
//   home                  $HOME
//   application support   $XDG_DATA_HOME, else $HOME/.local/share
//                         (the counterpart of ~/Library/Application Support;
//                         callers append the bundle name: ~/.local/share/Dravel)
//   logs for <name>       $XDG_STATE_HOME/<name>/Logs, else
//                         $HOME/.local/state/<name>/Logs
//                         (the counterpart of ~/Library/Logs/<name>)
//   desktop               XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs
//                         (else $HOME/.config/user-dirs.dirs) when set there,
//                         else $HOME/Desktop
//   temporary             $TMPDIR, else /tmp
//   configuration         $XDG_CONFIG_HOME, else $HOME/.config
//   data directories      application support, then each absolute folder of
//                         $XDG_DATA_DIRS (else /usr/local/share, /usr/share)
// A folder that cannot be named (no HOME and no XDG value) is absent; the
// callers then do what the application does when the system reports none.
// Nothing here creates a folder; use createOwnerOnlyDirectory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/ProcessInfo.h"

namespace dravel::platform {

class Folders {
public:
    // Reads HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME and TMPDIR
    // from the given environment (and the user-dirs file from disk).
    explicit Folders(const ProcessInfo& process);

    std::optional<std::filesystem::path> home() const { return home_; }
    std::optional<std::filesystem::path> applicationSupport() const { return applicationSupport_; }
    std::optional<std::filesystem::path> logs(std::string_view programName) const;
    std::optional<std::filesystem::path> desktop() const { return desktop_; }
    std::filesystem::path temporary() const { return temporary_; }
    std::optional<std::filesystem::path> configuration() const { return configuration_; }
    // Where installed data (applications' entries, icon themes) is looked
    // for, the user's own first.
    const std::vector<std::filesystem::path>& dataDirectories() const { return dataDirectories_; }

private:
    std::optional<std::filesystem::path> home_;
    std::optional<std::filesystem::path> applicationSupport_;
    std::optional<std::filesystem::path> stateHome_;
    std::optional<std::filesystem::path> desktop_;
    std::filesystem::path temporary_;
    std::optional<std::filesystem::path> configuration_;
    std::vector<std::filesystem::path> dataDirectories_;
};

struct FileError {
    enum class Kind {
        createDirectory,  // a folder could not be made
        notADirectory,    // something else is in the way
        open,             // the file could not be created or opened
        write,
        sync,
        rename,
        permissions,      // the owner-only mode could not be set
        untrustedDirectory,  // a folder of another user that others can write to
        read,
        notARegularFile,  // a folder, FIFO, device, socket (or a refused link)
        tooLarge,         // more bytes than the reader's bound
    };
    Kind kind = Kind::open;
    std::filesystem::path path;
    int errorNumber = 0;  // errno
    std::uint64_t limit = 0;  // the bound, for tooLarge
    std::string description() const;  // includes strerror's text
};

// Creates the folder and any missing parents, each with its mode set
// explicitly, whatever the umask. The folders from `ownFrom` down to `path`
// (`path` alone when `ownFrom` is empty or not above it) are the
// application's own: a missing one is created 0700 and an existing one of
// this user is tightened to 0700. Missing parents above them are shared
// folders of the desktop (such as ~/.local/share) and are created 0755;
// existing ones keep their mode.
// No folder on the way may be open to another's changes: one of the
// application's own folders that belongs to another user and that anyone but
// that user may write to, or any folder on the way that another user (not the
// system) owns and others may write to, or one of the system that others may
// write to without the sticky bit, is refused (untrustedDirectory): what goes
// below it would not stay ours.
std::expected<void, FileError> createOwnerOnlyDirectory(const std::filesystem::path& path,
                                                        const std::filesystem::path& ownFrom = {});

// Checks, creating and changing nothing, that what is read from below
// `path` can only be what the user or the system put there: every folder on
// the way that exists passes the rules above, and the ones from `ownFrom`
// down (the application's own) belong to the user. A folder that is missing
// ends the walk, as nothing can be read below it.
std::expected<void, FileError> checkOwnerOnlyDirectory(const std::filesystem::path& path,
                                                       const std::filesystem::path& ownFrom = {});

// Creates a shared folder of the desktop (such as ~/.config/autostart) and
// its missing parents with mode 0755, whatever the umask; existing folders
// keep their mode. Folders on the way are refused as above.
std::expected<void, FileError> createSharedDirectory(const std::filesystem::path& path);

// The bytes an unprivileged user may still write on the file system that
// holds `path` (or its nearest existing parent); none when it cannot be told.
std::optional<std::uint64_t> availableDiskBytes(const std::filesystem::path& path);

// Replaces the file's contents atomically: writes a temporary file created
// 0600 in the same folder, syncs it, renames it over `path` and syncs the
// folder. The folder must exist. Readers see the old or the new contents,
// never a mix; on failure the old file is untouched and the temporary file
// is removed.
std::expected<void, FileError> writeFileAtomicallyOwnerOnly(const std::filesystem::path& path,
                                                            std::string_view contents);

// Opens (creating with 0600 when missing) a file for appending and returns
// its descriptor (O_CLOEXEC); an existing file is tightened to 0600. A
// symbolic link is never followed, and anything but a regular file of this
// user with one link is refused untouched. The caller closes it.
std::expected<int, FileError> openOwnerOnlyForAppend(const std::filesystem::path& path);

// Reads a whole file.
std::expected<std::string, FileError> readFile(const std::filesystem::path& path);

// Whether readRegularFile follows a symbolic link at the path itself.
enum class LinkPolicy { follow, refuse };

// Reads a whole regular file of at most `maximumBytes` bytes. Anything else
// at the path (a folder, FIFO, device or socket; a symbolic link too with
// LinkPolicy::refuse) is refused as notARegularFile before a byte is read,
// and opening never waits on a FIFO. A file with more bytes than the bound,
// by its size or by what a read finds, is refused as tooLarge; at most the
// bound plus one byte is ever held.
std::expected<std::string, FileError> readRegularFile(const std::filesystem::path& path, std::uint64_t maximumBytes,
                                                      LinkPolicy links);

}  // namespace dravel::platform
