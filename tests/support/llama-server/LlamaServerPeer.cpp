#include "tests/support/llama-server/LlamaServerPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

extern char** environ;

namespace dravel::testing {

namespace {

constexpr std::size_t kKeptLines = 40;
constexpr auto kStopLimit = std::chrono::seconds(10);

// The port of a line such as "listening on http://127.0.0.1:41357", if the
// line announces one.
std::optional<int> announcedPort(const std::string& line) {
    if (line.find("listening") == std::string::npos) return std::nullopt;
    const auto colon = line.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::size_t at = colon + 1;
    while (at < line.size() && line[at] == ' ') ++at;
    int port = 0;
    std::size_t digits = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) && digits < 6) {
        port = port * 10 + (line[at++] - '0');
        ++digits;
    }
    if (digits == 0 || port <= 0 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::string LlamaServerOptions::defaultBinary() { return DRAVEL_LLAMA_SERVER_PATH; }

LlamaServerPeer::LlamaServerPeer(LlamaServerOptions options) {
    std::vector<std::string> args{options.binary, "-m", options.modelPath, "--host", "127.0.0.1", "--port", "0",
                                  "-c", std::to_string(options.contextTokens), "-t", std::to_string(options.threads),
                                  "--no-webui"};
    if (!options.alias.empty()) args.insert(args.end(), {"--alias", options.alias});
    if (options.batchSize) args.insert(args.end(), {"-b", std::to_string(*options.batchSize)});
    if (options.parallelSlots) args.insert(args.end(), {"-np", std::to_string(*options.parallelSlots)});
    args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The server's output comes through a pipe: its lines say when it
    // listens, and the pipe's end says that it has gone.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    pid_ = pid;
    if (pid_ <= 0) {
        ::close(pipeFds[0]);
        return;
    }
    reader_ = std::thread([this, fd = pipeFds[0]] { readOutput(fd); });

    // Each new line is a moment to ask: once the port is announced, /health
    // says whether the model is loaded.
    const auto deadline = std::chrono::steady_clock::now() + options.startupLimit;
    std::size_t seen = 0;
    std::unique_lock lock(mutex_);
    while (!ready_) {
        if (!changed_.wait_until(lock, deadline, [&] { return lineCount_ > seen || outputClosed_; })) break;
        if (outputClosed_) break;
        seen = lineCount_;
        if (!announcedPort_) continue;
        port_ = *announcedPort_;
        lock.unlock();
        const bool healthy = answersHealth();
        lock.lock();
        ready_ = healthy;
    }
}

LlamaServerPeer::~LlamaServerPeer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kStopLimit, [&] { return outputClosed_; })) ::kill(pid_, SIGKILL);
        lock.unlock();
        ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
}

std::string LlamaServerPeer::output() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : lines_) out += line + "\n";
    return out;
}

void LlamaServerPeer::readOutput(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            {
                std::lock_guard lock(mutex_);
                if (!announcedPort_) announcedPort_ = announcedPort(line);
                lines_.push_back(std::move(line));
                if (lines_.size() > kKeptLines) lines_.erase(lines_.begin());
                ++lineCount_;
            }
            changed_.notify_all();
        }
    }
    ::close(fd);
    {
        std::lock_guard lock(mutex_);
        outputClosed_ = true;
    }
    changed_.notify_all();
}

bool LlamaServerPeer::answersHealth() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Upper bounds for a server that accepts and never answers.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[1024];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) response.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return response.starts_with("HTTP/1.1 200");
}

}  // namespace dravel::testing
