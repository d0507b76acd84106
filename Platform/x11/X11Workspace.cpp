#include "Platform/x11/X11Workspace.h"

#include "Platform/foundation/BundleInfo.h"
#include "Platform/x11/XcbReply.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include <unistd.h>

namespace dravel::platform::x11 {

namespace fs = std::filesystem;

namespace {

// How far up from the focus window a top-level window is looked for.
constexpr int maximumDepth = 16;

}  // namespace

X11Workspace::X11Workspace(X11Connection& connection, Options options)
    : connection_(connection),
      options_(std::move(options)),
      entries_(options_.dataDirectories, options_.localeNames),
      icons_(options_.icons),
      applications_(options_.processRoot),
      activeWindow_(connection.atom("_NET_ACTIVE_WINDOW")),
      clientList_(connection.atom("_NET_CLIENT_LIST")),
      wmPid_(connection.atom("_NET_WM_PID")),
      windowType_(connection.atom("_NET_WM_WINDOW_TYPE")),
      typeNormal_(connection.atom("_NET_WM_WINDOW_TYPE_NORMAL")),
      typeDialog_(connection.atom("_NET_WM_WINDOW_TYPE_DIALOG")),
      typeUtility_(connection.atom("_NET_WM_WINDOW_TYPE_UTILITY")) {
    connection_.selectEvents(connection_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    connection_.flush();
    lastActive_ = frontmostProcess(&activeFollowed_);
    for (const auto pid : windowProcesses())
        if (auto app = runningApplication(pid)) lastRunning_.emplace(pid, std::move(*app));
    handlerToken_ = connection_.addEventHandler([this](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (property.window == connection_.root()) propertyChanged(property.atom);
    });
}

X11Workspace::~X11Workspace() {
    connection_.removeEventHandler(handlerToken_);
    connection_.deselectEvents(connection_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
}

void X11Workspace::propertyChanged(xcb_atom_t atom) {
    if (atom == activeWindow_) {
        const auto active = frontmostProcess(&activeFollowed_);
        if (active == lastActive_) return;
        lastActive_ = active;
        if (active)
            if (auto app = runningApplication(*active)) activated_.send(*app);
    } else if (atom == clientList_) {
        std::map<std::int32_t, RunningApplication> running;
        for (const auto pid : windowProcesses())
            if (auto app = runningApplication(pid)) running.emplace(pid, std::move(*app));
        std::vector<RunningApplication> gone, added;
        for (const auto& [pid, app] : lastRunning_)
            if (!running.contains(pid)) gone.push_back(app);
        for (const auto& [pid, app] : running)
            if (!lastRunning_.contains(pid)) added.push_back(app);
        lastRunning_ = std::move(running);
        for (const auto& app : added) launched_.send(app);
        for (const auto& app : gone) terminated_.send(app);
    }
}

std::vector<xcb_window_t> X11Workspace::windowList(xcb_window_t window, xcb_atom_t property, bool& present) const {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 4096), nullptr)};
    present = reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32;
    if (!present) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<std::int32_t> X11Workspace::processOf(xcb_window_t window) const {
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> reply{
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    const auto pid = static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
    if (pid <= 0) return std::nullopt;
    return pid;
}

std::optional<std::int32_t> X11Workspace::frontmostProcess(bool* fromProperty) const {
    bool present = false;
    const auto active = windowList(connection_.root(), activeWindow_, present);
    if (fromProperty) *fromProperty = present;
    if (present) {
        if (active.empty() || active.front() == XCB_NONE) return std::nullopt;
        return processOf(active.front());
    }
    // No window manager: the focus window, or the nearest ancestor with a
    // process below the root.
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_input_focus_reply_t> focus{xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)};
    if (!focus) return std::nullopt;
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < maximumDepth; ++depth) {
        if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == connection_.root())
            return std::nullopt;
        if (auto pid = processOf(window)) return pid;
        XcbReply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)};
        if (!tree) return std::nullopt;
        window = tree->parent;
    }
    return std::nullopt;
}

