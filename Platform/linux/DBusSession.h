#pragma once

// A connection of this program's own to the D-Bus session bus, served on the
// run loop: method calls to the objects it exports, replies to its calls and
// the signals it watches are handled on the main thread. GDBus hands them to
// a main context of the connection's own, which the main thread holds; the
// context's wake-up descriptor is watched, so nothing runs while no message
// comes. Main thread.

#include "Platform/runloop/FileWatch.h"
#include "Platform/runloop/RunLoop.h"

#include <expected>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;

namespace dravel::platform {

class DBusSession {
public:
    // Connects to the bus that DBUS_SESSION_BUS_ADDRESS names; the error says
    // why it could not.
    static std::expected<std::unique_ptr<DBusSession>, std::string> open(RunLoop& loop);
    // A private connection to the same bus, for a few calls made at once
    // (the caller unrefs it); the error says why there is none.
    static std::expected<GDBusConnection*, std::string> connect();
    // GLib's shared connection to the session bus, which libraries use on
    // their own (GSettings' dconf backend among them), ends the process when
    // the bus goes away; from this call on it no longer does. Call it before
    // such a library first uses the bus.
    static void keepProcessWhenSharedBusCloses();
    ~DBusSession();
    DBusSession(const DBusSession&) = delete;
    DBusSession& operator=(const DBusSession&) = delete;

    GDBusConnection* connection() const { return connection_; }
    const std::string& uniqueName() const { return uniqueName_; }

    // Exports, registrations and calls made inside `scope` deliver their
    // messages on the run loop.
    class Scope {
    public:
        explicit Scope(const DBusSession& session);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        GMainContext* context_;
    };

    // Asks the bus for `name`, never queueing for it: false when another
    // connection owns it (or the bus refused).
    bool requestName(const std::string& name);
    void releaseName(const std::string& name);

    // Handles every message that arrived (normally on the run loop by itself).
    void dispatch();

private:
    DBusSession(RunLoop& loop, GDBusConnection* connection);
    void scheduleTimeout();

    RunLoop& loop_;
    GDBusConnection* connection_;
    GMainContext* context_;
    std::string uniqueName_;
    std::unique_ptr<FileWatch> watch_;
    TimerHandle timeout_;
    Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel::platform
