// The program ends within a moment when it is told to (SIGTERM) and when its
// display goes away, whatever it is waiting on: a desktop of the test's own,
// with the accessibility bus, the GTK test application focused and typed
// into, and the application stopped so that the program's requests to it are
// in flight. Without its display the program says why on standard error and
// exits with status 1; told to quit, with status 0.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/Launch/DravelProgram.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;

// The whole bound the program has to end in.
constexpr auto kExitLimit = std::chrono::seconds(2);
constexpr const char* kDisplayLost = "Dravel: the connection to the X server was lost; quitting.";

class DravelGoingAwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = testing::AccessibleDesktop::startPrivate();
        ASSERT_TRUE(desktop->ready()) << desktop->error();
        char folder[] = "/tmp/dravel-going-away-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        home = folder;
        fs::create_directories(home / "data" / "Dravel" / "Preferences");
        std::ofstream(home / "data" / "Dravel" / "Preferences" / "com.dravel.app.json")
            << nlohmann::json{{"dravelDebugForcedSuggestion", testing::kForcedSuggestion},
                              {"dravelOnboardingCompletedVersion", 2}}
                   .dump();
        probe = std::make_unique<testing::XProbe>();
        ASSERT_TRUE(probe->connected());
        app = testing::TextFieldsApp::launch(desktop->launcher());
        ASSERT_TRUE(app);
    }
    void TearDown() override {
        dravel.reset();
        probe.reset();
        // A stopped application could not go.
        if (app) ::kill(app->processIdentifier(), SIGCONT);
        app.reset();
        desktop.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    std::string eventLog() const {
        std::stringstream text;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() == "dravel.jsonl") text << std::ifstream(it->path()).rdbuf();
        return text.str();
    }

    // The program runs, follows the application's view and has shown its
    // ghost text there; then the application stops answering (its
    // accessibility included) while the user types on, so that the
    // program's requests to it wait for their time-outs.
    void startWithRequestsInFlight() {
        dravel = std::make_unique<DravelProgram>(home, std::vector<std::string>{"-dravel-debug"},
                                                 DravelProgram::Environment{});
        ASSERT_GT(dravel->pid(), 0);
        ASSERT_TRUE(probe->waitUntil([&] { return eventLog().find("All services started") != std::string::npos; },
                                     std::chrono::seconds(60)))
            << dravel->errors();
        // No status area shows the program's icon here, so it opens its menu
        // at the pointer once started; the menu is closed (as starting the
        // program again with --menu closes it) before the typing.
        auto menuShown = [&] {
            for (auto w : probe->windowsOf(dravel->pid())) {
                const auto frame = probe->geometry(w);
                if (probe->isViewable(w) && probe->title(w) == "Dravel" && frame && frame->width() >= 300) return true;
            }
            return false;
        };
        ASSERT_TRUE(probe->waitUntil([&] { return menuShown(); }, std::chrono::seconds(30))) << dravel->errors();
        fs::create_directories(home / "menu-again");
        DravelProgram toggle(home / "menu-again", {"--menu"}, {});
        EXPECT_EQ(toggle.exitStatus(std::chrono::seconds(30)), 0) << toggle.errors();
        ASSERT_TRUE(probe->waitUntil([&] { return !menuShown(); }, std::chrono::seconds(30))) << dravel->errors();
        ASSERT_TRUE(app->focus("view"));
        probe->type("The weather is ");
        ASSERT_TRUE(probe->waitUntil(
            [&] { return eventLog().find("\"Inline ghost presented\"") != std::string::npos; },
            std::chrono::seconds(30)))
            << dravel->errors();
        ::kill(app->processIdentifier(), SIGSTOP);
        const std::size_t before = eventLog().size();
        probe->type("ok");
        // The program has begun to ask the stopped application about it.
        ASSERT_TRUE(probe->waitUntil([&] { return eventLog().size() > before; }, std::chrono::seconds(10)));
    }

    void expectGoneWith(int status) {
        EXPECT_EQ(dravel->exitStatus(kExitLimit), status) << dravel->errors();
        const std::string errors = dravel->errors();
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    }

    std::unique_ptr<testing::AccessibleDesktop> desktop;
    fs::path home;
    std::unique_ptr<testing::XProbe> probe;
    std::unique_ptr<testing::TextFieldsApp> app;
    std::unique_ptr<DravelProgram> dravel;
};

TEST_F(DravelGoingAwayTest, TheXServerGoingAwayWithTheBusesAliveEndsTheProgramAtOnce) {
    startWithRequestsInFlight();
    desktop->session().killServer();
    expectGoneWith(1);
    EXPECT_NE(dravel->errors().find(kDisplayLost), std::string::npos) << dravel->errors();
}

TEST_F(DravelGoingAwayTest, TheWholeSessionGoingAwayAtOnceEndsTheProgramAtOnce) {
    startWithRequestsInFlight();
    std::vector<int> everything = desktop->processTrees();
    everything.push_back(app->processIdentifier());
    testing::XvfbSession::killAtOnce(everything);
    expectGoneWith(1);
    EXPECT_NE(dravel->errors().find(kDisplayLost), std::string::npos) << dravel->errors();
}

TEST_F(DravelGoingAwayTest, AskedToQuitWhileItsRequestsWaitItEndsAtOnce) {
    startWithRequestsInFlight();
    ::kill(dravel->pid(), SIGTERM);
    expectGoneWith(0);
}

// The X server goes away under the program while the user types, with no
// accessibility bus at all: it ends at once, says why and exits with status 1.
TEST(DravelDisplayLostTest, TheXServerGoingAwayEndsTheProgramWithAClearMessage) {
    testing::XvfbSession session;
    ASSERT_TRUE(session.ready()) << session.error();
    char folder[] = "/tmp/dravel-display-lost-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const fs::path home = folder;
    {
        testing::XProbe probe;
        ASSERT_TRUE(probe.connected());
        DravelProgram dravel(home, {}, {{"WAYLAND_DISPLAY", std::nullopt}, {"XDG_SESSION_TYPE", "x11"}});
        ASSERT_GT(dravel.pid(), 0);
        // Its first window is up: it runs on the display.
        ASSERT_TRUE(probe.waitUntil(
            [&] {
                for (auto w : probe.windowsOf(dravel.pid()))
                    if (probe.isViewable(w)) return true;
                return false;
            },
            std::chrono::seconds(60)))
            << dravel.errors();
        probe.type("typing on ");
        session.killServer();
        EXPECT_EQ(dravel.exitStatus(kExitLimit), 1) << dravel.errors();
        const std::string errors = dravel.errors();
        EXPECT_NE(errors.find(kDisplayLost), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    }
    std::error_code ec;
    fs::remove_all(home, ec);
}

}  // namespace
}  // namespace dravel