std::vector<std::pair<xcb_window_t, std::int32_t>> X11Workspace::topLevelWindows() const {
    xcb_connection_t* c = connection_.xcb();
    bool present = false;
    std::vector<xcb_window_t> windows = windowList(connection_.root(), clientList_, present);
    if (!present) {
        XcbReply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, connection_.root()), nullptr)};
        if (tree) {
            const auto* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    // One round trip for all the windows' processes.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (const auto w : windows) cookies.push_back(xcb_get_property(c, 0, w, wmPid_, XCB_ATOM_CARDINAL, 0, 1));
    std::vector<std::pair<xcb_window_t, std::int32_t>> out;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookies[i], nullptr)};
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) continue;
        const auto pid =
            static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
        if (pid > 0) out.emplace_back(windows[i], pid);
    }
    return out;
}

std::vector<std::int32_t> X11Workspace::windowProcesses(std::set<std::int32_t>* withOrdinaryWindow) const {
    const auto windows = topLevelWindows();
    std::set<std::int32_t> pids;
    for (const auto& [window, pid] : windows) pids.insert(pid);
    if (withOrdinaryWindow) {
        // One round trip for all the windows' kinds.
        xcb_connection_t* c = connection_.xcb();
        std::vector<xcb_get_property_cookie_t> types;
        types.reserve(windows.size());
        for (const auto& [window, pid] : windows)
            types.push_back(xcb_get_property(c, 0, window, windowType_, XCB_ATOM_ATOM, 0, 16));
        for (std::size_t i = 0; i < types.size(); ++i) {
            XcbReply<xcb_get_property_reply_t> type{xcb_get_property_reply(c, types[i], nullptr)};
            if (isOrdinary(type.get())) withOrdinaryWindow->insert(windows[i].second);
        }
    }
    return {pids.begin(), pids.end()};
}

bool X11Workspace::isOrdinary(const xcb_get_property_reply_t* type) const {
    // A window of no declared kind is an application's ordinary one.
    if (!type || type->format != 32 || xcb_get_property_value_length(type) < 4) return true;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type));
    const int count = xcb_get_property_value_length(type) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == typeNormal_ || atoms[i] == typeDialog_ || atoms[i] == typeUtility_) return true;
    return false;
}

std::vector<DesktopEntryIndex::WindowClass> X11Workspace::windowClasses(std::int32_t processIdentifier) const {
    xcb_connection_t* c = connection_.xcb();
    std::vector<xcb_get_property_cookie_t> cookies;
    for (const auto& [window, pid] : topLevelWindows())
        if (pid == processIdentifier)
            cookies.push_back(xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
    std::vector<DesktopEntryIndex::WindowClass> classes;
    for (const auto cookie : cookies) {
        XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(c, cookie, nullptr)};
        if (!reply || reply->format != 8) continue;
        // Two names, each ended by a NUL: the instance, then the class.
        const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
        const std::string_view both(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        const auto end = both.find('\0');
        DesktopEntryIndex::WindowClass window{std::string(both.substr(0, end)), {}};
        if (end != std::string_view::npos) {
            const std::string_view rest = both.substr(end + 1);
            window.className = std::string(rest.substr(0, rest.find('\0')));
        }
        if (!window.instance.empty() || !window.className.empty()) classes.push_back(std::move(window));
    }
    return classes;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    // Where the window manager publishes the active window, its changes
    // arrive as events and keep the answer current without asking the server.
    if (activeFollowed_) {
        if (!lastActive_) return std::nullopt;
        if (!frontmost_ || frontmost_->processIdentifier != *lastActive_) frontmost_ = runningApplication(*lastActive_);
        return frontmost_;
    }
    const auto pid = frontmostProcess();
    // Events the replies brought along are handed out, not left in xcb's queue.
    connection_.flush();
    return pid ? runningApplication(*pid) : std::nullopt;
}

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    std::vector<RunningApplication> out;
    // A process whose every window is a panel, a dock or the desktop (the
    // desktop's panel, its wallpaper) is no application one works in: an
    // accessory, as a menu-bar helper is on the Mac.
    std::set<std::int32_t> ordinary;
    const auto pids = windowProcesses(&ordinary);
    connection_.flush();
    for (const auto pid : pids)
        if (auto app = runningApplication(pid)) {
            if (!ordinary.contains(pid)) app->activationPolicy = ApplicationActivationPolicy::accessory;
            out.push_back(std::move(*app));
        }
    return out;
}

