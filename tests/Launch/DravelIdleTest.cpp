// The program at rest on a real desktop: with a field of the GTK test
// application focused and nothing typed, it sends the X server and D-Bus
// next to nothing: a few requests in two seconds, whether a suggestion shows
// or not, and with the settings window open. Its X connection goes through a
// counter of requests (the connection's sequence number); monitors on the
// session and accessibility buses count the messages it sends and is sent
// there; and strace counts every D-Bus message it sends on any connection,
// the direct ones to applications that libatspi opens (which no bus sees)
// included: libdbus and GDBus send each message with one sendmsg(2), and
// nothing else of the program calls it.
//
// The screen context captures the focused window every 3 s while a field
// keeps focus: with a window whose content, place and title do not change,
// a capture reuses what the last one saw and costs no request. It is turned
// off where a test looks at something else. The test's desktop has no
// window manager: the probe announces the active
// window as one does (_NET_ACTIVE_WINDOW), which the program follows by its
// events.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/support/desktop/DBusTrafficMonitor.h"
#include "tests/support/desktop/XRequestCounter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace dravel {
namespace {

using testing::DBusTrafficMonitor;
using testing::DravelProgram;
using testing::XRequestCounter;

// At most this many X requests, and messages on each bus, in the window.
constexpr std::uint64_t kHandful = 5;
constexpr auto kWindow = std::chrono::seconds(2);

class DravelIdleTest : public testing::DravelDesktopTest {
protected:
    struct Traffic {
        std::uint64_t xRequests = 0, sessionMessages = 0, accessibilityMessages = 0, messagesSent = 0;
    };

    // How often `pid` calls sendmsg(2) over `window` (strace's summary).
    static std::uint64_t sendmsgCalls(int pid, std::chrono::seconds window) {
        const std::string summary = "/tmp/dravel-idle-strace-" + std::to_string(::getpid()) + ".txt";
        platform::ProcessRequest request;
        request.executable = "/usr/bin/strace";
        request.arguments = {"-f", "-c", "-e", "trace=sendmsg", "-o", summary, "-p", std::to_string(pid)};
        request.timeLimit = window;
        auto running = desktop().launcher().launch(std::move(request), {});
        EXPECT_TRUE(running.has_value()) << "strace could not be started";
        if (!running) return 0;
        (*running)->waitUntilExit();
        std::ifstream in(summary);
        std::uint64_t calls = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::vector<std::string> columns{std::istream_iterator<std::string>(fields), {}};
            if (columns.size() >= 5 && columns.back() == "sendmsg") calls = std::stoull(columns[3]);
        }
        std::remove(summary.c_str());
        return calls;
    }

    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        counter = std::make_unique<XRequestCounter>(std::getenv("DISPLAY"));
        ASSERT_TRUE(counter->ready()) << counter->error();
        session = std::make_unique<DBusTrafficMonitor>(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        ASSERT_TRUE(session->ready()) << session->error();
        const std::string accessibilityBus = DBusTrafficMonitor::accessibilityBusAddress();
        ASSERT_FALSE(accessibilityBus.empty());
        accessibility = std::make_unique<DBusTrafficMonitor>(accessibilityBus);
        ASSERT_TRUE(accessibility->ready()) << accessibility->error();
    }

    static nlohmann::json quietSettings() {
        return {{"dravelOnboardingCompletedVersion", 2}, {"dravelSurfaceContextEnabled", false}};
    }

