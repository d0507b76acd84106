#pragma once

// A connection of its own to a message bus, served on a thread of its own
// with its own GLib main context: how the clients of the system's services
// (UPower, power-profiles-daemon, logind) listen without touching the main
// thread. A connection of its own, because the shared system-bus connection
// would end the process when the bus goes away. The client's `started`
// runs on the bus thread once the connection is made (with none and the
// reason when the bus cannot be reached), `stopping` there before it
// closes; what they subscribe to is delivered on the bus thread too. The
// client posts what the main thread needs to its run loop.

#include <functional>
#include <string>
#include <thread>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GCancellable GCancellable;

namespace dravel::platform {

class BusConnectionThread {
public:
    // The connection, or null and why there is none; `cancellable` is
    // cancelled when the thread stops (for the client's calls on the bus).
    using Started = std::function<void(GDBusConnection* connection, GCancellable* cancellable, const std::string& error)>;
    using Stopping = std::function<void(GDBusConnection* connection)>;

    // `address` empty: the system bus. The thread starts at once.
    BusConnectionThread(std::string address, Started started, Stopping stopping);
    // Stops the thread (`stopping` runs first) and waits for it.
    ~BusConnectionThread();
    BusConnectionThread(const BusConnectionThread&) = delete;
    BusConnectionThread& operator=(const BusConnectionThread&) = delete;

private:
    void serve(const std::string& address);

    Started started_;
    Stopping stopping_;
    GMainContext* context_;
    GMainLoop* mainLoop_;
    GCancellable* cancellable_;
    std::thread thread_;
};

}  // namespace dravel::platform
