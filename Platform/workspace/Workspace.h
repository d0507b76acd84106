#pragma once

#include "Platform/fonts/Bitmap.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform {

// An application's icon: its pixels, shared.
using ApplicationIcon = std::shared_ptr<const Bitmap>;

// Whether an application is an ordinary one with a Dock icon (regular), a
// menu-bar or helper application (accessory), or a background process.
enum class ApplicationActivationPolicy { regular, accessory, prohibited };

// A running application as the workspace lists it.
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    ApplicationActivationPolicy activationPolicy = ApplicationActivationPolicy::regular;
    ApplicationIcon icon;  // null when the application has none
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

    // The location of the installed application with this bundle
    // identifier, when the workspace knows one.
    virtual std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const = 0;
    // The icon of the file or bundle at `path` (the generic application
    // icon for an application the workspace does not know).
    virtual ApplicationIcon iconForFile(const std::filesystem::path& path) const = 0;
    // The generic icon of the application-bundle content type.
    virtual ApplicationIcon genericApplicationIcon() const = 0;
    // Opens the file or folder at `path` in the application the desktop
    // chooses for it: a folder in the file manager. False when nothing
    // could open it (there is nothing at the path, or no application).
    virtual bool open(const std::filesystem::path& path) = 0;

    virtual Subscription onDidLaunchApplication(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription onDidTerminateApplication(std::function<void(const RunningApplication&)> handler) = 0;
    virtual Subscription onDidWake(std::function<void()> handler) = 0;
};

}  // namespace dravel::platform
