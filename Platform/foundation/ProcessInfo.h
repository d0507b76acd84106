#pragma once

// Launch arguments and environment as a value, and facts about the host.
//
// Library code receives a ProcessInfo from the composition root; only
// main() calls ProcessInfo::current() (or fromMain). Tests build one with
// the arguments and environment they need.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform {

struct OperatingSystemVersion {
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

class ProcessInfo {
public:
    ProcessInfo() = default;
    ProcessInfo(std::vector<std::string> arguments, std::map<std::string, std::string, std::less<>> environment);

    // From main()'s argc/argv and an environment block ("NAME=value" strings,
    // null-terminated array; may be null).
    static ProcessInfo fromMain(int argc, const char* const* argv, const char* const* envp);
    // This process's arguments (/proc/self/cmdline) and environment
    // (environ). For main() only.
    static ProcessInfo current();

    // The launch arguments, the program path first.
    const std::vector<std::string>& arguments() const { return arguments_; }
    // True when one of the arguments after the program path is exactly
    // `argument` (e.g. "-dravel-debug").
    bool contains(std::string_view argument) const;
    // The value of an environment variable, if set (possibly empty).
    std::optional<std::string> environment(std::string_view name) const;
    const std::map<std::string, std::string, std::less<>>& environmentVariables() const { return environment_; }
    // The program's name: the last path component of the first argument.
    std::string processName() const;

    // ---- Host facts (read live from the system) ----
    static int processIdentifier();
    static std::string hostName();
    // A readable description: "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64".
    static std::string operatingSystemVersionString();
    // The distribution's version (os-release VERSION_ID, e.g. "12" -> 12.0.0),
    // else the kernel release's leading numbers.
    static OperatingSystemVersion operatingSystemVersion();
    // The leading "major[.minor[.patch]]" numbers of a version text
    // ("12", "6.1.0-18-amd64"); zeros for what is missing.
    static OperatingSystemVersion parseOperatingSystemVersion(std::string_view text);
    // Installed memory in bytes (0 when it cannot be read).
    static std::uint64_t physicalMemory();
    static int processorCount();        // configured processors
    static int activeProcessorCount();  // processors this process may run on
    // The machine's model (DMI product name), empty when unknown.
    static std::string machineModel();
    // The processor's brand name (/proc/cpuinfo "model name"), empty when unknown.
    static std::string processorName();

private:
    std::vector<std::string> arguments_;
    std::map<std::string, std::string, std::less<>> environment_;
};

}  // namespace dravel::platform
