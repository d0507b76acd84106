#include "Platform/linux/DesktopOpener.h"

#include "Platform/linux/PosixProcessLauncher.h"
#include "tests/support/dbus/PortalStandIn.h"
#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;
using testing::PortalStandIn;

// Links, files and folders opened through a portal of the tests' own on the
// suite's private session bus, and through an opener of the tests' own
// (standing for xdg-open) that writes down what it was asked to open.
class DesktopOpenerTest : public testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        folder = fs::temp_directory_path() / ("dravel-opener-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        xdgOpen = folder / "xdg-open";
        std::ofstream(xdgOpen) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (folder / "opened").string() << "'\n";
        fs::permissions(xdgOpen, fs::perms::owner_all);
        auto opened = DBusSession::open(loop);
        ASSERT_TRUE(opened) << opened.error();
        bus = std::move(*opened);
    }
    void TearDown() override {
        opener.reset();
        bus.reset();
        fs::remove_all(folder);
    }
    DesktopOpener& open(bool withBus = true) {
        opener = std::make_unique<DesktopOpener>(loop, withBus ? bus.get() : nullptr, processes,
                                                 DesktopOpener::Options{.xdgOpen = xdgOpen, .parentWindow = {}});
        return *opener;
    }
    bool pump(const std::function<bool()>& done) {
        return testing::pumpUntil(loop, clock, done, std::chrono::seconds(10));
    }
    // A caller's callback that counts the openings told back. A test whose
    // opening goes to xdg-open waits for it: the process's exit is told from
    // the launcher's thread to the fixture's run loop, which must still be
    // there.
    DesktopOpener::Done counted() {
        return [this](std::optional<std::string>) { ++toldBack; };
    }
    // What the stand-in opener was asked to open, a line each.
    std::string openedByXdgOpen() const {
        std::ifstream in(folder / "opened");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ManualClock clock;
    RunLoop loop{clock};
    PosixProcessLauncher processes{clock};
    fs::path folder, xdgOpen;
    std::unique_ptr<DBusSession> bus;
    std::unique_ptr<DesktopOpener> opener;
    int toldBack = 0;
};

TEST_F(DesktopOpenerTest, AWebAddressReachesThePortalsOpenURIAsItIs) {
    PortalStandIn portal(session().busAddress());
    ASSERT_TRUE(portal.owned());
    const std::string address = "https://huggingface.co/models?search=gguf&sort=downloads#top";
    EXPECT_TRUE(open().openURL(address));
    ASSERT_TRUE(pump([&] { return portal.openings().size() == 1; }));
    EXPECT_EQ(portal.openings()[0].method, "OpenURI");
    EXPECT_EQ(portal.openings()[0].uri, address);
    EXPECT_TRUE(openedByXdgOpen().empty());
}

TEST_F(DesktopOpenerTest, FilesAndFoldersGoToThePortalAsDescriptors) {
    PortalStandIn portal(session().busAddress());
    const fs::path file = folder / "a model.gguf";
    std::ofstream(file) << "GGUF";
    DesktopOpener& desktop = open();
    EXPECT_TRUE(desktop.open(folder));
    EXPECT_TRUE(desktop.openURL("file://" + folder.string() + "/a%20model.gguf"));
    ASSERT_TRUE(pump([&] { return portal.openings().size() == 2; }));
    const auto openings = portal.openings();
    EXPECT_EQ(openings[0].method, "OpenDirectory");
    EXPECT_EQ(fs::path(openings[0].path), folder);
    EXPECT_EQ(openings[1].method, "OpenFile");
    EXPECT_EQ(fs::path(openings[1].path), file);
    // Nothing at the path: nothing to open.
    EXPECT_FALSE(desktop.open(folder / "gone"));
}

TEST_F(DesktopOpenerTest, OnlyWebAndFileAddressesAreOpened) {
    PortalStandIn portal(session().busAddress());
    DesktopOpener& desktop = open();
    for (const char* refused : {"javascript:alert(1)", "x-apple.systempreferences:com.apple.preference.security",
                                "ftp://example.org/file", "file://otherhost/etc/passwd", "https://", "not a url at all",
                                "mailto:someone@example.org"})
        EXPECT_FALSE(desktop.openURL(refused)) << refused;
    // A web address after them: once it has arrived, so would any before it.
    EXPECT_TRUE(desktop.openURL("http://example.org/"));
    ASSERT_TRUE(pump([&] { return !portal.openings().empty(); }));
    ASSERT_EQ(portal.openings().size(), 1u);
    EXPECT_EQ(portal.openings()[0].uri, "http://example.org/");
}

