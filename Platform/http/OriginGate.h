#pragma once

// A web proxy on this machine through which a child process (aria2c) makes
// its transfers, kept to one origin: it opens tunnels (CONNECT) to one host
// and port only, and refuses every other request before anything leaves the
// machine. A program pointed at it for every protocol reaches nothing else,
// wherever a redirect sends it: another host, another port, another scheme
// (ftp, plain http on another port). With `tlsOnly`, a tunnel carries only
// a TLS conversation, so an https address cannot go on as plain http to the
// same port either. Each tunnel connects to what the host name resolves to
// as it opens; with `publicOnly`, only to public Internet addresses.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravel::platform {

class OriginGate {
public:
    struct Options {
        std::string host;  // a name or a numeric address, without brackets
        std::uint16_t port = 443;
        bool tlsOnly = true;
        bool publicOnly = false;
        // How long a tunnel may take to reach the origin.
        std::chrono::milliseconds connectLimit{30000};
        // Told of each refusal, on the gate's own thread.
        std::function<void(const std::string&)> onRefused;
    };

    virtual ~OriginGate() = default;
    // The address to hand the child as its proxy for every protocol:
    // "http://127.0.0.1:<port>".
    virtual std::string proxyURL() const = 0;
    // What was refused so far, in order: the "host:port" a tunnel was asked
    // for, or why a request was no tunnel to the origin.
    virtual std::vector<std::string> refused() const = 0;
};

}  // namespace dravel::platform
