#include "Platform/foundation/ProcessInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace dravel::platform {

namespace {

std::string readWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

void addEnvironmentEntry(std::map<std::string, std::string, std::less<>>& env, std::string_view entry) {
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
}

// A value of an os-release file (KEY=value, the value possibly quoted).
std::string osReleaseValue(const std::string& contents, std::string_view key) {
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            std::string value = trimmed(std::string_view(line).substr(key.size() + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

std::string osRelease() {
    std::string s = readWholeFile("/etc/os-release");
    if (s.empty()) s = readWholeFile("/usr/lib/os-release");
    return s;
}

std::string kernelRelease() {
    utsname u{};
    if (uname(&u) != 0) return {};
    return u.release;
}

}  // namespace

ProcessInfo::ProcessInfo(std::vector<std::string> arguments,
                         std::map<std::string, std::string, std::less<>> environment)
    : arguments_(std::move(arguments)), environment_(std::move(environment)) {}

ProcessInfo ProcessInfo::fromMain(int argc, const char* const* argv, const char* const* envp) {
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
    std::map<std::string, std::string, std::less<>> env;
    for (const char* const* e = envp; e && *e; ++e) addEnvironmentEntry(env, *e);
    return ProcessInfo(std::move(args), std::move(env));
}

ProcessInfo ProcessInfo::current() {
    std::vector<std::string> args;
    const std::string cmdline = readWholeFile("/proc/self/cmdline");
    std::size_t start = 0;
    while (start < cmdline.size()) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos) end = cmdline.size();
        args.emplace_back(cmdline.substr(start, end - start));
        start = end + 1;
    }
    std::map<std::string, std::string, std::less<>> env;
    for (char** e = environ; e && *e; ++e) addEnvironmentEntry(env, *e);
    return ProcessInfo(std::move(args), std::move(env));
}

bool ProcessInfo::contains(std::string_view argument) const {
    for (std::size_t i = 1; i < arguments_.size(); ++i) {
        if (arguments_[i] == argument) return true;
    }
    return false;
}

std::optional<std::string> ProcessInfo::environment(std::string_view name) const {
    if (auto it = environment_.find(name); it != environment_.end()) return it->second;
    return std::nullopt;
}

std::string ProcessInfo::processName() const {
    if (arguments_.empty()) return {};
    const std::string& path = arguments_.front();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ProcessInfo::processIdentifier() { return static_cast<int>(getpid()); }

std::string ProcessInfo::hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string ProcessInfo::operatingSystemVersionString() {
    std::string distro = osReleaseValue(osRelease(), "PRETTY_NAME");
    const std::string kernel = kernelRelease();
    if (distro.empty()) distro = "Linux";
    return kernel.empty() ? distro : distro + "; Linux " + kernel;
}

OperatingSystemVersion ProcessInfo::parseOperatingSystemVersion(std::string_view text) {
    OperatingSystemVersion v;
    int* fields[] = {&v.majorVersion, &v.minorVersion, &v.patchVersion};
    std::size_t i = 0;
    for (int* field : fields) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
        long value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (value < 100000000) value = value * 10 + (text[i] - '0');
            ++i;
        }
        *field = static_cast<int>(value);
        if (i >= text.size() || text[i] != '.') break;
        ++i;
    }
    return v;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() {
    const std::string versionId = osReleaseValue(osRelease(), "VERSION_ID");
    if (!versionId.empty() && versionId[0] >= '0' && versionId[0] <= '9') {
        return parseOperatingSystemVersion(versionId);
    }
    return parseOperatingSystemVersion(kernelRelease());
}

std::uint64_t ProcessInfo::physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

int ProcessInfo::processorCount() {
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    return n > 0 ? static_cast<int>(n) : 1;
}

int ProcessInfo::activeProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

std::string ProcessInfo::machineModel() { return trimmed(readWholeFile("/sys/devices/virtual/dmi/id/product_name")); }

std::string ProcessInfo::processorName() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return trimmed(std::string_view(line).substr(colon + 1));
        }
    }
    return {};
}

}  // namespace dravel::platform
