#pragma once

// One running instance of the program per session: the first one owns a
// well-known name on the session bus and serves the freedesktop Application
// interface under it (Activate, and ActivateAction for named actions); a later
// launch finds the name taken and hands its request to the running instance
// instead of starting a second one. Main thread.

#include "Platform/linux/DBusSession.h"

#include <functional>
#include <string>

namespace dravel::platform {

class ApplicationInstance {
public:
    // `name` is the bus name ("com.dravel.app"); the object path follows
    // from it ("/com/dravel/app").
    ApplicationInstance(DBusSession& session, std::string name);
    ~ApplicationInstance();
    ApplicationInstance(const ApplicationInstance&) = delete;
    ApplicationInstance& operator=(const ApplicationInstance&) = delete;

    // Takes the name and serves the interface; false when another instance
    // holds the name already.
    bool claim();
    bool isPrimary() const { return registration_ != 0 && owned_; }

    // Run on the main thread for a request of a later launch: an empty
    // action for a plain activation, else the action's name.
    // It answers whether it knows the action.
    std::function<bool(const std::string& action)> onActivate;

    enum class Forwarded { none, done, failed };
    // Asks the instance that owns `name` to activate (with `action`, when
    // not empty), on a connection of its own: `none` when no instance owns
    // the name (or there is no session bus), `failed` when it did not answer.
    static Forwarded forward(const std::string& name, const std::string& action);

    static std::string objectPath(const std::string& name);

private:
    DBusSession& session_;
    std::string name_;
    unsigned registration_ = 0;
    bool owned_ = false;
};

}  // namespace dravel::platform
