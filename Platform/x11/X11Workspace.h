#pragma once

// The workspace of an X11 desktop. The frontmost application is the process
// (_NET_WM_PID) of the window manager's active window (_NET_ACTIVE_WINDOW);
// without an EWMH window manager, that of the top-level window holding the
// input focus. The running applications are the processes behind the
// top-level windows (the window manager's client list, else the root
// window's children). An application is identified by the desktop entry
// that matches its windows' class or its executable, as a desktop finds it
// (DesktopEntryIndex), else by the executable's name, and named after the
// entry (localised), else the executable. Any live process can be asked for
// by its identifier. Activation, launch and termination are told from
// changes of the active window and the client list; waking from sleep by
// whoever follows the system's sleep (`noteDidWake`). An application's icon
// is its desktop entry's Icon, found in the icon theme; without one, the
// theme's generic application icon. Files and folders open through the
// desktop's opener. Main thread.

#include "Platform/linux/DesktopOpener.h"
#include "Platform/linux/IconTheme.h"
#include "Platform/workspace/Workspace.h"
#include "Platform/x11/DesktopEntryIndex.h"
#include "Platform/x11/ProcessApplicationCache.h"
#include "Platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <utility>
#include <vector>

namespace dravel::platform::x11 {

class X11Workspace final : public Workspace {
public:
    struct Options {
        std::filesystem::path processRoot = "/proc";
        // Empty: the XDG data directories.
        std::vector<std::filesystem::path> dataDirectories;
        // The names desktop entries are translated under; none: this
        // process's locale's (`DesktopEntry::localeNames`).
        std::optional<std::vector<std::string>> localeNames;
        // Where icons are found.
        IconTheme::Options icons;
        // How large icons are drawn, in pixels.
        int iconSize = 64;
        // Opens files and folders; none: nothing opens.
        DesktopOpener* opener = nullptr;
        // Told why nothing could open a file or folder (the title of what
        // failed, and what happened and what to do); none: only the log says.
        std::function<void(const std::string& title, const std::string& reason)> openFailed;
    };

    explicit X11Workspace(X11Connection& connection) : X11Workspace(connection, Options{}) {}
    X11Workspace(X11Connection& connection, Options options);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> runningApplication(std::int32_t processIdentifier) const override;
    std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const override;
    // Hands the path to the desktop's opener, which shows a folder in the
    // file manager.
    bool open(const std::filesystem::path& path) override;
    // An application's desktop entry: its icon; anything else (an
    // application the desktop has no entry for): the generic application icon.
    ApplicationIcon iconForFile(const std::filesystem::path& path) const override;
    ApplicationIcon genericApplicationIcon() const override;

    Subscription onDidLaunchApplication(std::function<void(const RunningApplication&)> handler) override;
    Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) override;
    Subscription onDidTerminateApplication(std::function<void(const RunningApplication&)> handler) override;
    Subscription onDidWake(std::function<void()> handler) override;
    // The machine has woken from sleep: the wake notification goes out.
    void noteDidWake() { woke_.send(0); }

private:
    // `fromProperty` learns whether the window manager published the answer.
    std::optional<std::int32_t> frontmostProcess(bool* fromProperty = nullptr) const;
    // The top-level windows (the window manager's clients, else the root's
    // children) that name their process, with it.
    std::vector<std::pair<xcb_window_t, std::int32_t>> topLevelWindows() const;
    // The processes of those windows; with `withOrdinaryWindow`, also those
    // of them that have a window of an ordinary kind (normal, dialog,
    // utility, or none declared).
    std::vector<std::int32_t> windowProcesses(std::set<std::int32_t>* withOrdinaryWindow = nullptr) const;
    bool isOrdinary(const xcb_get_property_reply_t* type) const;
    // The classes (WM_CLASS) of the process's top-level windows.
    std::vector<DesktopEntryIndex::WindowClass> windowClasses(std::int32_t processIdentifier) const;
    std::optional<std::int32_t> processOf(xcb_window_t window) const;
    std::vector<xcb_window_t> windowList(xcb_window_t window, xcb_atom_t property, bool& present) const;
    void propertyChanged(xcb_atom_t atom);

    X11Connection& connection_;
    Options options_;
    DesktopEntryIndex entries_;
    IconTheme icons_;
    mutable ProcessApplicationCache applications_;
    xcb_atom_t activeWindow_, clientList_, wmPid_, windowType_, typeNormal_, typeDialog_, typeUtility_;
    std::uint64_t handlerToken_ = 0;
    std::optional<std::int32_t> lastActive_;
    // Whether lastActive_ follows the window manager's _NET_ACTIVE_WINDOW.
    bool activeFollowed_ = false;
    // The application of lastActive_, read once per activation.
    mutable std::optional<RunningApplication> frontmost_;
    std::map<std::int32_t, RunningApplication> lastRunning_;
    PassthroughSubject<RunningApplication> launched_, activated_, terminated_;
    PassthroughSubject<int> woke_;
};

}  // namespace dravel::platform::x11
