#include "Platform/linux/PosixProcessLauncher.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dravel::platform {
namespace {

class PosixRunningProcess final : public RunningProcess {
public:
    explicit PosixRunningProcess(pid_t pid) : pid_(pid) {}

    std::int32_t processIdentifier() const override { return pid_; }
    bool isRunning() const override {
        std::lock_guard lock(mutex_);
        return !reaped_;
    }
    void interrupt() override { signalGroup(SIGINT); }
    void terminate() override { signalGroup(SIGTERM); }
    void kill() override { signalGroup(SIGKILL); }
    ProcessExitStatus waitUntilExit() override {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_; });
        return status_;
    }

    // Reaps the child if it has exited; the pid is never signalled after.
    bool tryReap(ProcessExitStatus& out) {
        std::lock_guard lock(mutex_);
        if (reaped_) return true;
        int raw = 0;
        pid_t result = ::waitpid(pid_, &raw, WNOHANG);
        if (result == 0) return false;
        reaped_ = true;
        if (result < 0) {
            out = ProcessExitStatus{ProcessExitStatus::Kind::exited, 255, 0, false};
        } else if (WIFSIGNALED(raw)) {
            out = ProcessExitStatus{ProcessExitStatus::Kind::signalled, 0, WTERMSIG(raw), false};
        } else {
            out = ProcessExitStatus{ProcessExitStatus::Kind::exited, WEXITSTATUS(raw), 0, false};
        }
        return true;
    }
    void signalGroup(int sig) {
        std::lock_guard lock(mutex_);
        if (!reaped_) ::kill(-pid_, sig);
    }
    void markDone(ProcessExitStatus status) {
        {
            std::lock_guard lock(mutex_);
            status_ = status;
            done_ = true;
        }
        finished_.notify_all();
    }

private:
    pid_t pid_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    bool reaped_ = false;
    bool done_ = false;
    ProcessExitStatus status_;
};

std::vector<std::string> buildEnvironment(const ProcessRequest& request) {
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        std::string key(text.substr(0, eq));
        if (!values.contains(key)) order.push_back(key);
        values[key] = std::string(text.substr(eq + 1));
    }
    for (const auto& key : request.environmentRemovals) values.erase(key);
    for (const auto& [key, value] : request.environmentOverrides) {
        if (!values.contains(key)) order.push_back(key);
        values[key] = value;
    }
    std::vector<std::string> out;
    for (const auto& key : order) {
        auto it = values.find(key);
        if (it != values.end()) out.push_back(key + "=" + it->second);
    }
    return out;
}

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void watch(std::shared_ptr<PosixRunningProcess> process, int outFd, int errFd, ProcessHandlers handlers,
           Clock& clock, Duration timeLimit, Duration grace) {
    std::optional<MonotonicTime> deadline;
    if (timeLimit > Duration::zero()) deadline = clock.now() + timeLimit;
    std::optional<MonotonicTime> killAt;
    bool timedOut = false;
    ProcessExitStatus status;
    bool exited = false;
    char buffer[65536];
    int quietTicksAfterExit = 0;

    auto readFrom = [&](int& fd, const std::function<void(std::string_view)>& handler) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (handler) handler(std::string_view(buffer, static_cast<std::size_t>(n)));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) closeIfOpen(fd);
        return false;
    };

    while (true) {
        pollfd fds[2];
        int count = 0;
        if (outFd >= 0) fds[count++] = pollfd{outFd, POLLIN, 0};
        if (errFd >= 0) fds[count++] = pollfd{errFd, POLLIN, 0};
        bool gotData = false;
        if (count > 0) {
            int ready = ::poll(fds, static_cast<nfds_t>(count), 20);
            if (ready > 0) {
                for (int i = 0; i < count; ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    if (fds[i].fd == outFd) gotData |= readFrom(outFd, handlers.onStandardOutput);
                    else if (fds[i].fd == errFd) gotData |= readFrom(errFd, handlers.onStandardError);
                }
            }
        } else if (!exited) {
            ::poll(nullptr, 0, 20);
        }
        if (!exited) exited = process->tryReap(status);
        if (exited) {
            // Drain what the child left; descendants that keep a pipe open
            // do not hold the exit back for long.
            if (outFd < 0 && errFd < 0) break;
            quietTicksAfterExit = gotData ? 0 : quietTicksAfterExit + 1;
            if (quietTicksAfterExit > 10) break;
            continue;
        }
        auto now = clock.now();
        if (deadline && !timedOut && now >= *deadline) {
            timedOut = true;
            process->terminate();
            killAt = *deadline + grace;
        }
        if (killAt && now >= *killAt) {
            process->kill();
            killAt.reset();
        }
    }
    closeIfOpen(outFd);
    closeIfOpen(errFd);
    status.timedOut = timedOut;
    if (handlers.onExit) handlers.onExit(status);
    process->markDone(status);
}

// Everything the child needs, prepared before the fork: between fork and
// exec the child only makes system calls (no allocation, no locks).
struct ChildSetup {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int outWrite = -1;  // -1: the null device
    int errWrite = -1;
    const char* workingDirectory = nullptr;
    bool limitsFileSize = false;
    rlimit fileSize{};
    bool setsFileCreationMask = false;
    mode_t fileCreationMask = 0;
    int report = -1;  // close-on-exec: receives the errno of a failed step
};

