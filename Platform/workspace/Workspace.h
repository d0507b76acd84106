#pragma once

#include "Platform/runloop/Published.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform {

// A running application as the workspace lists it.
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// The shared workspace: running applications, the frontmost one, and the
// launch, activation, termination and wake notifications. Notifications are
// delivered on the main thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The running application with this process identifier, if any.
    virtual std::optional<RunningApplication> runningApplication(std::int32_t processIdentifier) const = 0;

    virtual Subscription onDidLaunchApplication(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription onDidTerminateApplication(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription onDidWake(std::function<void()> handler) = 0;
};

}  // namespace dravel::platform
