#pragma once

namespace dravel::platform {

// The process's one connection to the accessibility bus (libatspi keeps it
// process-wide). It is opened on first use, from the session's
// DBUS_SESSION_BUS_ADDRESS and DISPLAY, and its messages are dispatched on a
// main context of its own, only when `dispatchPending` is called, on the
// thread that uses the Accessibility API.
class AtspiConnection {
public:
    // False when no accessibility bus could be reached.
    static bool open();
    // Runs the handlers of every message that has arrived; returns at once
    // when none has (one poll of the socket, no bus traffic).
    static void dispatchPending();
    // Waits until a message arrives or `milliseconds` pass, and dispatches
    // what arrived.
    static void waitForMessages(int milliseconds);
    // The desktop session went away (its display with it): from now on
    // nothing more is said to the bus, not even goodbye; what the process
    // registered there ends with its connection. Any thread.
    static void abandon();
    static bool isAbandoned();
};

}  // namespace dravel::platform
