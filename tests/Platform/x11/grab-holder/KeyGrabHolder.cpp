// Takes Tab with an active tap that swallows it, prints "ready" and serves
// the display until it is killed (or the display goes).

#include "Platform/events/Events.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/x11/X11EventSystem.h"

#include <unistd.h>

#include <cstdio>

using namespace dravel::platform;

namespace {

bool swallow(EventType, Event&, void*) {
    std::puts("swallowed");
    std::fflush(stdout);
    return false;
}

}  // namespace

int main() {
    SystemClock clock;
    RunLoop loop(clock);
    auto connection = x11::X11Connection::open(loop);
    if (!connection) {
        std::fprintf(stderr, "%s\n", connection.error().c_str());
        return 1;
    }
    (*connection)->setConnectionLostHandler([&loop] { loop.stop(); });
    x11::X11KeyboardState keyboard(**connection);
    x11::X11EventSystem events(**connection, keyboard, loop, nullptr, static_cast<std::int32_t>(::getpid()));
    auto tap = events.tapCreate(EventTapLocation::session, EventTapPlacement::tailAppend, EventTapOptions::defaultTap,
                                eventMaskBit(EventType::keyDown), swallow, nullptr);
    if (!tap) return 1;
    events.addSourceToMainRunLoop(*events.createRunLoopSource(*tap));
    events.tapSetInterceptedKeys(*tap, {{48, 0}});
    if (events.grabbedKeys().empty()) return 1;
    std::puts("ready");
    std::fflush(stdout);
    loop.run();
    return 0;
}
