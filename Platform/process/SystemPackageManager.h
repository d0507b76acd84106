#pragma once

// The distribution's package manager, found only at the absolute paths where
// distributions install it (never through PATH), and the command line that
// installs one package with it without questions. Installing needs root: a
// process that is not root runs the command through polkit's pkexec (at its
// absolute path), which asks for an administrator's authentication itself.
// The command is an argument list, never a shell string.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

struct SystemPackageManager {
    std::string name;  // "apt-get", "dnf", ...
    std::filesystem::path program;
    // The arguments before the package names.
    std::vector<std::string> installArguments;

    static constexpr std::string_view elevationProgram = "/usr/bin/pkexec";
    // pkexec's exit statuses when authentication was refused or impossible.
    static constexpr int elevationDeniedStatus = 126;
    static constexpr int elevationUnavailableStatus = 127;

    struct Command {
        std::string packageManager;  // the name the user knows it by
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        // Run through pkexec, whose own statuses tell a refused
        // authentication from the package manager's failure.
        bool elevated = false;
        friend bool operator==(const Command&, const Command&) = default;
    };

    // The known package managers, in the order they are looked for.
    static const std::vector<SystemPackageManager>& known();
    // The first known package manager whose program `isExecutable` accepts.
    static std::optional<SystemPackageManager> locate(
        const std::function<bool(const std::filesystem::path&)>& isExecutable);
    // True for a distribution package name: lower-case letters, digits and
    // "+-._", not starting with "-" (so it can never read as an option).
    static bool isPackageName(std::string_view package);

    // The command that installs `package`: through `elevation` (the pkexec
    // program) when given, directly otherwise. None for a name that is not a
    // package name.
    std::optional<Command> installCommand(std::string_view package,
                                          const std::optional<std::filesystem::path>& elevation) const;

    // The command that installs `package` on this system: its package
    // manager, directly when this process is root, else through pkexec; none
    // when there is no known package manager, or no pkexec for a user.
    static std::optional<Command> forThisSystem(std::string_view package);
};

}  // namespace dravel::platform
