#include "tests/support/screenshots/ScreenshotTour.h"

#include "Dravel/onboarding/OnboardingTemplate.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/WelcomeCoordinator.h"
#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"

#include "Platform/linux/PosixProcessLauncher.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"
#include "Platform/x11/StatusIconArtwork.h"
#include "Platform/x11/StatusNotifierItem.h"
#include "Platform/x11/X11Window.h"
#include "Platform/x11/XcbReply.h"

#include "tests/support/desktop/TextFieldsApp.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace dravel::testing {

namespace {

using namespace platform;
using namespace platform::ui;

// What the debug engine answers in the ghost-text picture.
constexpr const char* kSuggestion = "sunny and warm, with a light breeze from the sea";

// The frame the window manager draws around `window` (left, right, top,
// bottom pixels), from its _NET_FRAME_EXTENTS; zeros without one.
std::array<std::uint32_t, 4> frameExtents(xcb_connection_t* c, xcb_window_t window) {
    std::array<std::uint32_t, 4> extents{0, 0, 0, 0};
    const char* name = "_NET_FRAME_EXTENTS";
    x11::XcbReply<xcb_intern_atom_reply_t> atom{
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr)};
    if (!atom || atom->atom == XCB_NONE) return extents;
    x11::XcbReply<xcb_get_property_reply_t> property{xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr)};
    if (!property || xcb_get_property_value_length(property.get()) != 16) return extents;
    std::memcpy(extents.data(), xcb_get_property_value(property.get()), 16);
    return extents;
}

// The managed windows of process `pid` (the window manager's client list:
// its frames, not the clients, are the root's children).
std::vector<xcb_window_t> clientWindowsOf(xcb_connection_t* c, xcb_window_t root, std::int32_t pid) {
    auto atom = [c](const char* name) {
        x11::XcbReply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr)};
        return reply ? reply->atom : XCB_ATOM_NONE;
    };
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST"), pidAtom = atom("_NET_WM_PID");
    std::vector<xcb_window_t> out;
    x11::XcbReply<xcb_get_property_reply_t> list{
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 1024), nullptr)};
    if (!list) return out;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    for (int i = 0; i < xcb_get_property_value_length(list.get()) / 4; ++i) {
        x11::XcbReply<xcb_get_property_reply_t> owner{
            xcb_get_property_reply(c, xcb_get_property(c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        if (owner && xcb_get_property_value_length(owner.get()) == 4 &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) == static_cast<std::uint32_t>(pid))
            out.push_back(windows[i]);
    }
    return out;
}

}  // namespace

ScreenshotTour::ScreenshotTour(std::filesystem::path folder, std::filesystem::path home)
    : folder_(std::move(folder)), home_(std::move(home)) {
    auto opened = x11::X11World::open({.clock = sim::SimWorld::ClockKind::system,
                                       .keychain = sim::SimWorld::KeychainKind::inMemory});
    if (!opened) {
        error_ = opened.error();
        return;
    }
    world_ = std::move(*opened);
    probe_ = std::make_unique<XProbe>();
    if (!probe_->connected()) {
        error_ = "the display does not answer";
        return;
    }
    // A first launch with an empty home, the debug engine answering every
    // request with one suggestion.
    defaults_.setString("dravelDebugForcedSuggestion", kSuggestion);
    delegate_ = std::make_unique<AppDelegate>(AppContext{
        ProcessInfo({"Dravel", "-dravel-debug"},
                    {{"HOME", home_.string()}, {"XDG_DATA_HOME", (home_ / "data").string()}}),
        BundleInfo::main(), world_->clock(), world_->runLoop(), defaults_, loginItem_, world_->services(::getpid())});
}

ScreenshotTour::~ScreenshotTour() {
    if (delegate_) delegate_->applicationWillTerminate();
    delegate_.reset();
    probe_.reset();
    world_.reset();
}

std::vector<std::string> ScreenshotTour::run() {
    if (!error_.empty()) return {};
    std::filesystem::create_directories(folder_);
    delegate_->applicationDidFinishLaunching();
    onboarding();
    settings();
    menuBarWindow();
    statusIcon();
    ghostText();
    return failed_;
}

void ScreenshotTour::pumpFor(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    world_->runLoop().runUntil([&] { return std::chrono::steady_clock::now() >= end; }, duration);
    world_->ui().flush();
}

bool ScreenshotTour::pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        world_->ui().flush();
        if (done()) return true;
        world_->runLoop().runUntil(done, std::chrono::milliseconds(20));
    }
    world_->ui().flush();
    return done();
}

