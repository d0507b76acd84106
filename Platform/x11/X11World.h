#pragma once

// The real desktop on an X11 session, with everything the application is
// given at launch: the Linux services of the simulated world (clock, run
// loop, keychain, HTTP, spelling, language and text recognition, processes)
// and, from the X server, the screens and this program's windows and panels.
// The facilities that read other applications (accessibility, event taps,
// insertion, capture, pasteboard, input sources, workspace) are the
// simulated desktop's, left empty: no application, no focused field.
//
// Whoever was handed `services()` (the application delegate) must be
// destroyed before the world.

#include "Platform/services/PlatformServices.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ScreenList.h"
#include "Platform/x11/X11WindowServer.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace dravel::platform::x11 {

class X11World {
public:
    struct Options {
        // The X display; empty: $DISPLAY.
        std::string display;
        sim::SimWorld::ClockKind clock = sim::SimWorld::ClockKind::system;
        sim::SimWorld::KeychainKind keychain = sim::SimWorld::KeychainKind::secretService;
    };

    // The error says why the display cannot be used.
    static std::expected<std::unique_ptr<X11World>, std::string> open(Options options);
    ~X11World();
    X11World(const X11World&) = delete;
    X11World& operator=(const X11World&) = delete;

    Clock& clock() { return base_->clock(); }
    ManualClock& manualClock() { return base_->manualClock(); }
    RunLoop& runLoop() { return base_->runLoop(); }
    ui::UIRuntime& ui() { return base_->ui(); }
    X11Connection& connection() { return *connection_; }
    X11ScreenList& screens() { return *screens_; }
    X11WindowServer& windows() { return *windows_; }
    // The Linux services and the empty simulated desktop beneath.
    sim::SimWorld& base() { return *base_; }

    // Called on the main thread when the X server goes away.
    void setDisplayLostHandler(std::function<void()> handler);

    PlatformServices services(std::int32_t processIdentifier);

private:
    X11World() = default;

    std::unique_ptr<sim::SimWorld> base_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<X11ScreenList> screens_;
    std::unique_ptr<X11WindowServer> windows_;
};

}  // namespace dravel::platform::x11
