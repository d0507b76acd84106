#include "Platform/process/ProcessMetrics.h"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace dravel::platform {

namespace {

// Reads a /proc file of the process into `buffer`; the text read, or none.
std::optional<std::string_view> readProcFile(int processIdentifier, const char* name, char* buffer,
                                             std::size_t capacity) {
    char path[64];
    if (processIdentifier > 0)
        std::snprintf(path, sizeof path, "/proc/%d/%s", processIdentifier, name);
    else
        std::snprintf(path, sizeof path, "/proc/self/%s", name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t n = ::read(fd, buffer + total, capacity - total);
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return std::string_view(buffer, total);
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

long ticksPerSecond() {
    static const long ticks = [] {
        const long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? t : 100;
    }();
    return ticks;
}

}  // namespace

std::optional<Duration> ProcessMetrics::parseStatCPUTime(std::string_view stat, long ticks) {
    if (ticks <= 0) return std::nullopt;
    // The command name ends at the last ')'; the state is field 3, utime 14
    // and stime 15, so utime is the 12th field after the name.
    const auto close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    std::optional<std::uint64_t> fields[2];
    int field = 2;
    while (!rest.empty() && field < 15) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        const std::string_view token = rest.substr(0, end);
        ++field;
        if (field == 14) fields[0] = parseUnsigned(token);
        if (field == 15) fields[1] = parseUnsigned(token);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    if (!fields[0] || !fields[1]) return std::nullopt;
    const std::uint64_t total = *fields[0] + *fields[1];
    const auto perTick = std::chrono::nanoseconds(1'000'000'000 / ticks);
    return Duration(static_cast<Duration::rep>(total) * perTick.count());
}

std::optional<std::uint64_t> ProcessMetrics::parseStatusResidentBytes(std::string_view status) {
    constexpr std::string_view key = "VmRSS:";
    std::size_t at = 0;
    while (at < status.size()) {
        const auto end = status.find('\n', at);
        std::string_view line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? status.size() : end + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        const auto digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos) return std::nullopt;
        line.remove_prefix(digits);
        const auto kilobytes = parseUnsigned(line);
        if (!kilobytes) return std::nullopt;
        const auto unit = line.find_first_not_of("0123456789");
        const std::string_view suffix = unit == std::string_view::npos ? std::string_view{} : line.substr(unit);
        if (suffix.find("kB") == std::string_view::npos) return std::nullopt;
        return *kilobytes * 1024;
    }
    return std::nullopt;
}

std::optional<Duration> ProcessMetrics::cpuTime(int processIdentifier) {
    char buffer[1024];
    auto text = readProcFile(processIdentifier, "stat", buffer, sizeof buffer);
    if (!text) return std::nullopt;
    return parseStatCPUTime(*text, ticksPerSecond());
}

std::optional<Duration> ProcessMetrics::ownCPUTime() { return cpuTime(0); }

std::optional<std::uint64_t> ProcessMetrics::residentMemoryBytes(int processIdentifier) {
    char buffer[4096];
    auto text = readProcFile(processIdentifier, "status", buffer, sizeof buffer);
    if (!text) return std::nullopt;
    return parseStatusResidentBytes(*text);
}

std::optional<std::uint64_t> ProcessMetrics::ownResidentMemoryBytes() { return residentMemoryBytes(0); }

}  // namespace dravel::platform
