#include "tests/support/desktop/XvfbSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace dravel::testing {

namespace {

constexpr auto kStopLimit = std::chrono::seconds(5);
// The descriptor on which a child says that it is ready.
constexpr int kReadyFd = 3;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void restoreValue(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// The first line that arrives on `fd` before `deadline`; nothing when the
// writer closes its end or the time runs out.
std::optional<std::string> readLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace

// A child process whose standard error goes to a log file of its own, and
// which says that it is ready on a pipe.
struct XvfbSession::Child {
    pid_t pid = -1;
    int readyFd = -1;
    std::string logPath;

    ~Child() { stop(); }

    // Starts `args`, with the pipe's writing end as the child's descriptor
    // `kReadyFd`.
    bool start(std::vector<std::string> args) {
        char logTemplate[] = "/tmp/dravel-desktop-XXXXXX";
        const int logFd = ::mkstemp(logTemplate);
        if (logFd < 0) return false;
        logPath = logTemplate;
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            ::close(logFd);
            return false;
        }
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, logFd, 1);
        posix_spawn_file_actions_adddup2(&actions, logFd, 2);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kReadyFd);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group, so that a terminal's Ctrl-C reaches only the
        // test, which then stops its children in order.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        ::close(logFd);
        readyFd = pipeFds[0];
        return pid > 0;
    }

    std::string log() const {
        std::ifstream in(logPath);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // Asks the child to end, waits a bounded while, then ends it for sure.
    void stop() {
        if (readyFd >= 0) ::close(readyFd);
        readyFd = -1;
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            if (!exitsWithin(kStopLimit)) ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (!logPath.empty()) ::unlink(logPath.c_str());
        logPath.clear();
    }

    bool exitsWithin(std::chrono::seconds limit) const {
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidFd < 0) return false;
        pollfd waiting{pidFd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
        } while (ready < 0 && errno == EINTR);
        ::close(pidFd);
        return ready > 0;
    }
};

XvfbSession::XvfbSession(XvfbSessionOptions options) : options_(options) {
    if (!makeRuntimeFolder()) return;
    if (!startServer()) return;
    if (options_.sessionBus && !startBus()) return;
    exportEnvironment();
    ready_ = true;
}

XvfbSession::~XvfbSession() {
    restoreEnvironment();
    // The bus first: its clients may still hold the display.
    bus_.reset();
    server_.reset();
    if (!runtimeFolder_.empty()) {
        restoreValue("XDG_RUNTIME_DIR", savedRuntimeFolder_);
        std::error_code ignored;
        std::filesystem::remove_all(runtimeFolder_, ignored);
    }
}

std::vector<int> XvfbSession::processTree(int pid) {
    // Parent of every process, from /proc/<pid>/stat's fourth field.
    std::vector<std::pair<int, int>> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<int> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [child, parent] : parents)
            if (parent == tree[i]) tree.push_back(child);
    return tree;
}

void XvfbSession::killAtOnce(const std::vector<int>& pids) {
    for (int pid : pids)
        if (pid > 0) ::kill(pid, SIGKILL);
}

std::vector<int> XvfbSession::processTrees() const {
    std::vector<int> all;
    for (const Child* child : {server_.get(), bus_.get()}) {
        if (!child || child->pid <= 0) continue;
        const std::vector<int> tree = processTree(child->pid);
        all.insert(all.end(), tree.begin(), tree.end());
    }
    return all;
}

void XvfbSession::killServer() {
    if (!server_ || server_->pid <= 0) return;
    ::kill(server_->pid, SIGKILL);
    ::waitpid(server_->pid, nullptr, 0);
    server_->pid = -1;
}

bool XvfbSession::makeRuntimeFolder() {
    // Services the bus starts on demand (the accessibility bus above all)
    // keep their sockets under the runtime folder; a folder of the session's
    // own keeps sessions that run side by side from taking each other's.
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "dravel-session-XXXXXX").string();
    if (!::mkdtemp(folderTemplate.data())) {
        error_ = "no runtime folder for the session: " + std::string(std::strerror(errno));
        return false;
    }
    runtimeFolder_ = folderTemplate;
    savedRuntimeFolder_ = environmentValue("XDG_RUNTIME_DIR");
    // Set before the bus starts: what it launches inherits its environment.
    ::setenv("XDG_RUNTIME_DIR", runtimeFolder_.c_str(), 1);
    return true;
}

bool XvfbSession::startServer() {
    server_ = std::make_unique<Child>();
    const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x" +
                               std::to_string(options_.depth);
    // The server writes its display number once it accepts connections.
    if (!server_->start({"Xvfb", "-displayfd", std::to_string(kReadyFd), "-screen", "0", screen, "-nolisten", "tcp",
                         "-noreset", "+extension", "RANDR"})) {
        error_ = "Xvfb could not be started (is the xvfb package installed?)";
        return false;
    }
    const auto number = readLine(server_->readyFd, std::chrono::steady_clock::now() + options_.startupLimit);
    if (!number || number->empty()) {
        error_ = "Xvfb did not announce its display: " + server_->log();
        return false;
    }
    display_ = ":" + *number;
    return true;
}

bool XvfbSession::startBus() {
    bus_ = std::make_unique<Child>();
    if (!bus_->start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                      "--print-address=" + std::to_string(kReadyFd)})) {
        error_ = "dbus-daemon could not be started";
        return false;
    }
    const auto address = readLine(bus_->readyFd, std::chrono::steady_clock::now() + options_.startupLimit);
    if (!address || address->empty()) {
        error_ = "dbus-daemon did not announce its address: " + bus_->log();
        return false;
    }
    busAddress_ = *address;
    return true;
}

void XvfbSession::exportEnvironment() {
    savedDisplay_ = environmentValue("DISPLAY");
    savedBusAddress_ = environmentValue("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("DISPLAY", display_.c_str(), 1);
    if (!busAddress_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
    exported_ = true;
}

void XvfbSession::restoreEnvironment() {
    if (!exported_) return;
    restoreValue("DISPLAY", savedDisplay_);
    restoreValue("DBUS_SESSION_BUS_ADDRESS", savedBusAddress_);
    exported_ = false;
}

std::unique_ptr<XvfbSession>& XvfbTest::shared() {
    static std::unique_ptr<XvfbSession> session;
    return session;
}

void XvfbTest::SetUpTestSuite() { shared() = std::make_unique<XvfbSession>(); }

void XvfbTest::TearDownTestSuite() { shared().reset(); }

void XvfbTest::SetUp() {
    ASSERT_TRUE(shared() && shared()->ready()) << (shared() ? shared()->error() : "no session");
}

XvfbSession& XvfbTest::session() { return *shared(); }

}  // namespace dravel::testing
