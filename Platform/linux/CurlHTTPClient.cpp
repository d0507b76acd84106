#include "Platform/linux/CurlHTTPClient.h"

#include "Platform/linux/LoopbackOriginGate.h"

#include "Platform/http/LineSplitter.h"
#include "Platform/http/NetworkAddress.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace dravel::platform {
namespace {

constexpr int kPollMilliseconds = 50;
constexpr std::uint64_t kProgressStep = 256 * 1024;

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

struct CurlURL {
    CURLU* handle = curl_url();
    ~CurlURL() { curl_url_cleanup(handle); }
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* value = nullptr;
        if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
        std::string out(value);
        curl_free(value);
        return out;
    }
};

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    friend bool operator==(const Origin&, const Origin&) = default;
};

enum class URLProblem { invalid, unsupported };

std::expected<Origin, URLProblem> originOf(const std::string& url) {
    CurlURL parsed;
    if (curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::unexpected(URLProblem::invalid);
    auto scheme = parsed.part(CURLUPART_SCHEME);
    if (!scheme) return std::unexpected(URLProblem::invalid);
    std::string s = lowered(*scheme);
    if (s != "http" && s != "https") return std::unexpected(URLProblem::unsupported);
    auto host = parsed.part(CURLUPART_HOST);
    auto port = parsed.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) return std::unexpected(URLProblem::invalid);
    return Origin{s, lowered(*host), *port};
}

