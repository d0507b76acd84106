#pragma once

// Opens links, files and folders in the applications the desktop chooses:
// through the XDG desktop portal's OpenURI (OpenURI for a web address;
// OpenFile for a file and OpenDirectory for a folder, each handed over as an
// open descriptor, as the portal wants local files), and through `xdg-open`
// (by its absolute path, never through a shell) where no portal answers or
// it could not open the address. Only http, https and file addresses are
// opened; anything else is refused and said in the log. Main thread; nothing
// waits for the portal, the opener or the application. Once it is known that
// nothing could open a link, file or folder, the opening's `done` is told
// why, in sentences for the person who asked: what happened and what to do.

#include "Platform/linux/DBusSession.h"
#include "Platform/linux/DesktopPortal.h"
#include "Platform/log/Logger.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/OnceCallback.h"
#include "Platform/runloop/RunLoop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dravel::platform {

class DesktopOpener {
public:
    struct Options {
        // The desktop's opener; empty: `xdg-open` from $PATH.
        std::filesystem::path xdgOpen;
        // The window a portal's dialog belongs to ("x11:<id>"); none: "".
        std::function<std::string()> parentWindow;
    };

    // `bus` may be null (no session bus: no portal).
    DesktopOpener(RunLoop& loop, DBusSession* bus, ProcessLaunching& processes, Options options,
                  Logger logger = Logger("Workspace"));
    ~DesktopOpener();
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    // Told nothing once the address was handed to an application (or
    // refused as no web or file address), else why nothing could open it.
    using Done = OnceCallback<void(std::optional<std::string> failure)>;

    // False when the address is refused (another scheme, not a URL, a file
    // address naming nothing); true when it was handed on.
    bool openURL(const std::string& url, Done done = {});
    // False when nothing is at the path.
    bool open(const std::filesystem::path& path, Done done = {});

    // A web address or file address this opener takes; none for others.
    enum class Kind { web, file };
    static std::optional<Kind> kindOf(const std::string& url);

    // What an opening is of, for the words of its failure.
    enum class Subject { link, file, folder };
    // Why nothing opened `argument`, from xdg-open's exit status (none: it
    // could not be found), in the words `done` is told.
    static std::string failure(Subject subject, const std::string& argument, std::optional<int> xdgOpenStatus);

private:
    void openWithPortal(const std::string& method, Subject subject, const std::string& argument, Done done,
                        const std::function<GVariant*(const std::string& token)>& parameters, int fd = -1);
    void openWithXdgOpen(Subject subject, const std::string& argument, Done done);

    RunLoop& loop_;
    ProcessLaunching& processes_;
    Options options_;
    Logger logger_;
    std::unique_ptr<DesktopPortal> portal_;
    LifetimeHandle owner_;
    Lifetime lifetime_;
};

}  // namespace dravel::platform