TEST_F(DesktopOpenerTest, WithoutAPortalXdgOpenOpensIt) {
    const std::string address = "https://github.com/example/dravel/issues/new";
    EXPECT_TRUE(open().openURL(address, counted()));
    ASSERT_TRUE(pump([&] { return toldBack == 1; }));
    EXPECT_EQ(openedByXdgOpen(), address + "\n");
}

TEST_F(DesktopOpenerTest, APortalThatCannotOpenOrLacksTheInterfaceHandsOverToXdgOpen) {
    {
        PortalStandIn portal(session().busAddress());
        portal.answerOpening(PortalStandIn::Response::ended);
        EXPECT_TRUE(open().open(folder, counted()));
        ASSERT_TRUE(pump([&] { return toldBack == 1; })) << openedByXdgOpen();
        EXPECT_EQ(openedByXdgOpen(), folder.string() + "\n");
        EXPECT_EQ(portal.openings().size(), 1u);
    }
    PortalStandIn withoutOpenURI(session().busAddress(), {.openURI = false, .fileChooser = true});
    EXPECT_TRUE(open().openURL("https://example.org/", counted()));
    ASSERT_TRUE(pump([&] { return toldBack == 2; })) << openedByXdgOpen();
    EXPECT_EQ(openedByXdgOpen(), folder.string() + "\nhttps://example.org/\n");
}

TEST_F(DesktopOpenerTest, ACancelledChoiceOfApplicationOpensNothingElse) {
    PortalStandIn portal(session().busAddress());
    portal.answerOpening(PortalStandIn::Response::cancelled);
    DesktopOpener& desktop = open();
    EXPECT_TRUE(desktop.openURL("https://example.org/first"));
    ASSERT_TRUE(pump([&] { return portal.openings().size() == 1; }));
    // The next one fails in the portal and goes to xdg-open: the cancelled
    // one, answered before it, went nowhere.
    portal.answerOpening(PortalStandIn::Response::ended);
    EXPECT_TRUE(desktop.openURL("https://example.org/second", counted()));
    ASSERT_TRUE(pump([&] { return toldBack == 1; }));
    EXPECT_EQ(openedByXdgOpen(), "https://example.org/second\n");
}

// What opening told its caller: nothing once it was handed to an
// application, else why nothing could open it and what to do.
TEST_F(DesktopOpenerTest, AnOpeningThatFailsTellsWhyAndWhatToDo) {
    struct Case {
        const char* name;
        std::string script;  // the stand-in xdg-open; empty: there is none
        bool folderOpened;
        std::optional<std::string> expected;  // a piece of the failure told
    } cases[] = {
        {"opened", "#!/bin/sh\nexit 0\n", false, std::nullopt},
        {"no browser", "#!/bin/sh\nexit 3\n", false, "No web browser is set up on this desktop."},
        {"no file manager", "#!/bin/sh\nexit 3\n", true, "No file manager is set up on this desktop."},
        {"failed", "#!/bin/sh\nexit 4\n", false,
         "The desktop could not open it (xdg-open stopped with status 4). Check that a web browser is installed"},
        {"no xdg-open", "", false, "There is no desktop portal and no xdg-open on this computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.script.empty()) {
            fs::remove(xdgOpen);
            xdgOpen = folder / "missing-xdg-open";
        } else {
            std::ofstream(xdgOpen) << c.script;
            fs::permissions(xdgOpen, fs::perms::owner_all);
        }
        DesktopOpener& desktop = open(false);
        std::optional<std::optional<std::string>> told;
        const std::string address = "https://example.org/page";
        auto done = [&](std::optional<std::string> failure) { told = std::move(failure); };
        if (c.folderOpened) EXPECT_TRUE(desktop.open(folder, done));
        else EXPECT_TRUE(desktop.openURL(address, done));
        ASSERT_TRUE(pump([&] { return told.has_value(); }));
        if (!c.expected) {
            EXPECT_FALSE(*told) << **told;
            continue;
        }
        ASSERT_TRUE(*told);
        EXPECT_NE((*told)->find(*c.expected), std::string::npos) << **told;
        // It names what was asked for, so the person can open it by hand.
        EXPECT_NE((*told)->find(c.folderOpened ? folder.string() : address), std::string::npos) << **told;
    }
}

}  // namespace
}  // namespace dravel::platform