    // The window of `pid` that shows, announced active.
    void activate(int pid) {
        ASSERT_TRUE(waitUntil(
            [&] {
                for (auto w : probe->windowsOf(pid))
                    if (probe->isViewable(w) && !probe->isOverrideRedirect(w)) {
                        probe->setActiveWindow(w);
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(30)));
    }

    std::unique_ptr<DravelProgram> start(const std::vector<std::string>& arguments = {"-dravel-debug"}) {
        return startDravel(arguments, {{"DISPLAY", counter->display()}});
    }

    Traffic traffic(const DravelProgram& dravel) {
        return {counter->requests(), session->messagesOf(dravel.pid()), accessibility->messagesOf(dravel.pid())};
    }

    // What the program sends over the window once it has settled: two reads
    // of the focused field after the last change (where one is focused), and
    // the focus poll's back-off under way.
    Traffic trafficAtRest(const DravelProgram& dravel, bool fieldFocused = true,
                          std::chrono::seconds window = kWindow) {
        if (fieldFocused) {
            EXPECT_TRUE(waitForFreshRead());
            EXPECT_TRUE(waitForFreshRead());
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Traffic before = traffic(dravel);
        const std::uint64_t sent = sendmsgCalls(dravel.pid(), window);
        const Traffic after = traffic(dravel);
        return {after.xRequests - before.xRequests, after.sessionMessages - before.sessionMessages,
                after.accessibilityMessages - before.accessibilityMessages, sent};
    }

    void expectQuiet(const Traffic& t, std::chrono::seconds window = kWindow) {
        EXPECT_LE(t.xRequests, kHandful) << "X requests in " << window.count() << " s at rest";
        EXPECT_LE(t.sessionMessages, kHandful) << "session bus messages in " << window.count() << " s at rest";
        EXPECT_LE(t.accessibilityMessages, kHandful)
            << "accessibility bus messages in " << window.count() << " s at rest";
        EXPECT_LE(t.messagesSent, kHandful) << "D-Bus messages sent on any connection in " << window.count()
                                            << " s at rest";
    }

    // Captures of the focused window as the screen context makes them: the
    // event log's reports of finished excerpts and of failed ones.
    std::size_t capturesSeen() const {
        return occurrences("Visual context ready source=") + occurrences("Visual context generation error");
    }

    std::unique_ptr<XRequestCounter> counter;
    std::unique_ptr<DBusTrafficMonitor> session, accessibility;
};

TEST_F(DravelIdleTest, AFocusedFieldWithNothingTypedCostsNextToNothing) {
    writeSettings(quietSettings());
    auto dravel = start();
    activate(app->processIdentifier());
    focus("view");
    ASSERT_GE(counter->clients(), 1) << "the program's X connection did not go through the counter";
    expectQuiet(trafficAtRest(*dravel));
    quit(*dravel);
}

TEST_F(DravelIdleTest, TheScreenContextOfAnUnchangedWindowCostsNextToNothing) {
    writeSettings({{"dravelOnboardingCompletedVersion", 2}});
    auto dravel = start();
    activate(app->processIdentifier());
    focus("view");
    // The first captures learn the window; the later ones find it unchanged.
    ASSERT_TRUE(waitUntil([&] { return capturesSeen() >= 2; }, std::chrono::seconds(30))) << recentLog();
    const std::size_t before = capturesSeen();
    // Two refreshes fall in the window (each comes 3 s after the last one
    // ended), whatever its phase.
    constexpr auto window = std::chrono::seconds(6);
    expectQuiet(trafficAtRest(*dravel, true, window), window);
    EXPECT_GE(capturesSeen() - before, 2U) << "the screen context was not refreshed at rest\n" << recentLog();
    quit(*dravel);
}

TEST_F(DravelIdleTest, AShownSuggestionCostsNextToNothing) {
    auto settings = quietSettings();
    settings["dravelDebugForcedSuggestion"] = testing::kForcedSuggestion;
    writeSettings(settings);
    auto dravel = start();
    activate(app->processIdentifier());
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostPanelShown(*dravel, *app); }, std::chrono::seconds(20)))
        << recentLog();
    expectQuiet(trafficAtRest(*dravel));
    EXPECT_TRUE(ghostPanelShown(*dravel, *app));
    quit(*dravel);
}

TEST_F(DravelIdleTest, TheOpenSettingsWindowCostsNextToNothing) {
    writeSettings(quietSettings());
    auto dravel = start({"-dravel-debug", "-dravel-open-settings"});
    activate(dravel->pid());
    expectQuiet(trafficAtRest(*dravel, false));
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
