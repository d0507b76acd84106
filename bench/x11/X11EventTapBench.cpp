// Event taps on a real X server (a private Xvfb): from a key sent through
// XTest by another client to the tap callback of this program, for a key
// every listen-only tap sees (a raw event) and for a key an active tap has
// grabbed (the grabbed press, decided and replayed).

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/x11/X11EventSystem.h"

#include "tests/support/desktop/XvfbSession.h"

#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace dravel::platform;

int calls = 0;

bool count(EventType type, Event&, void*) {
    if (type == EventType::keyDown) ++calls;
    return true;
}

struct Desktop {
    dravel::testing::XvfbSession session;
    SystemClock clock;
    std::unique_ptr<RunLoop> loop;
    std::unique_ptr<x11::X11Connection> connection;
    std::unique_ptr<x11::X11KeyboardState> keyboard;
    std::unique_ptr<x11::X11EventSystem> events;
    xcb_connection_t* sender = nullptr;

    Desktop() {
        if (!session.ready()) {
            std::fprintf(stderr, "no X server: %s\n", session.error().c_str());
            std::abort();
        }
        loop = std::make_unique<RunLoop>(clock);
        auto opened = x11::X11Connection::open(*loop);
        if (!opened) std::abort();
        connection = std::move(*opened);
        keyboard = std::make_unique<x11::X11KeyboardState>(*connection);
        events = std::make_unique<x11::X11EventSystem>(*connection, *keyboard, *loop, nullptr, ::getpid());
        sender = xcb_connect(nullptr, nullptr);
        if (!events->ready() || xcb_connection_has_error(sender)) std::abort();
    }
    ~Desktop() {
        xcb_disconnect(sender);
        events.reset();
        keyboard.reset();
        connection.reset();
        loop.reset();
    }
    std::uint8_t keycode(std::uint16_t macKeyCode) const {
        return static_cast<std::uint8_t>(keyboard->table().xKeyCode(macKeyCode).value_or(0));
    }
    void send(std::uint8_t code, bool press) {
        xcb_test_fake_input(sender, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(sender);
    }
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

// Arg 0: a key the listen-only tap sees; arg 1: Tab, grabbed by an active tap.
void BM_X11KeyToTapCallback(benchmark::State& state) {
    Desktop& d = desktop();
    const bool grabbed = state.range(0) == 1;
    const auto options = grabbed ? EventTapOptions::defaultTap : EventTapOptions::listenOnly;
    auto tap = d.events->tapCreate(EventTapLocation::session, EventTapPlacement::headInsert, options,
                                   eventMaskBit(EventType::keyDown), count, nullptr);
    if (!tap) std::abort();
    d.events->addSourceToMainRunLoop(*d.events->createRunLoopSource(*tap));
    if (grabbed) d.events->tapSetInterceptedKeys(*tap, {{48, 0}});
    const std::uint8_t code = d.keycode(grabbed ? 48 : 0);
    for (auto _ : state) {
        const int before = calls;
        const auto start = std::chrono::steady_clock::now();
        d.send(code, true);
        if (!d.loop->runUntil([&] { return calls > before; }, std::chrono::seconds(5))) std::abort();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        d.send(code, false);
    }
    d.events->invalidate(*tap);
    state.SetLabel(grabbed ? "grabbed Tab, active tap" : "raw key, listen-only tap");
}
BENCHMARK(BM_X11KeyToTapCallback)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
