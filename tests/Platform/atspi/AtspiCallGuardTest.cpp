#include "Platform/atspi/AtspiCallGuard.h"

#include "tests/support/desktop/AccessibleDesktop.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <vector>

namespace dravel::platform {
namespace {

using namespace std::chrono_literals;

// An application that runs out of time is left alone for a quiet period,
// then asked once: a short period first (a moment's business, as while a
// window takes the focus, costs little), doubled by each retry that runs
// out of time too, up to five seconds; an answer or an event from it ends
// the quiet at once.
class AtspiCallGuardTest : public ::testing::Test {
protected:
    static constexpr float kTimeout = 0.05f;
    ManualClock clock;
    AtspiCallGuard guard{clock};
    int asked = 0;

    enum class Answer { inTime, outOfTime, error };
    AXError ask(Answer answer, std::string_view bus = ":1.7") {
        return guard.run(bus, kTimeout, [&](GError** error) {
            ++asked;
            if (answer == Answer::inTime) return;
            if (answer == Answer::outOfTime) clock.advance(50ms);
            g_set_error(error, g_quark_from_static_string("test"), 0,
                        answer == Answer::outOfTime ? "Did not receive a reply" : "No such interface");
        });
    }
    // How long the application is left alone after a time-out now.
    Duration quietAfterTimeOut() {
        EXPECT_EQ(ask(Answer::outOfTime), AXError::cannotComplete);
        Duration quiet{};
        while (guard.isQuarantined(":1.7")) {
            const int before = asked;
            EXPECT_EQ(ask(Answer::inTime), AXError::cannotComplete);
            EXPECT_EQ(asked, before) << "asked while left alone";
            clock.advance(10ms);
            quiet += 10ms;
        }
        return quiet;
    }
};

TEST_F(AtspiCallGuardTest, QuietPeriodsDoubleWithEachRetryThatRunsOutOfTime) {
    const std::vector<Duration> expected{200ms, 400ms, 800ms, 1600ms, 3200ms, 5s, 5s};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(quietAfterTimeOut(), expected[i]);
    }
    // Another application is asked meanwhile.
    EXPECT_EQ(ask(Answer::outOfTime), AXError::cannotComplete);
    EXPECT_EQ(ask(Answer::inTime, ":1.9"), AXError::success);
}

TEST_F(AtspiCallGuardTest, AnAnswerOrAnEventEndsTheQuietAndTheNextStartsShort) {
    for (const Answer retry : {Answer::inTime, Answer::error}) {
        SCOPED_TRACE(retry == Answer::inTime ? "answered" : "answered with an error");
        EXPECT_EQ(quietAfterTimeOut(), 200ms);
        EXPECT_EQ(quietAfterTimeOut(), 400ms);
        EXPECT_NE(ask(retry), AXError::cannotComplete);
        EXPECT_FALSE(guard.isQuarantined(":1.7"));
        EXPECT_EQ(quietAfterTimeOut(), 200ms);
        clock.advance(1s);
        ASSERT_EQ(ask(Answer::inTime), AXError::success);
    }
    EXPECT_EQ(ask(Answer::outOfTime), AXError::cannotComplete);
    guard.noteAlive(":1.7");
    EXPECT_EQ(ask(Answer::inTime), AXError::success);
}

// On the desktop's accessibility bus: a time-out under a name that is no
// bus name (libatspi may name an object's application so) leaves that name
// alone as any other, and the application is not pinged under it (the bus
// library aborts the program on a message to such a name).
class AtspiCallGuardOnTheBusTest : public testing::AccessibleDesktopTest {};

TEST_F(AtspiCallGuardOnTheBusTest, ATimeOutUnderANameThatIsNoBusNameIsHeldWithoutAPing) {
    atspi_init();
    ASSERT_NE(atspi_get_a11y_bus(), nullptr);
    ManualClock clock;
    AtspiCallGuard guard{clock};
    for (const char* name : {"not a bus name", ":", "1.5", ":1.7"}) {
        SCOPED_TRACE(name);
        const AXError e = guard.run(name, 0.05f, [&](GError** error) {
            clock.advance(50ms);
            g_set_error(error, g_quark_from_static_string("test"), 0, "Did not receive a reply");
        });
        EXPECT_EQ(e, AXError::cannotComplete);
        EXPECT_TRUE(guard.isQuarantined(name));
    }
}

}  // namespace
}  // namespace dravel::platform
