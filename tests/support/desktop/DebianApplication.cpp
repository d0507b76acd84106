#include "tests/support/desktop/DebianApplication.h"

#include "Platform/atspi/AtspiConnection.h"
#include "tests/support/desktop/XvfbSession.h"

#include <atspi/atspi.h>
#include <xcb/xcb.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

namespace dravel::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFirefox = "/usr/lib/firefox-esr/firefox-esr";
constexpr const char* kWriter = "/usr/lib/libreoffice/program/soffice";
constexpr auto kApplicationStartLimit = std::chrono::seconds(120);
// Elements a search of an application's shown tree reads at most.
constexpr int kSearchBudget = 4000;

// A new reference to `object`'s descendant (or itself) that `matches`,
// searching the shown elements breadth first.
AtspiAccessible* findShown(AtspiAccessible* object, const std::function<bool(AtspiAccessible*)>& matches) {
    std::deque<AtspiAccessible*> queue{static_cast<AtspiAccessible*>(g_object_ref(object))};
    AtspiAccessible* found = nullptr;
    int budget = kSearchBudget;
    while (!queue.empty()) {
        AtspiAccessible* current = queue.front();
        queue.pop_front();
        if (!found && budget-- > 0) {
            if (matches(current)) {
                found = static_cast<AtspiAccessible*>(g_object_ref(current));
            } else {
                const int count = atspi_accessible_get_child_count(current, nullptr);
                for (int i = 0; i < count && i < 500; ++i) {
                    AtspiAccessible* child = atspi_accessible_get_child_at_index(current, i, nullptr);
                    if (!child) continue;
                    AtspiStateSet* states = atspi_accessible_get_state_set(child);
                    const bool shown = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
                    if (states) g_object_unref(states);
                    if (shown) queue.push_back(child);
                    else g_object_unref(child);
                }
            }
        }
        g_object_unref(current);
    }
    return found;
}

// A new reference to the application whose process is one of `pids`.
AtspiAccessible* applicationOf(const std::vector<int>& pids) {
    // The desktop's list of applications is kept from the registry's news,
    // which arrive only as they are dispatched; an application not there
    // yet has the list read again.
    platform::AtspiConnection::dispatchPending();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    atspi_accessible_clear_cache(desktop);
    AtspiAccessible* found = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app) continue;
        const int pid = static_cast<int>(atspi_accessible_get_process_id(app, nullptr));
        if (std::find(pids.begin(), pids.end(), pid) != pids.end()) found = app;
        else g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

bool isFocusedText(AtspiAccessible* object) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) &&
                         atspi_state_set_contains(states, ATSPI_STATE_EDITABLE);
    if (states) g_object_unref(states);
    if (!focused) return false;
    AtspiText* text = atspi_accessible_get_text_iface(object);
    if (text) g_object_unref(text);
    return text != nullptr;
}

// The focused editable text element of the application, a new reference.
AtspiAccessible* focusedTextOf(const std::vector<int>& pids) {
    AtspiAccessible* app = applicationOf(pids);
    if (!app) return nullptr;
    AtspiAccessible* found = findShown(app, isFocusedText);
    g_object_unref(app);
    return found;
}

// Where the viewable window of the process that the window manager framed
// stands on the root (its content, without the frame).
std::optional<platform::Point> windowContentOf(const std::vector<int>& pids) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    };
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST"), wmPid = atom("_NET_WM_PID");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::optional<platform::Point> found;
    xcb_get_property_reply_t* list =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    const int count = list ? xcb_get_property_value_length(list) / 4 : 0;
    const auto* windows = list ? static_cast<const xcb_window_t*>(xcb_get_property_value(list)) : nullptr;
    for (int i = 0; i < count && !found; ++i) {
        xcb_get_property_reply_t* owner =
            xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                          std::find(pids.begin(), pids.end(),
                                    static_cast<int>(*static_cast<const std::uint32_t*>(xcb_get_property_value(owner)))) !=
                              pids.end();
        std::free(owner);
        if (!ours) continue;
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, windows[i], root, 0, 0), nullptr);
        if (at) found = platform::Point{static_cast<double>(at->dst_x), static_cast<double>(at->dst_y)};
        std::free(at);
    }
    std::free(list);
    xcb_disconnect(c);
    return found;
}

platform::Rect boxOf(AtspiRect* r) { return r ? platform::Rect(r->x, r->y, r->width, r->height) : platform::Rect(); }

std::unique_ptr<DebianApplication> waitForReady(std::unique_ptr<DebianApplication> app,
                                                const std::function<bool(DebianApplication&)>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + kApplicationStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready(*app)) return app;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::cerr << "the application did not come up; it said:\n" << app->errors() << "\n";
    return nullptr;
}

}  // namespace

bool DebianApplication::firefoxInstalled() { return ::access(kFirefox, X_OK) == 0; }

bool DebianApplication::writerInstalled() { return ::access(kWriter, X_OK) == 0; }

