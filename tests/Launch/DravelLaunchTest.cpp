#include "tests/Launch/DravelProgram.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;

class DravelLaunchTest : public testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        char folder[] = "/tmp/dravel-launch-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        home = folder;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    fs::path home;
};

TEST_F(DravelLaunchTest, ShowsItsWindowsOnTheDisplayAndQuitsCleanly) {
    testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    DravelProgram dravel(home, {}, {});
    ASSERT_GT(dravel.pid(), 0);
    // The first launch welcomes the user in a window of its own.
    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(probe.waitUntil(
        [&] {
            windows = probe.windowsOf(dravel.pid());
            for (auto w : windows)
                if (probe.isViewable(w)) return true;
            return false;
        },
        std::chrono::seconds(60)))
        << dravel.errors();
    ::kill(dravel.pid(), SIGTERM);
    EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
}

TEST_F(DravelLaunchTest, WithoutAReachableDisplayItSaysWhyAndRefuses) {
    struct Case {
        std::optional<std::string> display;
        std::string said;
    };
    const Case cases[] = {{std::nullopt, "DISPLAY is not set"}, {":4242", "cannot be reached"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        DravelProgram dravel(home, {}, {{"DISPLAY", c.display}});
        ASSERT_GT(dravel.pid(), 0);
        EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 1);
        const std::string errors = dravel.errors();
        EXPECT_NE(errors.find("Dravel cannot start"), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
        EXPECT_NE(errors.find("--simulated"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace dravel
