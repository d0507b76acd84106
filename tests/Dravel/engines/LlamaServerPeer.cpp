#include "tests/Dravel/engines/LlamaServerPeer.h"

#include "tests/Dravel/engines/EngineTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace dravel::testing {

namespace {
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
}  // namespace

LlamaServerPeer::LlamaServerPeer() {
    port_ = freeLoopbackPort();
    std::vector<std::string> args{DRAVEL_LLAMA_SERVER_PATH, "-m", DRAVEL_ENGINES_TINY_MODEL_PATH, "--host", "127.0.0.1",
                                  "--port", std::to_string(port_), "-c", "512", "-t", "2", "--no-webui",
                                  "--alias", "tiny", "-np", "2"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    pid_ = pid;
    if (pid_ <= 0) return;

    NetworkFixture net;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !ready_) {
        std::optional<int> status;
        platform::HTTPRequest request;
        request.url = baseURL() + "/health";
        request.timeout = std::chrono::seconds(2);
        net.http.send(request, {}, [&](auto response) { status = response ? response->head.statusCode : -1; });
        net.runLoop.runUntil([&] { return status.has_value(); }, std::chrono::seconds(5));
        // The completion may arrive on the executor without the loop; wait briefly for it.
        for (int i = 0; i < 50 && !status; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (status == 200) ready_ = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

LlamaServerPeer::~LlamaServerPeer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace dravel::testing
