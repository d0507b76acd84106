#include "tests/Launch/DravelProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace dravel::testing {

namespace fs = std::filesystem;

DravelProgram::DravelProgram(const fs::path& home, const std::vector<std::string>& arguments,
                             const Environment& environment) {
    std::vector<std::string> env;
    auto overridden = [&](const std::string& name) {
        for (const auto& [n, v] : environment)
            if (n == name) return true;
        return name == "HOME" || name.starts_with("XDG_");
    };
    for (char** e = ::environ; *e; ++e) {
        const std::string entry(*e);
        if (!overridden(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    env.push_back("HOME=" + home.string());
    for (const char* xdg : {"XDG_CONFIG_HOME=config", "XDG_DATA_HOME=data", "XDG_STATE_HOME=state",
                            "XDG_CACHE_HOME=cache"}) {
        const std::string s(xdg);
        env.push_back(s.substr(0, s.find('=') + 1) + (home / s.substr(s.find('=') + 1)).string());
    }
    for (const auto& [name, value] : environment)
        if (value) env.push_back(name + "=" + *value);
    std::vector<std::string> args{DRAVEL_BINARY};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    errorPath_ = home / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

DravelProgram::~DravelProgram() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> DravelProgram::exitStatus(std::chrono::seconds limit) {
    if (status_) return status_;
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd < 0) return std::nullopt;
    pollfd waiting{pidFd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
    ::close(pidFd);
    if (ready <= 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool DravelProgram::isStopped() const {
    std::error_code ec;
    bool any = false;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
        std::string stat;
        if (FILE* f = std::fopen((task.path() / "stat").c_str(), "r")) {
            char buffer[512];
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
            stat.assign(buffer, n);
            std::fclose(f);
        }
        // The state follows the command's closing parenthesis.
        const auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') return false;
        any = true;
    }
    return any;
}

std::string DravelProgram::errors() const {
    std::string text;
    if (FILE* f = std::fopen(errorPath_.c_str(), "r")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace dravel::testing
