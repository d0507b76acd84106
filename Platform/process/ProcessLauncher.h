#pragma once

// The child-process facility: a program started by its argument list (never
// through a shell) in a process group of its own, with its standard streams
// connected to pipes or to the null device, an exit status, stop signals
// for the whole group, an optional time limit that terminates the group
// and kills it after a grace period, and an optional cap on the size of the
// files it writes.

#include "Platform/runloop/Clock.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform {

enum class ProcessStream { nullDevice, pipe };

struct ProcessExitStatus {
    enum class Kind { exited, signalled };
    Kind kind = Kind::exited;
    int code = 0;    // the exit code when it exited
    int signal = 0;  // the signal that ended it when signalled
    // True when the time limit made the facility stop the group.
    bool timedOut = false;

    bool succeeded() const { return kind == Kind::exited && code == 0; }
    // The exit code, or 128 + the signal number, as shells report it.
    int terminationStatus() const { return kind == Kind::exited ? code : 128 + signal; }
    friend bool operator==(const ProcessExitStatus&, const ProcessExitStatus&) = default;
};

struct ProcessRequest {
    // An absolute path to the program; never looked up through PATH here.
    std::filesystem::path executable;
    // Arguments after the program's name.
    std::vector<std::string> arguments;
    // This process's environment with these set (replacing existing values)
    // and these removed.
    std::vector<std::pair<std::string, std::string>> environmentOverrides;
    std::vector<std::string> environmentRemovals;
    std::optional<std::filesystem::path> workingDirectory;
    ProcessStream standardOutput = ProcessStream::nullDevice;
    ProcessStream standardError = ProcessStream::nullDevice;
    // Standard input is always the null device.

    // Zero or less: no limit. Measured on the facility's clock.
    Duration timeLimit = Duration::zero();
    // After the time limit's SIGTERM, SIGKILL follows this long after.
    Duration gracePeriod = std::chrono::seconds(5);
    // The largest file, in bytes, the program may write: a write past it
    // fails, and the program is ended by SIGXFSZ unless it handles that
    // (with no core dump). Set before the program starts, so it holds from
    // its first write.
    std::optional<std::uint64_t> fileSizeLimit;
    // The program's file-creation mask (umask), such as 077 for files only
    // its user may read; none: this process's own.
    std::optional<unsigned> fileCreationMask;
};

struct ProcessHandlers {
    // Chunks of the pipes, in order, on the facility's reader thread. Both
    // streams are drained before `onExit` runs.
    std::function<void(std::string_view chunk)> onStandardOutput;
    std::function<void(std::string_view chunk)> onStandardError;
    // Exactly once, last, on the reader thread.
    std::function<void(ProcessExitStatus)> onExit;
};

class ProcessError {
public:
    enum class Code { executableNotFound, notExecutable, launchFailed, invalidArgument };
    ProcessError(Code code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}
    Code code() const { return code_; }
    const std::string& detail() const { return detail_; }
    std::string description() const;
    friend bool operator==(const ProcessError& a, const ProcessError& b) { return a.code_ == b.code_; }

private:
    Code code_;
    std::string detail_;
};

// A started child. Signals go to its whole process group; once the child has
// exited and been reaped they do nothing.
class RunningProcess {
public:
    virtual ~RunningProcess() = default;
    virtual std::int32_t processIdentifier() const = 0;
    virtual bool isRunning() const = 0;
    // SIGINT to the group: lets a program stop in an orderly way.
    virtual void interrupt() = 0;
    // SIGTERM to the group.
    virtual void terminate() = 0;
    // SIGKILL to the group.
    virtual void kill() = 0;
    // Blocks until `onExit` has run; returns the status.
    virtual ProcessExitStatus waitUntilExit() = 0;
};

class ProcessLaunching {
public:
    virtual ~ProcessLaunching() = default;
    virtual std::expected<std::shared_ptr<RunningProcess>, ProcessError> launch(ProcessRequest request,
                                                                                ProcessHandlers handlers) = 0;
};

// Looks `name` up in the folders of a PATH-style list. Empty and relative
// entries are ignored (a relative entry would resolve against whatever the
// working directory happens to be). A name with a "/" is refused.
std::optional<std::filesystem::path> findExecutableInPath(std::string_view name, std::string_view pathList);
// True for a regular file the current user may execute.
bool isExecutableFile(const std::filesystem::path& path);

}  // namespace dravel::platform
