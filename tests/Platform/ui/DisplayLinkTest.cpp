#include "UITestSupport.h"

#include "Platform/ui/DisplayLink.h"

#include <chrono>

using namespace std::chrono_literals;

namespace dravel::platform::ui::testing {

using DisplayLinkTest = UITestBase;

TEST_F(DisplayLinkTest, ALinkOfTheRuntimeTicksAtTheDisplaysRefreshRate) {
    struct Case {
        double rate;
        int ticksPerSecond;
    };
    // A rate the display cannot have falls back to 60.
    const Case cases[] = {{60, 60}, {144, 144}, {75, 75}, {0, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ui.setDisplayRefreshRate(c.rate);
        int ticks = 0;
        DisplayLink link(ui, [&](MonotonicTime) { ++ticks; });
        link.start();
        ui.advance(1s);
        EXPECT_EQ(ticks, c.ticksPerSecond);
        link.stop();
    }
}

}  // namespace dravel::platform::ui::testing
