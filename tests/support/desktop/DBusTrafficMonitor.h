#pragma once

// Counts the messages a program exchanges on a D-Bus bus: a connection of
// the test's own turned monitor sees every message on the bus and counts
// them by sender and by destination; a second, ordinary connection finds
// which of the bus's connections a process holds.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace dravel::testing {

class DBusTrafficMonitor {
public:
    // Monitors the bus at `address` (a D-Bus address).
    explicit DBusTrafficMonitor(const std::string& address);
    ~DBusTrafficMonitor();
    DBusTrafficMonitor(const DBusTrafficMonitor&) = delete;
    DBusTrafficMonitor& operator=(const DBusTrafficMonitor&) = delete;

    bool ready() const { return monitor_ != nullptr; }
    const std::string& error() const { return error_; }
    // Messages so far that a connection of process `pid` sent or that were
    // addressed to one (broadcast signals it only listens to not counted).
    std::uint64_t messagesOf(int pid);
    // The address of the accessibility bus that the session bus's
    // accessibility launcher announces; empty without one.
    static std::string accessibilityBusAddress();

    // The tallies, kept by the bus connection's own thread.
    struct Counts;

private:
    std::string error_;
    GDBusConnection* monitor_ = nullptr;
    GDBusConnection* asker_ = nullptr;
    Counts* counts_ = nullptr;
    unsigned filter_ = 0;
};

}  // namespace dravel::testing
