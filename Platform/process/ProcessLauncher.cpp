#include "Platform/process/ProcessLauncher.h"

#include <sys/stat.h>
#include <unistd.h>

namespace dravel::platform {

std::string ProcessError::description() const {
    switch (code_) {
        case Code::executableNotFound: return "The program could not be found.";
        case Code::notExecutable: return "The program is not executable.";
        case Code::launchFailed: return "The program could not be started.";
        case Code::invalidArgument: return "The program's arguments are not valid.";
    }
    return "The program could not be started.";
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> findExecutableInPath(std::string_view name, std::string_view pathList) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::nullopt;
    while (true) {
        auto colon = pathList.find(':');
        std::string_view folder = pathList.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(folder) / std::string(name);
            if (isExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        pathList.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace dravel::platform
