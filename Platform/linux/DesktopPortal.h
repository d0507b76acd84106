#pragma once

// Requests to the XDG desktop portal (org.freedesktop.portal.Desktop) on the
// session bus, on the main thread. A request names its own handle token, so
// the Request object's path is known before the call: the Response signal
// on it is listened for first (from the portal's name only), then the method
// is called. Every step is asynchronous on the session bus's context, which
// the run loop serves: the main thread never waits for the portal or the
// dialog it shows. A request ends exactly once: with the portal's response
// (its code and results), or unavailable when the call fails (no portal on
// the bus, no such interface or method, no answer) or the portal leaves the
// bus before it responds.

#include "Platform/linux/DBusSession.h"
#include "Platform/runloop/OnceCallback.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GVariant GVariant;

namespace dravel::platform {

struct PortalResponse {
    enum class Outcome { success, cancelled, ended, unavailable };
    Outcome outcome = Outcome::unavailable;
    // The response's results (a{sv}); null unless the portal responded.
    std::shared_ptr<GVariant> results;
    // Why the portal is unavailable.
    std::string detail;
};

class DesktopPortal {
public:
    struct Options {
        // The portal's well-known name.
        std::string service = "org.freedesktop.portal.Desktop";
        // How long the call itself (not the dialog) may take to be answered.
        int callTimeoutMilliseconds = 25000;
    };
    // Builds a call's parameters (a floating tuple) with the request's handle token.
    using Parameters = std::function<GVariant*(const std::string& handleToken)>;

    DesktopPortal(DBusSession& bus, Options options);
    explicit DesktopPortal(DBusSession& bus) : DesktopPortal(bus, Options{}) {}
    // Requests still open end without a word.
    ~DesktopPortal();
    DesktopPortal(const DesktopPortal&) = delete;
    DesktopPortal& operator=(const DesktopPortal&) = delete;

    // Calls `method` of `interface` on the portal; `fileDescriptor` (when not
    // -1; stays the caller's) travels with the call as its one handle.
    void request(const std::string& interface, const std::string& method, const Parameters& parameters,
                 OnceCallback<void(PortalResponse)> done, int fileDescriptor = -1);

    // The version of one of the portal's interfaces (its "version"
    // property), which says which options its methods take; none when the
    // portal does not answer or has no such interface.
    void interfaceVersion(const std::string& interface, OnceCallback<void(std::optional<std::uint32_t>)> done);

    // Requests that have not ended yet.
    std::size_t pending() const { return requests_.size(); }

private:
    struct Request;
    struct VersionQuery;
    void finish(Request* request, PortalResponse response);
    void listen(Request& request, const std::string& path);

    DBusSession& bus_;
    Options options_;
    std::uint64_t nextToken_ = 1;
    std::vector<std::unique_ptr<Request>> requests_;
    std::vector<std::unique_ptr<VersionQuery>> versionQueries_;
};

}  // namespace dravel::platform
