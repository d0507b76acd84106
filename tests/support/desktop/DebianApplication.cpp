#include "tests/support/desktop/DebianApplication.h"

#include "Platform/atspi/AtspiConnection.h"
#include "tests/support/desktop/XvfbSession.h"

#include <atspi/atspi.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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
    // (LibreOffice's soffice.bin, which on its first start in a new profile
    // publishes its tree, ends and is started again): found, then kept while
    // it lives.
    if (!published_.empty() && ::kill(published_.front(), 0) == 0) return published_;
    published_.clear();
    const std::vector<int> tree = XvfbSession::processTree(processIdentifier());
    if (AtspiAccessible* app = applicationOf(tree)) {
        published_ = {static_cast<int>(atspi_accessible_get_process_id(app, nullptr))};
        g_object_unref(app);
    }
    return published_.empty() ? tree : published_;
}

platform::Point DebianApplication::displacement() {
    if (!placesItsWindowStale_) return {};
    // The application's own root pane against the toolkit's widget that
    // holds it (under the menu bar), which the toolkit places where the
    // display shows it: the pane fills that widget.
    AtspiAccessible* app = applicationOf(processes());
    if (!app) return {};
    AtspiAccessible* pane = findShown(app, [](AtspiAccessible* object) {
        return atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_ROOT_PANE;
    });
    g_object_unref(app);
    if (!pane) return {};
    auto screenBox = [](AtspiAccessible* object) -> std::optional<platform::Rect> {
        AtspiComponent* component = atspi_accessible_get_component_iface(object);
        if (!component) return std::nullopt;
        AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
        g_object_unref(component);
        if (!r) return std::nullopt;
        const platform::Rect box = boxOf(r);
        g_free(r);
        return box;
    };
    const auto claimed = screenBox(pane);
    std::optional<platform::Rect> shown;
    auto fills = [&](AtspiAccessible* object) {
        const auto box = screenBox(object);
        if (!claimed || !box || std::abs(claimed->width() - box->width()) > 1 ||
            std::abs(claimed->height() - box->height()) > 1)
            return false;
        shown = box;
        return true;
    };
    // The element that lists the pane among its children, a few levels
    // below the window the pane names as its parent.
    std::deque<std::pair<AtspiAccessible*, int>> queue;
    if (AtspiAccessible* parent = atspi_accessible_get_parent(pane, nullptr)) queue.emplace_back(parent, 0);
    while (!queue.empty()) {
        auto [node, depth] = queue.front();
        queue.pop_front();
        const int count = shown ? 0 : atspi_accessible_get_child_count(node, nullptr);
        for (int i = 0; i < count && i < 12; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            if (!child) continue;
            if (child == pane) fills(node);
            if (!shown && depth < 3) queue.emplace_back(child, depth + 1);
            else g_object_unref(child);
        }
        g_object_unref(node);
    }
    g_object_unref(pane);
    if (!shown) return {};
    return {shown->minX() - claimed->minX(), shown->minY() - claimed->minY()};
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
            // The toolkit's own window, placed by the toolkit.
            if (r && r->width > 0 && r->height > 0) out = boxOf(r);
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