void ScreenshotTour::shoot(Window& window, const std::string& name) {
    x11::X11Window* x = nullptr;
    const bool showing = pumpUntil([&] {
        x = world_->windows().find(window);
        return x && x->isViewable() && !window.needsDisplay() && probe_->isViewable(x->id());
    });
    probe_->sync();
    if (!showing || !x) {
        failed_.push_back(name);
        return;
    }
    const auto client = probe_->geometry(x->id());
    if (!client) {
        failed_.push_back(name);
        return;
    }
    const auto [left, right, top, bottom] = frameExtents(world_->connection().xcb(), x->id());
    shootArea(Rect(client->minX() - left, client->minY() - top, client->width() + left + right,
                   client->height() + top + bottom),
              name);
}

void ScreenshotTour::shootArea(Rect pixels, const std::string& name) {
    const auto image = probe_->screenImage(pixels);
    if (!image) {
        failed_.push_back(name);
        return;
    }
    write(*image, name);
}

void ScreenshotTour::write(const platform::ui::Bitmap& bitmap, const std::string& name) {
    Renderer renderer(world_->ui());
    if (!renderer.writePNG(bitmap, folder_ / (name + ".png"))) failed_.push_back(name);
}

void ScreenshotTour::onboarding() {
    WelcomeCoordinator& coordinator = delegate_->environment().welcomeCoordinator();
    if (!pumpUntil([&] { return coordinator.welcomeWindow() != nullptr; })) {
        failed_.push_back("onboarding");
        return;
    }
    Window& window = *coordinator.welcomeWindow();
    WelcomeFlowModel& flow = *coordinator.flow();
    const struct {
        WelcomeStep step;
        const char* name;
    } steps[] = {{WelcomeStep::welcome, "onboarding-1-welcome"},
                 {WelcomeStep::permissions, "onboarding-2-permissions"},
                 {WelcomeStep::templateStep, "onboarding-3-template"},
                 {WelcomeStep::personalize, "onboarding-4-personalize"},
                 {WelcomeStep::keybind, "onboarding-5-keys"},
                 {WelcomeStep::done, "onboarding-6-done"}};
    // The typing demos rest on their telling frame (a suggestion offered,
    // taken or corrected), as they do for people who turn animations off.
    const bool reduceMotion = world_->ui().environment().reduceMotion;
    world_->ui().setReduceMotion(true);
    for (const auto& s : steps) {
        flow.go(s.step);
        // The everyday template chosen: its card with the button that would
        // fetch its model.
        if (s.step == WelcomeStep::templateStep) flow.selectTemplate(OnboardingTemplate::everyday);
        pumpFor(std::chrono::milliseconds(1500));
        shoot(window, s.name);
    }
    world_->ui().setReduceMotion(reduceMotion);
    window.close();
    pumpFor(std::chrono::milliseconds(300));
}

void ScreenshotTour::settings() {
    SettingsCoordinator& coordinator = delegate_->environment().settingsCoordinator();
    coordinator.showSettingsWindow();
    if (!pumpUntil([&] { return coordinator.window() != nullptr; })) {
        failed_.push_back("settings");
        return;
    }
    Window& window = *coordinator.window();
    Inspector inspect(world_->ui());
    for (const SettingsCategory c : kAllSettingsCategories) {
        const std::string id = "settings.category." + std::string(rawValue(c));
        auto category = inspect.find(window, Query::id(id));
        if (!category || !category->click()) {
            failed_.push_back(id);
            continue;
        }
        pumpFor(std::chrono::milliseconds(700));
        shoot(window, "settings-" + std::string(rawValue(c)));
    }
    window.close();
    pumpFor(std::chrono::milliseconds(300));
}

void ScreenshotTour::menuBarWindow() {
    x11::StatusNotifierItem* item = world_->statusItem();
    probe_->moveTo(1200, 40);
    probe_->sync();
    if (!item || !item->showMenu()) {
        failed_.push_back("menu-bar-window");
        return;
    }
    Window* menu = nullptr;
    pumpUntil([&] {
        menu = world_->ui().windows().keyWindow();
        return menu && menu->isVisible() && !menu->isStatusItem();
    });
    if (!menu) {
        failed_.push_back("menu-bar-window");
        return;
    }
    pumpFor(std::chrono::milliseconds(700));
    shoot(*menu, "menu-bar-window");
    menu->orderOut();
    pumpFor(std::chrono::milliseconds(300));
}

