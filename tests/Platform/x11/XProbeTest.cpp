// The tests' own probe of the display waits for what other processes hold
// (an application's text, a program's log, a key grab), which changes with
// no event of the display: its waits look again while the display is quiet.

#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

namespace dravel::testing {
namespace {

class XProbeTest : public XvfbTest {};

TEST_F(XProbeTest, AWaitSeesAConditionThatHoldsForAMomentWhileTheDisplayIsQuiet) {
    XProbe probe;
    ASSERT_TRUE(probe.connected());
    // True at the tenth look only, as another process's state may hold for
    // a moment: a wait that looked only on events of the display and at
    // its end would miss it.
    int looks = 0;
    EXPECT_TRUE(probe.waitUntil([&] { return ++looks == 10; }, std::chrono::seconds(5))) << looks << " looks";
}

}  // namespace
}  // namespace dravel::testing