std::unique_ptr<DebianApplication> DebianApplication::firefox(platform::ProcessLaunching& launcher,
                                                              const std::string& page) {
    std::unique_ptr<DebianApplication> app(new DebianApplication());
    char folder[] = "/tmp/dravel-firefox-XXXXXX";
    if (!::mkdtemp(folder)) return nullptr;
    app->profile_ = folder;
    // A first start without its welcome pages, questions and updates.
    std::ofstream(app->profile_ / "user.js") << R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("startup.homepage_welcome_url.additional", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.policy.firstRunURL", "");
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("browser.sessionstore.resume_from_crash", false);
)";
    const fs::path pagePath = app->profile_ / "fields.html";
    std::ofstream(pagePath) << page;

    platform::ProcessRequest request;
    request.executable = kFirefox;
    request.arguments = {"-profile", app->profile_.string(), "-no-remote", "file://" + pagePath.string()};
    // Firefox publishes its tree where the desktop asks for it; as root its
    // content processes cannot sandbox themselves.
    request.environmentOverrides = {{"GNOME_ACCESSIBILITY", "1"}, {"GSETTINGS_BACKEND", "memory"}};
    if (::geteuid() == 0) request.environmentOverrides.emplace_back("MOZ_DISABLE_CONTENT_SANDBOX", "1");
    request.environmentRemovals = {"NO_AT_BRIDGE", "GTK_MODULES"};
    if (!app->launch(launcher, std::move(request))) return nullptr;
    return waitForReady(std::move(app), [](DebianApplication& a) { return a.elementNamed("view").has_value(); });
}

std::unique_ptr<DebianApplication> DebianApplication::writer(platform::ProcessLaunching& launcher) {
    std::unique_ptr<DebianApplication> app(new DebianApplication());
    char folder[] = "/tmp/dravel-writer-XXXXXX";
    if (!::mkdtemp(folder)) return nullptr;
    app->profile_ = folder;
    app->placesItsWindowStale_ = true;
    // A first start without its tip of the day.
    fs::create_directories(app->profile_ / "user");
    std::ofstream(app->profile_ / "user" / "registrymodifications.xcu")
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";
    platform::ProcessRequest request;
    request.executable = kWriter;
    request.arguments = {"--writer", "--norestore", "--nologo", "-env:UserInstallation=file://" + app->profile_.string()};
    request.environmentOverrides = {{"SAL_USE_VCLPLUGIN", "gtk3"}, {"GSETTINGS_BACKEND", "memory"}};
    request.environmentRemovals = {"NO_AT_BRIDGE", "GTK_MODULES"};
    if (!app->launch(launcher, std::move(request))) return nullptr;
    return waitForReady(std::move(app), [](DebianApplication& a) {
        const auto window = a.window();
        return window && window->width() > 200 && window->height() > 200;
    });
}

bool DebianApplication::launch(platform::ProcessLaunching& launcher, platform::ProcessRequest request) {
    request.standardError = platform::ProcessStream::pipe;
    platform::ProcessHandlers handlers;
    handlers.onStandardError = [output = output_](std::string_view chunk) {
        const std::lock_guard lock(output->mutex);
        if (output->errors.size() < 64 * 1024) output->errors.append(chunk);
    };
    auto started = launcher.launch(std::move(request), std::move(handlers));
    if (!started) return false;
    process_ = *started;
    return true;
}

std::string DebianApplication::errors() const {
    const std::lock_guard lock(output_->mutex);
    return output_->errors;
}

DebianApplication::~DebianApplication() {
    if (lastFocused_) g_object_unref(lastFocused_);
    if (process_) {
        for (int pid : XvfbSession::processTree(process_->processIdentifier())) ::kill(pid, SIGKILL);
        process_->terminate();
        process_->waitUntilExit();
    }
    std::error_code ec;
    if (!profile_.empty()) fs::remove_all(profile_, ec);
}

std::vector<int> DebianApplication::processes() {
    // The process that publishes the tree may be a child of the one started
    // (LibreOffice's soffice.bin): found once, then kept.
    if (!published_.empty()) return published_;
    const std::vector<int> tree = XvfbSession::processTree(processIdentifier());
    if (AtspiAccessible* app = applicationOf(tree)) {
        published_ = {static_cast<int>(atspi_accessible_get_process_id(app, nullptr))};
        g_object_unref(app);
    }
    return published_.empty() ? tree : published_;
}

platform::Point DebianApplication::displacement() {
    if (!placesItsWindowStale_) return {};
    // The display's window of the process against the frame the application
    // names: the window manager's placement is the true one.
    AtspiAccessible* app = applicationOf(processes());
    if (!app) return {};
    platform::Point shift;
    if (AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr)) {
        AtspiComponent* component = atspi_accessible_get_component_iface(frame);
        if (component) {
            AtspiRect* claimed = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
            if (claimed) {
                if (const auto shown = windowContentOf(processes()))
                    shift = {shown->x - claimed->x, shown->y - claimed->y};
                g_free(claimed);
            }
            g_object_unref(component);
        }
        g_object_unref(frame);
    }
    g_object_unref(app);
    return shift;
}

