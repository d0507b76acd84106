#include "Platform/linux/LoopbackOriginGate.h"

#include "Platform/foundation/Text.h"
#include "Platform/http/NetworkAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>

namespace dravel::platform {

namespace {

constexpr std::size_t kMaximumRequestBytes = 8 * 1024;
constexpr int kRequestLimitMilliseconds = 10000;
// The first byte of a TLS handshake record: a client's hello.
constexpr unsigned char kTLSHandshake = 0x16;

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string lowercased(std::string_view text) { return text::lowercased(text); }

// "host:port" of a CONNECT request, brackets taken off an IPv6 host.
std::optional<std::pair<std::string, std::uint16_t>> authority(std::string_view target) {
    const auto colon = target.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view host = target.substr(0, colon);
    const std::string_view portText = target.substr(colon + 1);
    if (host.front() == '[') {
        if (host.size() < 2 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    }
    unsigned port = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
        return std::nullopt;
    return std::pair(std::string(host), static_cast<std::uint16_t>(port));
}

}  // namespace

std::expected<std::unique_ptr<LoopbackOriginGate>, std::string> LoopbackOriginGate::open(Options options) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::unexpected(std::string("no socket for the download proxy"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return std::unexpected(std::string("the download proxy could not listen on 127.0.0.1"));
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        ::close(listener);
        return std::unexpected(std::string("no event descriptor for the download proxy"));
    }
    return std::unique_ptr<LoopbackOriginGate>(
        new LoopbackOriginGate(std::move(options), listener, stop, ntohs(address.sin_port)));
}

LoopbackOriginGate::LoopbackOriginGate(Options options, int listener, int stop, int port)
    : options_(std::move(options)), listener_(listener), stop_(stop), port_(port) {
    options_.host = lowercased(options_.host);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackOriginGate::~LoopbackOriginGate() {
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    {
        // A thread blocked in a send or a connect on these wakes now.
        std::lock_guard lock(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) connection.join();
    ::close(listener_);
    ::close(stop_);
}

std::string LoopbackOriginGate::proxyURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackOriginGate::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

void LoopbackOriginGate::track(int fd, bool add) {
    std::lock_guard lock(mutex_);
    if (add) {
        open_.insert(fd);
        if (stopping_) ::shutdown(fd, SHUT_RDWR);
    } else {
        open_.erase(fd);
    }
}

void LoopbackOriginGate::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (stopping_ || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        track(client, true);
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, client] {
            serve(client);
            track(client, false);
            ::close(client);
        });
    }
}

void LoopbackOriginGate::noteRefusal(const std::string& what) {
    {
        std::lock_guard lock(mutex_);
        if (refused_.size() < 64) refused_.push_back(what);
    }
    if (options_.onRefused) options_.onRefused(what);
}

void LoopbackOriginGate::refuse(int client, const std::string& what) {
    noteRefusal(what);
    static constexpr std::string_view answer = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(client, answer.data(), answer.size());
}

void LoopbackOriginGate::serve(int client) {
    // The request's head, within its bounds of size and time.
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestLimitMilliseconds);
    std::size_t end = std::string::npos;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > kMaximumRequestBytes) return refuse(client, "a request too long to be a tunnel's");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd fds[2] = {{client, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0 || (fds[1].revents & POLLIN)) return;
        char buffer[2048];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::string pending = head.substr(end + 4);
    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace == std::string_view::npos ? line.size() : firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos ||
        line.substr(0, firstSpace) != "CONNECT") {
        // A proxied request for a plain address (http, ftp): its scheme and
        // host only, a query may carry a token.
        std::string target(line.substr(0, std::min<std::size_t>(line.size(), 200)));
        if (auto query = target.find('?'); query != std::string::npos) target.resize(query);
        return refuse(client, target);
    }
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const auto asked = authority(target);
    if (!asked || lowercased(asked->first) != options_.host || asked->second != options_.port)
        return refuse(client, std::string(target.substr(0, 200)));

    const int origin = connectToOrigin();
    if (origin < 0) {
        static constexpr std::string_view answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
        sendAll(client, answer.data(), answer.size());
        return;
    }
    track(origin, true);
    static constexpr std::string_view established = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (sendAll(client, established.data(), established.size())) relay(client, origin, std::move(pending));
    track(origin, false);
    ::close(origin);
}

int LoopbackOriginGate::connectToOrigin() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    if (::getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int connected = -1;
    for (addrinfo* a = found; a && connected < 0 && !stopping_; a = a->ai_next) {
        char numeric[NI_MAXHOST] = {};
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // Judged by the address it is about to reach, not by the name.
        if (options_.publicOnly && !NetworkAddress::isPublic(numeric)) continue;
        const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        track(fd, true);
        bool made = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        if (!made && errno == EINPROGRESS) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(options_.connectLimit.count())) > 0 && (fds[0].revents & POLLOUT)) {
                int error = 0;
                socklen_t size = sizeof error;
                made = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
        track(fd, false);
        if (made) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            connected = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

void LoopbackOriginGate::relay(int client, int origin, std::string pending) {
    char buffer[64 * 1024];
    bool checked = !options_.tlsOnly;
    for (;;) {
        if (!checked) {
            // The conversation must open with a TLS handshake.
            if (pending.empty()) {
                pollfd fds[2] = {{client, POLLIN, 0}, {stop_, POLLIN, 0}};
                if (::poll(fds, 2, kRequestLimitMilliseconds) <= 0 || (fds[1].revents & POLLIN)) return;
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) return;
                pending.assign(buffer, static_cast<std::size_t>(n));
            }
            if (static_cast<unsigned char>(pending.front()) != kTLSHandshake) {
                noteRefusal("http://" + options_.host + ":" + std::to_string(options_.port));
                return;
            }
            checked = true;
        }
        if (!pending.empty()) {
            if (!sendAll(origin, pending.data(), pending.size())) return;
            pending.clear();
        }
        pollfd fds[3] = {{client, POLLIN, 0}, {origin, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents & POLLIN) return;
        for (int side = 0; side < 2; ++side) {
            if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            if (!sendAll(fds[1 - side].fd, buffer, static_cast<std::size_t>(n))) return;
        }
    }
}

}  // namespace dravel::platform