std::optional<RunningApplication> X11Workspace::runningApplication(std::int32_t processIdentifier) const {
    if (processIdentifier <= 0) return std::nullopt;
    // Asked for at every focus poll: read once per process.
    if (auto known = applications_.find(processIdentifier)) return known;
    const fs::path folder = options_.processRoot / std::to_string(processIdentifier);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    // The executable's name; the kernel's short name when the link cannot
    // be read (another user's process).
    std::string executable = fs::read_symlink(folder / "exe", ec).filename().string();
    if (ec || executable.empty()) {
        std::ifstream comm(folder / "comm");
        std::getline(comm, executable);
    }
    if (executable.empty()) return std::nullopt;
    RunningApplication app{.processIdentifier = processIdentifier};
    if (processIdentifier == ::getpid()) {
        // This program is known by its bundle, whatever its executable or
        // its menu entry is called.
        const BundleInfo bundle = BundleInfo::main();
        app.bundleIdentifier = bundle.bundleIdentifier;
        app.localizedName = bundle.infoValue(BundleInfo::nameKey).value_or(executable);
    } else if (auto entry = entries_.entryForApplication(windowClasses(processIdentifier), executable)) {
        app.bundleIdentifier = entry->identifier;
        app.localizedName = entry->name.empty() ? executable : entry->name;
        if (!entry->icon.empty()) app.icon = icons_.icon(entry->icon, options_.iconSize);
    } else {
        app.bundleIdentifier = executable;
        app.localizedName = executable;
    }
    if (!app.icon) app.icon = genericApplicationIcon();
    applications_.store(app);
    return app;
}

std::optional<fs::path> X11Workspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (auto entry = entries_.entryWithIdentifier(bundleIdentifier)) return entry->file;
    return std::nullopt;
}

Subscription X11Workspace::onDidLaunchApplication(std::function<void(const RunningApplication&)> handler) {
    return launched_.subscribe(std::move(handler));
}

Subscription X11Workspace::onDidActivateApplication(std::function<void(const RunningApplication&)> handler) {
    return activated_.subscribe(std::move(handler));
}

Subscription X11Workspace::onDidTerminateApplication(std::function<void(const RunningApplication&)> handler) {
    return terminated_.subscribe(std::move(handler));
}

Subscription X11Workspace::onDidWake(std::function<void()> handler) {
    return woke_.subscribe([handler = std::move(handler)](const int&) { handler(); });
}

bool X11Workspace::open(const std::filesystem::path& path) {
    if (!options_.opener) return false;
    std::error_code error;
    const std::string title = fs::is_directory(path, error) ? "Couldn\u2019t Open the Folder"
                                                            : "Couldn\u2019t Open the File";
    return options_.opener->open(path, [failed = options_.openFailed, title](std::optional<std::string> failure) {
        if (failure && failed) failed(title, *failure);
    });
}

ApplicationIcon X11Workspace::iconForFile(const std::filesystem::path& path) const {
    if (auto entry = entries_.entryAtFile(path); entry && !entry->icon.empty())
        if (auto icon = icons_.icon(entry->icon, options_.iconSize)) return icon;
    return genericApplicationIcon();
}

ApplicationIcon X11Workspace::genericApplicationIcon() const {
    return icons_.icon("application-x-executable", options_.iconSize);
}

}  // namespace dravel::platform::x11