// A Location value resolved against the address that sent it.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
    CurlURL parsed;
    if (curl_url_set(parsed.handle, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(parsed.handle, CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    return parsed.part(CURLUPART_URL);
}

// Where a redirect wanted to go, for the user: its scheme and host only (a
// query can carry a token).
std::string describeTarget(const std::string& url) {
    CurlURL parsed;
    if (curl_url_set(parsed.handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return "an address that could not be read";
    return lowered(parsed.part(CURLUPART_SCHEME).value_or("")) + "://" + parsed.part(CURLUPART_HOST).value_or("");
}

std::string_view scopeWords(NetworkAddress::Scope scope) {
    using S = NetworkAddress::Scope;
    switch (scope) {
        case S::loopback: return "on this computer";
        case S::linkLocal:
        case S::privateNetwork: return "on the local network";
        case S::unspecified: return "an unspecified address";
        case S::notRoutable: return "in a reserved range";
        case S::publicInternet: return "on the Internet";
        case S::invalid: break;
    }
    return "not an Internet address";
}

// Whether the environment sends HTTPS requests to `host` through a proxy, as
// libcurl reads it (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, with the
// exceptions of no_proxy / NO_PROXY).
bool environmentProxiesHTTPS(std::string_view host) {
    auto variable = [](const char* lower, const char* upper) -> std::string_view {
        const char* value = std::getenv(lower);
        if (!value || !*value) value = std::getenv(upper);
        return value ? value : "";
    };
    if (variable("https_proxy", "HTTPS_PROXY").empty() && variable("all_proxy", "ALL_PROXY").empty()) return false;
    std::string_view exceptions = variable("no_proxy", "NO_PROXY");
    while (!exceptions.empty()) {
        const auto comma = exceptions.find(',');
        std::string_view entry = trimmed(exceptions.substr(0, comma));
        exceptions = comma == std::string_view::npos ? std::string_view() : exceptions.substr(comma + 1);
        if (entry == "*") return false;
        while (entry.starts_with('.')) entry.remove_prefix(1);
        if (entry.empty()) continue;
        const std::string name = lowered(entry);
        if (host == name || (host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.'))
            return false;
    }
    return true;
}

std::string durationText(Duration duration) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    if (milliseconds < 1000) return std::to_string(milliseconds) + " ms";
    return std::to_string(milliseconds / 1000) + " s";
}

HTTPError errorFor(CURLcode code, const char* buffer, long systemError) {
    std::string detail = buffer && *buffer ? buffer : curl_easy_strerror(code);
    // libcurl's words for a failed connection say only that it failed; the
    // system's say why (refused, no route, unreachable network).
    if (code == CURLE_COULDNT_CONNECT && systemError != 0) {
        const std::string reason = std::strerror(static_cast<int>(systemError));
        constexpr std::string_view generic = "Couldn't connect to server";
        if (detail.ends_with(generic)) detail.replace(detail.size() - generic.size(), generic.size(), reason);
        else if (detail.find(reason) == std::string::npos) detail += ": " + reason;
    }
    using C = HTTPError::Code;
    switch (code) {
        case CURLE_URL_MALFORMAT: return {C::invalidURL, detail};
        // The scheme is checked before any transfer, so libcurl's verdict
        // here is about the answer (an HTTP/0.9 or non-HTTP reply).
        case CURLE_UNSUPPORTED_PROTOCOL: return {C::badServerResponse, detail};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return {C::cannotFindHost, detail};
        case CURLE_COULDNT_CONNECT: return {C::cannotConnectToHost, detail};
        case CURLE_OPERATION_TIMEDOUT: return {C::timedOut, detail};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED: return {C::secureConnectionFailed, detail};
        case CURLE_TOO_MANY_REDIRECTS: return {C::tooManyRedirects, detail};
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return {C::networkConnectionLost, detail};
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_RANGE_ERROR: return {C::badServerResponse, detail};
        case CURLE_ABORTED_BY_CALLBACK: return {C::cancelled, detail};
        default: return {C::unknown, detail};
    }
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request, its redirects included, on the calling thread.
class Transfer {
public:
    // Called with the final response's head; false aborts with `abortError`.
    std::function<bool(const HTTPResponseHead&)> onHead;
    // Called with body bytes of the final response; false aborts.
    std::function<bool(std::string_view)> onBody;
    std::optional<HTTPError> abortError;

    Transfer(HTTPRequest request, CancellationToken token, Clock& clock)
        : request_(std::move(request)), token_(std::move(token)), clock_(clock) {}

    std::expected<HTTPResponseHead, HTTPError> run() {
        if (request_.method.empty() || hasLineBreak(request_.method))
            return std::unexpected(HTTPError(HTTPError::Code::invalidRequest, "bad method"));
        for (const auto& [name, value] : request_.headers.fields())
            if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos)
                return std::unexpected(HTTPError(HTTPError::Code::invalidRequest, "bad header field"));
        auto original = originOf(request_.url);
        if (!original) {
            return std::unexpected(HTTPError(original.error() == URLProblem::invalid ? HTTPError::Code::invalidURL
                                                                                    : HTTPError::Code::unsupportedURL));
        }
        original_ = *original;
        started_ = clock_.now();

        std::string url = request_.url;
        std::string method = request_.method;
        std::string body = request_.body;
        HTTPHeaders headers = request_.headers;
        for (int redirects = 0;; ++redirects) {
            if (token_.isCancelled()) return std::unexpected(HTTPError(HTTPError::Code::cancelled));
            auto hop = perform(url, method, body, headers, redirects);
            if (!hop) return std::unexpected(hop.error());
            if (!following_) return *hop;
            if (redirects >= request_.maxRedirects)
                return std::unexpected(HTTPError(HTTPError::Code::tooManyRedirects));
            int status = hop->statusCode;
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                if (method != "HEAD") method = "GET";
                body.clear();
                headers.remove("Content-Type");
                headers.remove("Content-Length");
            }
            url = nextURL_;
        }
    }

private:
    std::expected<HTTPResponseHead, HTTPError> perform(const std::string& url, const std::string& method,
                                                       const std::string& body, const HTTPHeaders& headers, int hop) {
        head_ = HTTPResponseHead{};
        head_.url = url;
        headComplete_ = false;
        following_ = false;
        nextURL_.clear();
        abortError.reset();
        refusedAddress_.reset();

        auto origin = originOf(url);
        if (!origin) return std::unexpected(HTTPError(HTTPError::Code::unsupportedURL));
        bool sameOrigin = *origin == original_;
        // A redirect back to the first origin reaches the address the first
        // request reached; one to another origin only a public address.
        const bool guarded = request_.redirectPolicy == RedirectPolicy::publicHTTPS && hop > 0;
        curl_slist* pins = nullptr;
        // (A numeric host needs no pin: it is its own address.)
        if (guarded && sameOrigin && firstAddress_ &&
            NetworkAddress::classify(origin->host) == NetworkAddress::Scope::invalid) {
            const std::string address =
                firstAddress_->find(':') != std::string::npos ? "[" + *firstAddress_ + "]" : *firstAddress_;
            pins = curl_slist_append(pins, (origin->host + ":" + origin->port + ":" + address).c_str());
        }
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> pinsOwner(pins, curl_slist_free_all);
        const bool checksAddresses = guarded && !sameOrigin && !environmentProxiesHTTPS(origin->host);

        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
        std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
        if (!easy || !multi) return std::unexpected(HTTPError(HTTPError::Code::unknown, "no curl handle"));
        CURL* e = easy.get();

        curl_slist* list = nullptr;
        for (const auto& [name, value] : headers.fields()) {
            // The Authorization header never leaves the original origin.
            if (!sameOrigin && equalsIgnoringASCIICase(name, "Authorization")) continue;
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            list = curl_slist_append(list, line.c_str());
        }
        if (!headers.contains("Expect")) list = curl_slist_append(list, "Expect:");
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> listOwner(list, curl_slist_free_all);

        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::writeCallback);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        // Larger reads mean fewer, larger writes to a download's file: on
        // loopback the file writes, not the network, bound a large download.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024);
        if (request_.connectionFilter) {
            curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::prereqCallback);
            curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
        }
        if (pins) curl_easy_setopt(e, CURLOPT_RESOLVE, pins);
        if (checksAddresses) {
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
            curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::openSocketCallback);
            curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
        }
        if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (!body.empty() || method == "POST") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        lastActivity_ = clock_.now();
        lastUploaded_ = 0;
        cancelledByToken_ = false;
        std::optional<std::string> timedOut;
        curl_multi_add_handle(multi.get(), e);
        int running = 1;
        for (;;) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
            if (!running) break;
            if (token_.isCancelled()) {
                cancelledByToken_ = true;
                break;
            }
            const MonotonicTime now = clock_.now();
            if (request_.timeout > Duration::zero() && now - lastActivity_ >= request_.timeout) {
                timedOut = "nothing arrived for " + durationText(request_.timeout);
                break;
            }
            if (request_.totalTimeout > Duration::zero() && now - started_ >= request_.totalTimeout) {
                timedOut = "the whole request took longer than " + durationText(request_.totalTimeout);
                break;
            }
            curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
        }
        CURLcode result = CURLE_OK;
        bool finished = false;
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        long systemError = 0;
        curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &systemError);
        if (hop == 0 && !firstAddress_) {
            char* address = nullptr;
            if (curl_easy_getinfo(e, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address && *address)
                firstAddress_ = std::string(address);
        }
        curl_multi_remove_handle(multi.get(), e);

        if (cancelledByToken_ || token_.isCancelled()) return std::unexpected(HTTPError(HTTPError::Code::cancelled));
        if (timedOut) return std::unexpected(HTTPError(HTTPError::Code::timedOut, *timedOut));
        if (abortError) return std::unexpected(*abortError);
        if (refusedAddress_ && (!finished || result == CURLE_COULDNT_CONNECT)) {
            return std::unexpected(HTTPError(HTTPError::Code::redirectRefused,
                                             "to " + describeTarget(url) + ", which is at " + *refusedAddress_ + ", " +
                                                 std::string(scopeWords(NetworkAddress::classify(*refusedAddress_)))));
        }
        if (following_ && (result == CURLE_OK || result == CURLE_WRITE_ERROR)) return head_;
        if (!finished) return std::unexpected(HTTPError(HTTPError::Code::unknown, "transfer did not finish"));
        if (result != CURLE_OK) return std::unexpected(errorFor(result, errorBuffer, systemError));
        if (!headComplete_) return std::unexpected(HTTPError(HTTPError::Code::badServerResponse, "no response head"));
        return head_;
    }

    void completeHead() {
        headComplete_ = true;
        if (isRedirectStatus(head_.statusCode) && request_.redirectPolicy != RedirectPolicy::never) {
            if (auto location = head_.headers.value("Location"); location && !location->empty()) {
                auto next = resolve(head_.url, *location);
                auto origin = next ? originOf(*next) : std::expected<Origin, URLProblem>(std::unexpected(URLProblem::invalid));
                if (request_.redirectPolicy == RedirectPolicy::publicHTTPS) {
                    // Never the answer: either followed or refused.
                    if (origin && (*origin == original_ || origin->scheme == "https")) {
                        following_ = true;
                        nextURL_ = *next;
                    } else {
                        abortError = HTTPError(HTTPError::Code::redirectRefused,
                                               "to " + describeTarget(next.value_or(*location)));
                    }
                    return;
                }
                bool allowed = origin && (request_.redirectPolicy == RedirectPolicy::anyOrigin || *origin == original_);
                if (allowed) {
                    following_ = true;
                    nextURL_ = *next;
                    return;
                }
            }
        }
        if (onHead && !onHead(head_) && !abortError)
            abortError = HTTPError(HTTPError::Code::unknown, "aborted by the receiver");
    }

    // Connections of redirects to another origin (publicHTTPS): only to a
    // public address, refused before the connection is even tried.
    static curl_socket_t openSocketCallback(void* context, curlsocktype purpose, struct curl_sockaddr* address) {
        auto* self = static_cast<Transfer*>(context);
        char numeric[INET6_ADDRSTRLEN] = {};
        const void* bytes = nullptr;
        if (address->family == AF_INET) bytes = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
        else if (address->family == AF_INET6) bytes = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
        if (!bytes || !::inet_ntop(address->family, bytes, numeric, sizeof numeric) ||
            (purpose == CURLSOCKTYPE_IPCXN && !NetworkAddress::isPublic(numeric))) {
            self->refusedAddress_ = numeric[0] ? std::string(numeric) : std::string("an address of another family");
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static int prereqCallback(void* context, char* primaryIP, char*, int, int) {
        auto* self = static_cast<Transfer*>(context);
        if (self->request_.connectionFilter(primaryIP ? std::string_view(primaryIP) : std::string_view())) {
            return CURL_PREREQFUNC_OK;
        }
        self->abortError = HTTPError(HTTPError::Code::cannotConnectToHost, "connection refused by the request's filter");
        return CURL_PREREQFUNC_ABORT;
    }

    static size_t headerCallback(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        std::size_t length = size * count;
        std::string_view line(data, length);
        self->lastActivity_ = self->clock_.now();
        if (self->token_.isCancelled()) return 0;
        if (line.starts_with("HTTP/")) {
            // A new response (after 1xx, or the only one).
            self->head_.headers = HTTPHeaders{};
            self->headComplete_ = false;
            std::string_view rest = line.substr(line.find(' ') == std::string_view::npos ? line.size()
                                                                                        : line.find(' ') + 1);
            int status = 0;
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
            (void)end;
            self->head_.statusCode = ec == std::errc() ? status : 0;
            return length;
        }
        std::string_view content = trimmed(line);
        if (content.empty()) {
            if (self->head_.statusCode >= 200) self->completeHead();
            return self->abortError ? 0 : length;
        }
        if ((line.front() == ' ' || line.front() == '\t') && !self->head_.headers.empty()) {
            return length;  // an obsolete folded line; ignored
        }
        auto colon = content.find(':');
        if (colon == std::string_view::npos) return length;
        self->head_.headers.add(trimmed(content.substr(0, colon)), trimmed(content.substr(colon + 1)));
        return length;
    }

    static size_t writeCallback(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Transfer*>(context);
        std::size_t length = size * count;
        self->lastActivity_ = self->clock_.now();
        if (self->token_.isCancelled() || self->following_ || self->abortError) return 0;
        if (!self->headComplete_) {
            self->abortError = HTTPError(HTTPError::Code::badServerResponse, "body before head");
            return 0;
        }
        if (self->onBody && !self->onBody(std::string_view(data, length))) {
            if (!self->abortError) self->abortError = HTTPError(HTTPError::Code::unknown, "aborted by the receiver");
            return 0;
        }
        return length;
    }

    static int progressCallback(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* self = static_cast<Transfer*>(context);
        if (uploaded != self->lastUploaded_) {
            self->lastUploaded_ = uploaded;
            self->lastActivity_ = self->clock_.now();
        }
        return self->token_.isCancelled() ? 1 : 0;
    }

    HTTPRequest request_;
    CancellationToken token_;
    Clock& clock_;
    Origin original_;

    HTTPResponseHead head_;
    bool headComplete_ = false;
    bool following_ = false;
    std::string nextURL_;
    std::optional<std::string> firstAddress_;    // what the first request connected to
    std::optional<std::string> refusedAddress_;  // a connection refused on this hop
    MonotonicTime lastActivity_{};
    MonotonicTime started_{};
    curl_off_t lastUploaded_ = 0;
    bool cancelledByToken_ = false;
};

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    text = trimmed(text);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct ContentRange {
    std::optional<std::uint64_t> first;  // absent for "bytes */total"
    std::optional<std::uint64_t> last;
    std::optional<std::uint64_t> total;  // absent for "*"
};

std::optional<ContentRange> parseContentRange(std::string_view value) {
    value = trimmed(value);
    if (!value.starts_with("bytes ")) return std::nullopt;
    value.remove_prefix(6);
    auto slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view range = trimmed(value.substr(0, slash));
    std::string_view total = trimmed(value.substr(slash + 1));
    ContentRange out;
    if (total != "*") {
        out.total = parseUnsigned(total);
        if (!out.total) return std::nullopt;
    }
    if (range != "*") {
        auto dash = range.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        out.first = parseUnsigned(range.substr(0, dash));
        out.last = parseUnsigned(range.substr(dash + 1));
        if (!out.first || !out.last || *out.last < *out.first) return std::nullopt;
    }
    return out;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A token that is cancelled when either of two is.
struct LinkedToken {
    CancellationToken token;
    Subscription first;
    Subscription second;
    LinkedToken(const CancellationToken& a, const CancellationToken& b) {
        first = a.onCancel([t = token] { t.cancel(); });
        second = b.onCancel([t = token] { t.cancel(); });
    }
};

HTTPError tooLarge(const char* what) { return HTTPError(HTTPError::Code::responseTooLarge, what); }

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHTTPClient::CurlHTTPClient(Executor& executor, Clock& clock) : executor_(executor), clock_(clock) {
    initializeCurlOnce();
}

CurlHTTPClient::~CurlHTTPClient() { shutdown_.cancel(); }

void CurlHTTPClient::send(HTTPRequest request, CancellationToken token,
                          std::function<void(std::expected<HTTPResponse, HTTPError>)> completion) {
    executor_.execute([&clock = clock_, request = std::move(request), token = std::move(token),
                       shutdown = shutdown_, completion = std::move(completion)]() mutable {
        LinkedToken linked(token, shutdown);
        const std::size_t maxBytes = request.maxResponseBytes;
        Transfer transfer(std::move(request), linked.token, clock);
        std::string body;
        transfer.onBody = [&](std::string_view bytes) {
            if (bytes.size() > maxBytes - body.size()) {
                transfer.abortError = tooLarge("the body passed the request's cap");
                return false;
            }
            body.append(bytes);
            return true;
        };
        auto head = transfer.run();
        if (!completion) return;
        if (!head) return completion(std::unexpected(head.error()));
        completion(HTTPResponse{std::move(*head), std::move(body)});
    });
}

void CurlHTTPClient::streamLines(HTTPRequest request, CancellationToken token, HTTPLineHandlers handlers) {
    executor_.execute([&clock = clock_, request = std::move(request), token = std::move(token),
                       shutdown = shutdown_, handlers = std::move(handlers)]() mutable {
        LinkedToken linked(token, shutdown);
        const std::size_t maxBytes = request.maxResponseBytes;
        std::size_t received = 0;
        LineSplitter splitter(request.maxLineBytes);
        Transfer transfer(std::move(request), linked.token, clock);
        transfer.onHead = [&handlers](const HTTPResponseHead& head) {
            if (handlers.onResponse) handlers.onResponse(head);
            return true;
        };
        transfer.onBody = [&](std::string_view bytes) {
            if (bytes.size() > maxBytes - received) {
                transfer.abortError = tooLarge("the body passed the request's cap");
                return false;
            }
            received += bytes.size();
            splitter.feed(bytes, handlers.onLine);
            if (splitter.lineTooLong()) {
                transfer.abortError = tooLarge("a line passed the request's cap");
                return false;
            }
            return !linked.token.isCancelled();
        };
        auto head = transfer.run();
        if (head) splitter.finish(handlers.onLine);
        if (handlers.onComplete) handlers.onComplete(std::move(head));
    });
}

void CurlHTTPClient::download(HTTPDownloadRequest request, CancellationToken token,
                              std::function<void(const HTTPDownloadProgress&)> onProgress,
                              std::function<void(std::expected<HTTPDownloadResult, HTTPError>)> completion) {
    executor_.execute([&clock = clock_, request = std::move(request), token = std::move(token),
                       shutdown = shutdown_, onProgress = std::move(onProgress),
                       completion = std::move(completion)]() mutable {
        LinkedToken linked(token, shutdown);
        auto finish = [&](std::expected<HTTPDownloadResult, HTTPError> result) {
            if (completion) completion(std::move(result));
        };
        if (request.destination.empty())
            return finish(std::unexpected(HTTPError(HTTPError::Code::cannotWriteToFile, "no destination")));

        std::uint64_t existing = 0;
        if (request.resume) {
            struct stat info {};
            if (::lstat(request.destination.c_str(), &info) == 0 && S_ISREG(info.st_mode))
                existing = static_cast<std::uint64_t>(info.st_size);
        }
        HTTPRequest http = std::move(request.request);
        http.headers.remove("Range");
        http.headers.remove("If-Range");
        if (existing > 0) {
            http.headers.set("Range", "bytes=" + std::to_string(existing) + "-");
            if (request.ifRange && !request.ifRange->empty()) http.headers.set("If-Range", *request.ifRange);
        }

        int fd = -1;
        std::uint64_t written = 0;
        std::uint64_t lastReported = 0;
        bool resumed = false;
        bool alreadyComplete = false;
        std::optional<std::uint64_t> expected;
        const std::optional<std::uint64_t> limit = request.maxFileBytes;
        Transfer transfer(std::move(http), linked.token, clock);

        transfer.onHead = [&](const HTTPResponseHead& head) {
            int status = head.statusCode;
            if (status == 416 && existing > 0) {
                // Nothing left to fetch when the file already has every byte.
                auto range = parseContentRange(head.headers.value("Content-Range").value_or(""));
                if (range && range->total && *range->total == existing) {
                    alreadyComplete = true;
                    transfer.abortError.reset();
                    return false;
                }
            }
            if (!head.isSuccess()) {
                transfer.abortError = HTTPError(HTTPError::Code::unacceptableStatus, {}, status);
                return false;
            }
            int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
            if (status == 206) {
                auto range = parseContentRange(head.headers.value("Content-Range").value_or(""));
                if (existing == 0 || !range || !range->first || *range->first != existing) {
                    transfer.abortError =
                        HTTPError(HTTPError::Code::badServerResponse, "partial content does not continue the file");
                    return false;
                }
                resumed = true;
                written = existing;
                expected = range->total;
            } else {
                flags |= O_TRUNC;
                if (auto length = head.headers.value("Content-Length")) expected = parseUnsigned(*length);
            }
            if (limit && expected && *expected > *limit) {
                transfer.abortError = HTTPError(HTTPError::Code::responseTooLarge, "announced length beyond the cap");
                return false;
            }
            // Non-blocking, so that a FIFO planted at the destination cannot
            // hold the open; anything but a regular file is refused.
            fd = ::open(request.destination.c_str(), flags | O_NONBLOCK, 0600);
            struct stat info {};
            if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fchmod(fd, 0600) != 0 ||
                (resumed && ::lseek(fd, 0, SEEK_END) != static_cast<off_t>(existing))) {
                transfer.abortError = HTTPError(HTTPError::Code::cannotWriteToFile, "cannot open the destination");
                return false;
            }
            if (onProgress) onProgress(HTTPDownloadProgress{written, expected});
            lastReported = written;
            return true;
        };
        transfer.onBody = [&](std::string_view bytes) {
            bool overflow = limit && bytes.size() > *limit - std::min(*limit, written);
            if (overflow) bytes = bytes.substr(0, static_cast<std::size_t>(*limit - std::min(*limit, written)));
            if (!writeAll(fd, bytes)) {
                transfer.abortError = HTTPError(HTTPError::Code::cannotWriteToFile, "write failed");
                return false;
            }
            written += bytes.size();
            if (overflow) {
                transfer.abortError = HTTPError(HTTPError::Code::responseTooLarge, "body beyond the cap");
                return false;
            }
            if (onProgress && written - lastReported >= kProgressStep) {
                lastReported = written;
                onProgress(HTTPDownloadProgress{written, expected});
            }
            return true;
        };

        auto head = transfer.run();
        bool closedOK = fd < 0 || ::close(fd) == 0;
        if (alreadyComplete && (!head || head->statusCode == 416) && !linked.token.isCancelled()) {
            HTTPDownloadResult result;
            result.response = head ? *head : HTTPResponseHead{};
            result.fileSize = existing;
            result.resumed = true;
            if (onProgress) onProgress(HTTPDownloadProgress{existing, existing});
            return finish(std::move(result));
        }
        if (!head) return finish(std::unexpected(head.error()));
        if (!closedOK)
            return finish(std::unexpected(HTTPError(HTTPError::Code::cannotWriteToFile, "close failed")));
        if (expected && written != *expected)
            return finish(std::unexpected(
                HTTPError(HTTPError::Code::networkConnectionLost, "the body ended before its announced length")));
        if (onProgress && written != lastReported) onProgress(HTTPDownloadProgress{written, expected});
        finish(HTTPDownloadResult{std::move(*head), written, resumed});
    });
}

std::expected<std::unique_ptr<OriginGate>, std::string> CurlHTTPClient::openOriginGate(
    const OriginGate::Options& options) {
    auto gate = LoopbackOriginGate::open(options);
    if (!gate) return std::unexpected(gate.error());
    return std::unique_ptr<OriginGate>(std::move(*gate));
}

}  // namespace dravel::platform
