#include "tests/support/desktop/XRequestCounter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dravel::testing {

namespace {

int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

// One client's connection and the reading of its requests: the set-up
// message first (12 bytes, then the authorisation's name and data, each
// padded to 4), then requests, whose length is in their header (in units of
// 4 bytes; 0 there means a 32-bit length follows, the big-requests form).
struct XRequestCounter::Link {
    int client = -1;
    int server = -1;
    std::atomic<std::uint64_t> requests{0};
    bool setUp = false;
    bool bigEndian = false;
    std::size_t skip = 0;
    unsigned char header[12];
    std::size_t held = 0;

    std::uint32_t card16(std::size_t at) const {
        return bigEndian ? (header[at] << 8) | header[at + 1] : header[at] | (header[at + 1] << 8);
    }
    std::uint32_t card32(std::size_t at) const {
        return bigEndian ? (std::uint32_t{header[at]} << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) |
                               header[at + 3]
                         : header[at] | (header[at + 1] << 8) | (header[at + 2] << 16) |
                               (std::uint32_t{header[at + 3]} << 24);
    }

    void read(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            if (skip > 0) {
                const std::size_t n = std::min(skip, size);
                skip -= n;
                data += n;
                size -= n;
                continue;
            }
            const std::size_t wanted = !setUp ? 12 : (held >= 4 && card16(2) == 0 ? 8 : 4);
            const std::size_t n = std::min(wanted - held, size);
            std::memcpy(header + held, data, n);
            held += n;
            data += n;
            size -= n;
            if (held < wanted) continue;
            if (!setUp) {
                bigEndian = header[0] == 'B';
                setUp = true;
                skip = padded(card16(6)) + padded(card16(8));
                held = 0;
                continue;
            }
            if (wanted == 4 && card16(2) == 0) continue;  // the 32-bit length comes next
            const std::size_t length = (wanted == 8 ? std::size_t{card32(4)} : std::size_t{card16(2)}) * 4;
            requests.fetch_add(1, std::memory_order_relaxed);
            skip = length > held ? length - held : 0;
            held = 0;
        }
    }
};

XRequestCounter::XRequestCounter(const std::string& serverDisplay) {
    if (serverDisplay.size() < 2 || serverDisplay[0] != ':') {
        error_ = "not a local display: " + serverDisplay;
        return;
    }
    serverSocket_ = "/tmp/.X11-unix/X" + serverDisplay.substr(1, serverDisplay.find('.') - 1);
    ::mkdir("/tmp/.X11-unix", 01777);
    for (int number = 400 + ::getpid() % 200; number < 1000 && listener_ < 0; ++number) {
        // The lock file keeps X servers choosing a display off this number.
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const int lockFd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFd < 0) continue;
        char pid[16];
        std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
        (void)!::write(lockFd, pid, 11);
        ::close(lockFd);
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 16) == 0) {
            listener_ = fd;
            display_ = ":" + std::to_string(number);
            socketPath_ = path;
            lockPath_ = lock;
            break;
        }
        if (fd >= 0) ::close(fd);
        ::unlink(lock.c_str());
    }
    if (listener_ < 0) {
        error_ = "no free display number for the request counter";
        return;
    }
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        return;
    }
    acceptor_ = std::thread([this] { serve(); });
}

XRequestCounter::~XRequestCounter() {
    if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& thread : threads_) thread.join();
    for (auto& link : links_) {
        ::close(link->client);
        ::close(link->server);
    }
    if (listener_ >= 0) ::close(listener_);
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
    if (!socketPath_.empty()) ::unlink(socketPath_.c_str());
    if (!lockPath_.empty()) ::unlink(lockPath_.c_str());
}

std::uint64_t XRequestCounter::requests() const {
    std::lock_guard lock(mutex_);
    std::uint64_t total = 0;
    for (const auto& link : links_) total += link->requests.load(std::memory_order_relaxed);
    return total;
}

int XRequestCounter::clients() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(links_.size());
}

void XRequestCounter::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = connectTo(serverSocket_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        std::lock_guard lock(mutex_);
        links_.push_back(link);
        threads_.emplace_back([link, stopFd = stop_[0]] { pass(link, stopFd); });
    }
}

void XRequestCounter::pass(const std::shared_ptr<Link>& link, int stopFd) {
    unsigned char buffer[1 << 16];
    for (;;) {
        pollfd fds[3] = {{link->client, POLLIN, 0}, {link->server, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents) return;
        for (int side = 0; side < 2; ++side) {
            if (!fds[side].revents) continue;
            const ssize_t n = ::read(fds[side].fd, buffer, sizeof buffer);
            if (n <= 0) {
                // One side went: the other learns of it as a closed socket.
                ::shutdown(link->client, SHUT_RDWR);
                ::shutdown(link->server, SHUT_RDWR);
                return;
            }
            if (side == 0) link->read(buffer, static_cast<std::size_t>(n));
            if (!writeAll(side == 0 ? link->server : link->client, buffer, static_cast<std::size_t>(n))) return;
        }
    }
}

}  // namespace dravel::testing
