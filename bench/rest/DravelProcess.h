#pragma once

// The program as a person runs it, in a process of its own on the bench's
// private desktop: a home and data folders of its own, its X connection
// through a counter of requests, and monitors of the session and
// accessibility buses. What it costs is read from outside: CPU time and
// voluntary context switches (wake-ups) from /proc, X requests, D-Bus
// messages, and resident memory. The binary is the build's own unless DRAVEL_BENCH_BINARY
// names another (the optimized one, say).

#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/DBusTrafficMonitor.h"
#include "tests/support/desktop/TextFieldsApp.h"
#include "tests/support/desktop/XRequestCounter.h"

#include "Platform/process/ProcessLauncher.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::bench {

// The bench's desktop with the GTK test application on it and a probe that
// types into it; `error` says why there is none.
struct TestDesktop {
    std::unique_ptr<testing::XProbe> probe;
    std::unique_ptr<testing::TextFieldsApp> app;
    std::string error;
    static TestDesktop open();
};

// What the process has used so far.
struct ProcessCost {
    double cpuSeconds = 0;
    std::uint64_t wakeUps = 0;  // voluntary context switches of all its threads
    std::uint64_t xRequests = 0;
    std::uint64_t busMessages = 0;  // session and accessibility buses
    double residentMiB = 0;
    double peakResidentMiB = 0;
};

// Counts lines of the program's event log that hold given texts, over a
// run long enough for the log to be set aside ("dravel.jsonl.1") one or more
// times: `update` (often enough that the log is not set aside twice in
// between: every few seconds) reads what was added since the last call,
// finishing a set-aside file before starting on the fresh one.
class EventTally {
public:
    explicit EventTally(std::vector<std::string> texts);
    void update(const std::filesystem::path& log);
    // Lines seen so far holding `texts[i]`.
    std::size_t count(std::size_t i) const { return counts_[i]; }

private:
    void readFrom(const std::filesystem::path& file, std::uintmax_t from, std::uintmax_t to);
    void countLines(std::string_view complete);

    std::vector<std::string> texts_;
    std::vector<std::size_t> counts_;
    std::uintmax_t offset_ = 0;
    std::string partialLine_;
};

class DravelProcess {
public:
    // Prepares a home; `settings` go to its settings file.
    explicit DravelProcess(const nlohmann::json& settings);
    ~DravelProcess();
    DravelProcess(const DravelProcess&) = delete;
    DravelProcess& operator=(const DravelProcess&) = delete;

    const std::filesystem::path& home() const { return home_; }
    // Starts the program and waits until its services run; false (and
    // `error()`) when it did not start.
    bool start(const std::vector<std::string>& arguments, std::chrono::seconds limit = std::chrono::seconds(120));
    const std::string& error() const { return error_; }
    int pid() const;
    // What the event log holds so far, and how often `text` is in it. The
    // log is set aside when it reaches its size cap (10 MiB): these read the
    // current file only; a long run counts with `EventTally`.
    std::string eventLog() const;
    std::size_t occurrences(const std::string& text) const;
    // The current event log file; none before the program wrote one.
    std::optional<std::filesystem::path> eventLogPath() const;
    // Waits (looking every 50 ms) until `text` is in the log `count` times.
    bool waitForLog(const std::string& text, std::size_t count, std::chrono::seconds limit) const;
    ProcessCost cost();
    // Ends the program (SIGTERM, then SIGKILL after a few seconds).
    void stop();

private:
    std::filesystem::path home_;
    std::string error_;
    std::unique_ptr<testing::XRequestCounter> xRequests_;
    std::unique_ptr<testing::DBusTrafficMonitor> session_, accessibility_;
    std::shared_ptr<platform::RunningProcess> process_;
};

// Reads a process's figures from /proc.
double cpuSecondsOf(int pid);
std::uint64_t contextSwitchesOf(int pid);
// VmRSS and VmHWM, in MiB.
double residentMiBOf(int pid, const char* field = "VmRSS:");

}  // namespace dravel::bench
