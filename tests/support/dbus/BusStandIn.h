#pragma once

// A service of the tests' own on a bus: it owns a well-known name, exports
// objects described by introspection data, answers their method calls and
// property reads through the test's handlers, and emits signals, all on a
// thread of its own with its own connection, as another process would. The
// handlers run on that thread.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;
typedef struct _GUnixFDList GUnixFDList;

namespace dravel::testing {

class BusStandIn {
public:
    struct Object {
        std::string path;
        std::string introspection;  // "<node><interface name='...'>...</interface></node>"
    };
    struct Call {
        std::string sender;
        std::string path;
        std::string interface;
        std::string method;
        GVariant* parameters;  // borrowed for the call
        GUnixFDList* descriptors;  // null when none came
    };
    // The reply's parameters (a tuple, floating or not), or null: the call fails.
    using Method = std::function<GVariant*(const Call& call)>;
    // A property's value, or null: no such property.
    using Property = std::function<GVariant*(const std::string& path, const std::string& interface,
                                             const std::string& name)>;

    // Owns `name` on the bus at `address` with `objects`; returns once the
    // name is owned (or could not be).
    BusStandIn(const std::string& address, std::string name, std::vector<Object> objects, Method method = {},
               Property property = {});
    ~BusStandIn();
    BusStandIn(const BusStandIn&) = delete;
    BusStandIn& operator=(const BusStandIn&) = delete;

    bool owned() const { return owned_; }
    const std::string& uniqueName() const { return uniqueName_; }
    // Emits a signal (takes `parameters`, floating); `destination` empty: broadcast.
    void emit(const std::string& path, const std::string& interface, const std::string& signal, GVariant* parameters,
              const std::string& destination = {});
    // Emits PropertiesChanged for one property of `interface` at `path`.
    void announce(const std::string& path, const std::string& interface, const std::string& name, GVariant* value);

private:
    void serve(const std::string& address);
    void runOnThread(std::function<void()> work);

    std::string name_;
    std::vector<Object> objects_;
    Method method_;
    Property property_;
    GMainContext* context_;
    GMainLoop* loop_;
    GDBusConnection* connection_ = nullptr;
    std::string uniqueName_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool owned_ = false;
    std::thread thread_;
};

}  // namespace dravel::testing