std::optional<platform::Rect> DebianApplication::elementNamed(const std::string& name) {
    return shownElement([&](AtspiAccessible* object) {
        gchar* n = atspi_accessible_get_name(object, nullptr);
        const bool same = n && name == n;
        g_free(n);
        return same;
    });
}

std::optional<platform::Rect> DebianApplication::window() {
    AtspiAccessible* app = applicationOf(processes());
    if (!app) return std::nullopt;
    std::optional<platform::Rect> out;
    if (AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr)) {
        if (AtspiComponent* component = atspi_accessible_get_component_iface(frame)) {
            AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
            if (r && r->width > 0 && r->height > 0) {
                const platform::Point shift = displacement();
                out = boxOf(r).offsetBy(shift.x, shift.y);
            }
            g_free(r);
            g_object_unref(component);
        }
        g_object_unref(frame);
    }
    g_object_unref(app);
    return out;
}

std::optional<platform::Rect> DebianApplication::elementOfRole(const std::string& role) {
    return shownElement([&](AtspiAccessible* object) {
        gchar* n = atspi_accessible_get_role_name(object, nullptr);
        const bool same = n && role == n;
        g_free(n);
        return same;
    });
}

std::optional<platform::Rect> DebianApplication::shownElement(const std::function<bool(AtspiAccessible*)>& matches) {
    AtspiAccessible* app = applicationOf(processes());
    if (!app) return std::nullopt;
    AtspiAccessible* element = findShown(app, matches);
    g_object_unref(app);
    if (!element) return std::nullopt;
    std::optional<platform::Rect> out;
    if (AtspiComponent* component = atspi_accessible_get_component_iface(element)) {
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (r && r->width > 0 && r->height > 0) {
            const platform::Point shift = displacement();
            out = boxOf(r).offsetBy(shift.x, shift.y);
        }
        g_free(r);
        g_object_unref(component);
    }
    g_object_unref(element);
    return out;
}

AtspiAccessible* DebianApplication::focusedElement() {
    // The element found last, while it keeps the focus: a search of a large
    // tree (an office suite's toolbars) is slow.
    if (!lastFocused_ || !isFocusedText(lastFocused_)) {
        if (lastFocused_) g_object_unref(lastFocused_);
        lastFocused_ = focusedTextOf(processes());
    }
    if (!lastFocused_) return nullptr;
    // Where the text at the caret is an element of its own (U+FFFC stands
    // for it, as a rich-text editor's paragraph), that element holds it.
    auto* element = static_cast<AtspiAccessible*>(g_object_ref(lastFocused_));
    for (int depth = 0; depth < 4; ++depth) {
        AtspiText* text = atspi_accessible_get_text_iface(element);
        if (!text) break;
        gchar* all = atspi_text_get_text(text, 0, -1, nullptr);
        const int caret = atspi_text_get_caret_offset(text, nullptr);
        g_object_unref(text);
        const std::string content = all ? all : "";
        g_free(all);
        static constexpr std::string_view object = "\uFFFC";
        // The embedded element at the caret, or right before it.
        std::size_t index = 0, scalar = 0;
        std::optional<std::size_t> child;
        for (std::size_t i = 0; i < content.size(); ++scalar) {
            const bool embedded = std::string_view(content).substr(i).starts_with(object);
            if (embedded && (static_cast<int>(scalar) == caret || static_cast<int>(scalar) + 1 == caret)) child = index;
            if (embedded) ++index;
            const unsigned char lead = static_cast<unsigned char>(content[i]);
            i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        }
        if (!child) break;
        AtspiAccessible* inner = atspi_accessible_get_child_at_index(element, static_cast<int>(*child), nullptr);
        if (!inner) break;
        g_object_unref(element);
        element = inner;
    }
    return element;
}

std::optional<std::string> DebianApplication::focusedText() {
    AtspiAccessible* element = focusedElement();
    if (!element) return std::nullopt;
    std::optional<std::string> out;
    if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
        GError* error = nullptr;
        gchar* all = atspi_text_get_text(text, 0, -1, &error);
        if (!error && all) out = all;
        if (error) g_error_free(error);
        g_free(all);
        g_object_unref(text);
    }
    g_object_unref(element);
    return out;
}

std::optional<CaretRect> DebianApplication::focusedCaret() {
    AtspiAccessible* element = focusedElement();
    if (!element) return std::nullopt;
    std::optional<CaretRect> out;
    if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
        const int caret = atspi_text_get_caret_offset(text, nullptr);
        const bool atStart = caret <= 0;
        AtspiRect* box =
            atspi_text_get_character_extents(text, atStart ? 0 : caret - 1, ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (box && box->height > 0) {
            const platform::Point shift = displacement();
            out = CaretRect{static_cast<int>(box->x + (atStart ? 0 : box->width) + shift.x),
                            static_cast<int>(box->y + shift.y), 1, box->height};
        }
        g_free(box);
        g_object_unref(text);
    }
    g_object_unref(element);
    return out;
}

}  // namespace dravel::testing
