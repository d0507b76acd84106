#include "tests/support/http/TestHTTPServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace dravel::testing {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// Reads one request; false when the peer closed or sent garbage. Bounded by
// a 10-second wait for each read.
bool readRequest(int fd, ReceivedRequest& out) {
    std::string buffer;
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer[0] == '\x16') return false;  // a TLS handshake, not HTTP
    }
    std::string head = buffer.substr(0, headEnd);
    std::string rest = buffer.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    out.method = requestLine.substr(0, firstSpace);
    out.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        std::size_t end = head.find("\r\n", at);
        if (end == std::string::npos) end = head.size();
        std::string line = head.substr(at, end - at);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            out.headers.emplace_back(line.substr(0, colon), value);
        }
        at = end + 2;
    }
    std::size_t length = 0;
    if (out.hasHeader("Content-Length")) length = std::stoul(out.header("Content-Length"));
    while (rest.size() < length) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return false;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        rest.append(chunk, static_cast<std::size_t>(n));
    }
    out.body = rest.substr(0, length);
    return true;
}

}  // namespace

std::string ReceivedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (sameIgnoringCase(n, name)) return v;
    return {};
}

bool ReceivedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameIgnoringCase(h.first, name); });
}

bool ServerConnection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ServerConnection::respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                               std::string_view body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [n, v] : headers) out += n + ": " + v + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return write(out);
}

bool ServerConnection::startChunked(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [n, v] : headers) out += n + ": " + v + "\r\n";
    out += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    return write(out);
}

bool ServerConnection::chunk(std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return write(size) && write(data) && write("\r\n");
}

bool ServerConnection::endChunks() { return write("0\r\n\r\n"); }

bool ServerConnection::waitForPeerClose(std::chrono::milliseconds limit) {
    // Sleeps in poll until the peer sends or closes; bytes it sends are
    // read and dropped. The limit only guards against a peer that never
    // closes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[256];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

TestHTTPServer::TestHTTPServer(Handler handler, int port, std::string host)
    : handler_(std::move(handler)), address_(std::move(host)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, address_.c_str(), &address.sin_addr);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bound_ = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::listen(listenFd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TestHTTPServer::~TestHTTPServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    {
        std::lock_guard lock(mutex_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : connections_) t.join();
}

std::string TestHTTPServer::url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

std::size_t TestHTTPServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

std::vector<ReceivedRequest> TestHTTPServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestHTTPServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void TestHTTPServer::acceptLoop() {
    // Blocks in accept until a client connects; the destructor's shutdown of
    // the listening socket wakes it.
    while (!stopping_) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            break;
        }
        std::lock_guard lock(mutex_);
        ++accepted_;
        openFds_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void TestHTTPServer::serve(int fd) {
    ReceivedRequest request;
    if (readRequest(fd, request)) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        arrived_.notify_all();
        ServerConnection connection(fd);
        handler_(request, connection);
    } else {
        ServerConnection(fd).write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
    }
    std::lock_guard lock(mutex_);
    std::erase(openFds_, fd);
    ::close(fd);
}

}  // namespace dravel::testing