void ScreenshotTour::statusIcon() {
    x11::StatusNotifierItem* item = world_->statusItem();
    if (!item || !pumpUntil([&] { return !item->pixmaps().empty(); })) {
        failed_.push_back("status-icon");
        return;
    }
    // The icon at every size it is sent at, on a dark and on a light panel,
    // as it shows now and with the badge it carries while paused.
    const auto& pixmaps = item->pixmaps();
    const auto paused = x11::StatusIconArtwork::draw("MenuBarCatIcon", "pause.fill");
    constexpr int gap = 16, band = 72;
    int width = gap;
    for (const auto& p : pixmaps) width += p.width + gap;
    platform::ui::Bitmap strip{width, 4 * band, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * 4 * band)};
    const std::uint32_t panels[2] = {0xff2b2b2e, 0xffececec};
    for (int row = 0; row < 4; ++row) {
        std::fill(strip.pixels.begin() + row * band * width, strip.pixels.begin() + (row + 1) * band * width,
                  panels[row % 2]);
        int x = gap;
        for (const auto& p : row < 2 ? pixmaps : paused) {
            const int top = row * band + (band - p.height) / 2;
            for (int y = 0; y < p.height; ++y)
                for (int px = 0; px < p.width; ++px) {
                    const std::uint8_t* s = &p.argb[(static_cast<std::size_t>(y) * p.width + px) * 4];
                    const std::uint32_t under = panels[row % 2];
                    auto mix = [&](int channel, int shift) {
                        const double a = s[0] / 255.0;
                        return static_cast<std::uint32_t>(s[channel] * a + ((under >> shift) & 0xff) * (1 - a) + 0.5);
                    };
                    strip.pixels[static_cast<std::size_t>(top + y) * width + x + px] =
                        0xff000000u | mix(1, 16) << 16 | mix(2, 8) << 8 | mix(3, 0);
                }
            x += p.width + gap;
        }
    }
    write(strip, "status-icon");
}

void ScreenshotTour::ghostText() {
    // The program itself, as a person starts it, next to the GTK test
    // application: a home of its own whose settings say onboarding is done
    // and let the debug engine answer with one suggestion.
    delegate_->applicationWillTerminate();
    delegate_.reset();
    const std::filesystem::path home = home_ / "ghost";
    const std::filesystem::path preferences = home / "data/Dravel/Preferences";
    std::filesystem::create_directories(preferences);
    std::ofstream(preferences / "com.dravel.app.json")
        << "{\"dravelDebugForcedSuggestion\": \"" << kSuggestion << "\", \"dravelOnboardingCompletedVersion\": 2}";
    PosixProcessLauncher launcher(world_->clock());
    ProcessRequest request;
    request.executable = DRAVEL_BINARY;
    request.arguments = {"-dravel-debug"};
    request.environmentOverrides = {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}};
    auto dravel = launcher.launch(std::move(request), {});
    auto app = TextFieldsApp::launch(launcher, 80, 120);
    if (!dravel || !app || !app->focus("view")) {
        failed_.push_back("ghost-text-gtk");
        return;
    }
    const std::int32_t program = (*dravel)->processIdentifier();
    // A desktop's colour behind the windows, where the bare X server has black.
    xcb_connection_t* c = world_->connection().xcb();
    const std::uint32_t desktop = 0x3b4252;
    xcb_change_window_attributes(c, probe_->root(), XCB_CW_BACK_PIXEL, &desktop);
    xcb_clear_area(c, 0, probe_->root(), 0, 0, 0, 0);
    xcb_flush(c);
    // A click into the view makes the application active, as a person's
    // would; then the keys, once the program's services run.
    pumpFor(std::chrono::seconds(6));
    if (const auto caret = app->caret("view")) probe_->click(caret->x + 4, caret->y + caret->height / 2);
    probe_->sync();
    pumpFor(std::chrono::milliseconds(500));
    probe_->type("The weather in Lisbon today is ");
    // The ghost text: a shown panel of the program wider than the field's
    // small indicator.
    const bool shown = probe_->waitUntil(
        [&] {
            for (xcb_window_t w : probe_->windowsOf(program)) {
                if (!probe_->isViewable(w) || !probe_->isOverrideRedirect(w)) continue;
                if (const auto g = probe_->geometry(w); g && g->width() > 100) return true;
            }
            return false;
        },
        std::chrono::seconds(60));
    pumpFor(std::chrono::milliseconds(800));
    std::optional<Rect> window;
    for (xcb_window_t w : clientWindowsOf(world_->connection().xcb(), probe_->root(), app->processIdentifier()))
        if (probe_->isViewable(w))
            if (const auto g = probe_->geometry(w)) {
                const auto [left, right, top, bottom] = frameExtents(world_->connection().xcb(), w);
                // Room on the right for the ghost text's key badge.
                window = Rect(g->minX() - left, g->minY() - top, g->width() + left + right + 60,
                              g->height() + top + bottom);
            }
    if (shown && window) shootArea(*window, "ghost-text-gtk");
    else failed_.push_back("ghost-text-gtk");
    (*dravel)->terminate();
    (*dravel)->waitUntilExit();
}

}  // namespace dravel::testing
