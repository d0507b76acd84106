#pragma once

// A real desktop for a test: a private Xvfb server and session bus, the X11
// world on it (a manual clock, an in-memory keychain), the tests' own probe
// of the display, and the run loop pumped in real time until a condition
// holds.

#include "Platform/x11/X11World.h"

#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace dravel::testing {

class X11DesktopFixture : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        auto opened = platform::x11::X11World::open({.clock = sim::SimWorld::ClockKind::manual,
                                                     .keychain = sim::SimWorld::KeychainKind::inMemory});
        ASSERT_TRUE(opened) << opened.error();
        world = std::move(*opened);
        probe = std::make_unique<XProbe>();
        ASSERT_TRUE(probe->connected());
    }
    void TearDown() override {
        probe.reset();
        world.reset();
    }

    // Runs the program until `done` holds, at most a few seconds of real time.
    bool pump(const std::function<bool()>& done) {
        return pumpUntil(world->runLoop(), world->manualClock(), done, std::chrono::seconds(10));
    }
    // Hands the program every event the server sent it before now: a round
    // trip on its connection, then the events it brought along.
    void settleEvents() {
        xcb_connection_t* c = world->connection().xcb();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        world->connection().flush();
        world->runLoop().drain();
    }
    // The X window of `window` once it shows and shows what the window holds.
    platform::x11::X11Window* shown(platform::ui::Window& window) {
        platform::x11::X11Window* x = nullptr;
        pump([&] {
            x = world->windows().find(window);
            return x && x->isViewable() && !window.needsDisplay() && probe->isViewable(x->id());
        });
        return x;
    }
    // The centre of a rectangle of screen points, in root pixels.
    platform::Point pixelCentre(platform::Rect screenFrame) const {
        const platform::Rect p = world->screens().pixelsFromFrame(screenFrame);
        return {p.midX(), p.midY()};
    }

    std::unique_ptr<platform::x11::X11World> world;
    std::unique_ptr<XProbe> probe;
};

}  // namespace dravel::testing