[[noreturn]] void failChild(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {}
    ::_exit(127);
}

// A descriptor above the standard three, so that placing one stream never
// overwrites another that is still to be placed.
int aboveStandardStreams(int fd) { return fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

[[noreturn]] void runChild(const ChildSetup& setup) {
    const int report = setup.report;
    if (::setpgid(0, 0) != 0) failChild(report, errno);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT, SIGCHLD, SIGXFSZ}) ::sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const int out = setup.outWrite >= 0 ? aboveStandardStreams(setup.outWrite) : null;
    const int err = setup.errWrite >= 0 ? aboveStandardStreams(setup.errWrite) : null;
    if (null < 0 || out < 0 || err < 0) failChild(report, errno);
    // dup2 leaves the copies without close-on-exec.
    if (::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) failChild(report, errno);
    if (setup.workingDirectory && ::chdir(setup.workingDirectory) != 0) failChild(report, errno);
    if (setup.limitsFileSize) {
        // A program ended at the limit by SIGXFSZ would otherwise dump core,
        // writing a file as large as its memory after all.
        const rlimit noCore{0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &setup.fileSize) != 0 || ::setrlimit(RLIMIT_CORE, &noCore) != 0)
            failChild(report, errno);
    }
    if (setup.setsFileCreationMask) ::umask(setup.fileCreationMask);
    ::execve(setup.path, setup.argv, setup.envp);
    failChild(report, errno);
}

}  // namespace

std::expected<std::shared_ptr<RunningProcess>, ProcessError> PosixProcessLauncher::launch(ProcessRequest request,
                                                                                          ProcessHandlers handlers) {
    const auto& exe = request.executable;
    if (exe.empty() || !exe.is_absolute()) return std::unexpected(ProcessError(ProcessError::Code::executableNotFound));
    if (hasNul(exe.native())) return std::unexpected(ProcessError(ProcessError::Code::invalidArgument));
    for (const auto& argument : request.arguments)
        if (hasNul(argument)) return std::unexpected(ProcessError(ProcessError::Code::invalidArgument));
    if (::access(exe.c_str(), F_OK) != 0) return std::unexpected(ProcessError(ProcessError::Code::executableNotFound));
    if (!isExecutableFile(exe)) return std::unexpected(ProcessError(ProcessError::Code::notExecutable));

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    auto cleanup = [&] {
        for (int* fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) closeIfOpen(*fd);
    };
    if (request.standardOutput == ProcessStream::pipe && ::pipe2(outPipe, O_CLOEXEC) != 0) {
        cleanup();
        return std::unexpected(ProcessError(ProcessError::Code::launchFailed, std::strerror(errno)));
    }
    if (request.standardError == ProcessStream::pipe && ::pipe2(errPipe, O_CLOEXEC) != 0) {
        cleanup();
        return std::unexpected(ProcessError(ProcessError::Code::launchFailed, std::strerror(errno)));
    }

    std::vector<std::string> argvStorage;
    argvStorage.push_back(exe.filename().string());
    for (const auto& argument : request.arguments) argvStorage.push_back(argument);
    std::vector<char*> argv;
    for (auto& argument : argvStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto envStorage = buildEnvironment(request);
    std::vector<char*> envp;
    for (auto& entry : envStorage) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        cleanup();
        return std::unexpected(ProcessError(ProcessError::Code::launchFailed, std::strerror(errno)));
    }
    ChildSetup setup;
    setup.path = exe.c_str();
    setup.argv = argv.data();
    setup.envp = envp.data();
    setup.outWrite = outPipe[1];
    setup.errWrite = errPipe[1];
    setup.workingDirectory = request.workingDirectory ? request.workingDirectory->c_str() : nullptr;
    if (request.fileSizeLimit) {
        setup.limitsFileSize = true;
        setup.fileSize.rlim_cur = setup.fileSize.rlim_max = static_cast<rlim_t>(*request.fileSizeLimit);
    }
    if (request.fileCreationMask) {
        setup.setsFileCreationMask = true;
        setup.fileCreationMask = static_cast<mode_t>(*request.fileCreationMask & 0777);
    }
    setup.report = report[1];

    pid_t pid = ::fork();
    if (pid == 0) runChild(setup);
    int forkError = pid < 0 ? errno : 0;
    closeIfOpen(report[1]);
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    if (pid < 0) {
        closeIfOpen(report[0]);
        cleanup();
        return std::unexpected(ProcessError(ProcessError::Code::launchFailed, std::strerror(forkError)));
    }
    // The report pipe closes on exec; an errno arrives when a step failed.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    closeIfOpen(report[0]);
    if (got > 0) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
        cleanup();
        return std::unexpected(ProcessError(ProcessError::Code::launchFailed, std::strerror(childError)));
    }

    auto process = std::make_shared<PosixRunningProcess>(pid);
    std::thread(watch, process, outPipe[0], errPipe[0], std::move(handlers), std::ref(clock_), request.timeLimit,
                request.gracePeriod)
        .detach();
    return process;
}

}  // namespace dravel::platform
