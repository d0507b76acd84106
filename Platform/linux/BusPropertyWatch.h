#pragma once

// One property of a service on a message bus, followed: read when the
// service appears on the bus, again on every PropertiesChanged that names
// it (its new value, or a fresh read when it is only invalidated), and
// reported absent when the service leaves the bus or cannot be read. Lives
// on a bus thread (BusConnectionThread): made in its `started`, destroyed in
// its `stopping`, reporting there.

#include <functional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;
typedef struct _GVariant GVariant;

namespace dravel::platform {

class BusPropertyWatch {
public:
    struct Property {
        std::string service;
        std::string path;
        std::string interface;
        std::string name;
    };
    // The property's value (borrowed for the call), or null: the service is
    // not there or did not answer.
    using Changed = std::function<void(GVariant* value)>;

    BusPropertyWatch(GDBusConnection* connection, GCancellable* cancellable, Property property, Changed changed);
    ~BusPropertyWatch();
    BusPropertyWatch(const BusPropertyWatch&) = delete;
    BusPropertyWatch& operator=(const BusPropertyWatch&) = delete;

    // Asks the service for the property's value.
    void read();

private:
    GDBusConnection* connection_;
    GCancellable* cancellable_;
    Property property_;
    Changed changed_;
    unsigned signal_ = 0;
    unsigned watch_ = 0;
};

}  // namespace dravel::platform
