#pragma once

// The folder that log files go in. It is made owner-only (0700) like every
// folder that can hold the user's text; but where it is a symbolic link, it
// is refused, neither followed nor changed, as a log file that is a link is:
// a link there could send the logs, and the mode change, anywhere.

#include "Platform/foundation/Folders.h"

#include <expected>
#include <filesystem>

namespace dravel::platform {

class LogFolder {
public:
    LogFolder() = delete;

    // Creates the folder owner-only, with its parent (the program's own
    // folder in the state home) when missing, and the state home's folders
    // above as shared ones; or tightens an existing one of this user to 0700. A folder that is a link is an error
    // (notADirectory, "Too many levels of symbolic links").
    static std::expected<void, FileError> prepare(const std::filesystem::path& folder);
};

}  // namespace dravel::platform
