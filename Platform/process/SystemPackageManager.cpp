#include "Platform/process/SystemPackageManager.h"

#include "Platform/process/ProcessLauncher.h"

#include <unistd.h>

namespace dravel::platform {

const std::vector<SystemPackageManager>& SystemPackageManager::known() {
    static const std::vector<SystemPackageManager> managers = {
        {"apt-get", "/usr/bin/apt-get", {"-y", "-q", "install"}},
        {"dnf", "/usr/bin/dnf", {"-y", "install"}},
        {"zypper", "/usr/bin/zypper", {"--non-interactive", "install"}},
        {"pacman", "/usr/bin/pacman", {"-S", "--noconfirm", "--needed"}},
        {"apk", "/sbin/apk", {"add"}},
    };
    return managers;
}

std::optional<SystemPackageManager> SystemPackageManager::locate(
    const std::function<bool(const std::filesystem::path&)>& isExecutable) {
    for (const auto& manager : known())
        if (isExecutable(manager.program)) return manager;
    return std::nullopt;
}

bool SystemPackageManager::isPackageName(std::string_view package) {
    if (package.empty() || package.front() == '-' || package.front() == '.') return false;
    for (char c : package) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
                       c == '_';
        if (!allowed) return false;
    }
    return true;
}

std::optional<SystemPackageManager::Command> SystemPackageManager::installCommand(
    std::string_view package, const std::optional<std::filesystem::path>& elevation) const {
    if (!isPackageName(package) || !program.is_absolute()) return std::nullopt;
    Command command;
    command.packageManager = name;
    if (elevation) {
        command.executable = *elevation;
        command.arguments.push_back(program.string());
        command.elevated = true;
    } else {
        command.executable = program;
    }
    command.arguments.insert(command.arguments.end(), installArguments.begin(), installArguments.end());
    command.arguments.emplace_back(package);
    return command;
}

std::optional<SystemPackageManager::Command> SystemPackageManager::forThisSystem(std::string_view package) {
    auto manager = locate([](const std::filesystem::path& path) { return isExecutableFile(path); });
    if (!manager) return std::nullopt;
    std::optional<std::filesystem::path> elevation;
    if (::geteuid() != 0) {
        if (!isExecutableFile(std::filesystem::path(elevationProgram))) return std::nullopt;
        elevation = std::filesystem::path(elevationProgram);
    }
    return manager->installCommand(package, elevation);
}

}  // namespace dravel::platform
