// The workspace of an X11 desktop, against the GTK test application on a
// private X server (no window manager runs there).

#include "Platform/foundation/BundleInfo.h"
#include "Platform/x11/X11Workspace.h"

#include "tests/Platform/x11/X11ApplicationFixture.h"
#include "tests/Platform/x11/XProbe.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"
#include "tests/support/runloop/RealTimePump.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace dravel::platform::x11 {
namespace {

namespace fs = std::filesystem;
using testing::TextFieldsApp;

const std::string kAppExecutable = fs::path(DRAVEL_TEST_GTK_APP_PATH).filename().string();

class X11WorkspaceTest : public dravel::testing::X11ApplicationTest {
protected:
    void SetUp() override {
        X11ApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        char folder[] = "/tmp/dravel-workspace-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dataDirectory = folder;
    }
    void TearDown() override {
        X11ApplicationTest::TearDown();
        std::error_code ec;
        if (!dataDirectory.empty()) fs::remove_all(dataDirectory, ec);
    }

    std::unique_ptr<X11Workspace> makeWorkspace(DesktopOpener* opener = nullptr) {
        return std::make_unique<X11Workspace>(
            *connection, X11Workspace::Options{.dataDirectories = {dataDirectory},
                                               .localeNames = std::vector<std::string>{"de_DE", "de"},
                                               .icons = {.baseDirectories = {dataDirectory / "icons"},
                                                         .pixmapDirectories = {dataDirectory / "pixmaps"},
                                                         .themeName = "hicolor"},
                                               .iconSize = 32,
                                               .opener = opener});
    }
    // An icon of one colour in the icon folder's hicolor theme.
    void writeIcon(const std::string& name, Color colour) {
        const fs::path theme = dataDirectory / "icons" / "hicolor";
        fs::create_directories(theme / "32x32" / "apps");
        std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                                                "[32x32/apps]\nSize=32\nType=Threshold\n";
        std::ofstream(theme / "32x32" / "apps" / (name + ".png"), std::ios::binary)
            << *Bitmap::make(32, 32, 1, colour).encodedPNG();
    }
    void writeEntry(const std::string& relativePath, const std::string& text) {
        const fs::path file = dataDirectory / "applications" / relativePath;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    fs::path dataDirectory;
};

TEST_F(X11WorkspaceTest, FrontmostIsTheApplicationHoldingTheInputFocus) {
    auto workspace = makeWorkspace();
    ASSERT_TRUE(app->focus("entry"));
    std::optional<RunningApplication> front;
    ASSERT_TRUE(pump([&] {
        front = workspace->frontmostApplication();
        return front && front->processIdentifier == app->processIdentifier();
    })) << (front ? front->processIdentifier : 0);
    EXPECT_EQ(front->bundleIdentifier, kAppExecutable);
    EXPECT_EQ(front->localizedName, kAppExecutable);

    const auto running = workspace->runningApplications();
    EXPECT_TRUE(std::ranges::any_of(running, [&](const auto& a) { return a == *front; }));
}

TEST_F(X11WorkspaceTest, AChangeOfTheActiveWindowAnnouncesTheActivatedApplication) {
    auto other = TextFieldsApp::launch(desktop().launcher(), 600, 30);
    ASSERT_TRUE(other) << "the second GTK test application did not start";
    dravel::testing::XProbe probe;
    ASSERT_TRUE(probe.connected());
    std::vector<xcb_window_t> appWindows, otherWindows;
    ASSERT_TRUE(probe.waitUntil([&] {
        appWindows = probe.windowsOf(app->processIdentifier());
        otherWindows = probe.windowsOf(other->processIdentifier());
        return !appWindows.empty() && !otherWindows.empty();
    }));
    // As a window manager starts: nothing active yet.
    probe.setActiveWindow(XCB_NONE);
    auto workspace = makeWorkspace();
    std::vector<std::int32_t> activated;
    auto subscription = workspace->onDidActivateApplication(
        [&](const RunningApplication& a) { activated.push_back(a.processIdentifier); });

    // Each change of application is told once; the same application again,
    // or no active window, tells nothing. The workspace reads the property
    // as it is when it hears of a change, so each step that must be told
    // waits for it before the next.
    const std::int32_t first = other->processIdentifier(), second = app->processIdentifier();
    struct Step {
        std::vector<xcb_window_t> windows;
        std::int32_t told;
    };
    const Step steps[] = {{{otherWindows.front()}, first},
                          {{appWindows.front()}, second},
                          {{appWindows.front(), XCB_NONE, otherWindows.front()}, first},
                          {{otherWindows.front(), appWindows.front()}, second}};
    std::vector<std::int32_t> expected;
    for (const Step& step : steps) {
        for (const xcb_window_t w : step.windows) probe.setActiveWindow(w);
        expected.push_back(step.told);
        ASSERT_TRUE(pump([&] { return activated.size() >= expected.size(); }))
            << activated.size() << " activation notices";
        EXPECT_EQ(activated, expected);
    }
    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processIdentifier, second);
    EXPECT_EQ(front->bundleIdentifier, kAppExecutable);
}

TEST_F(X11WorkspaceTest, AnyLiveProcessIsARunningApplicationAndAnEndedOneIsNot) {
    auto workspace = makeWorkspace();
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

    // This program owns no window, yet is running, known by its bundle
    // (not by its executable's name, which no setting names).
    const auto self = workspace->runningApplication(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->processIdentifier, ::getpid());
    EXPECT_EQ(self->bundleIdentifier, BundleInfo::main().bundleIdentifier);
    for (const std::int32_t pid : {static_cast<std::int32_t>(ended), 0, -1}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(workspace->runningApplication(pid));
    }

    // A process asked for while it runs, and again once it has ended.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    EXPECT_TRUE(workspace->runningApplication(child));
    EXPECT_TRUE(workspace->runningApplication(child));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(workspace->runningApplication(child));
}

TEST_F(X11WorkspaceTest, AProcessIsReadOnceAndAfreshWhenItsIdentifierPassesToANewOne) {
    // A process folder of the test's own: process 4242, its executable and
    // its start time.
    const fs::path root = dataDirectory / "proc";
    const fs::path folder = root / "4242";
    const auto run = [&](const std::string& executable, const std::string& started) {
        fs::create_directories(folder);
        std::error_code ec;
        fs::remove(folder / "exe", ec);
        fs::create_symlink("/usr/bin/" + executable, folder / "exe");
        std::ofstream(folder / "stat") << "4242 (" << executable << " (x)) S 1 4242 4242 0 -1 4194560 0 0 0 0 0 0 0 0 "
                                       << "20 0 1 0 " << started << " 0 0\n";
    };
    const auto identifier = [&](X11Workspace& workspace) {
        const auto app = workspace.runningApplication(4242);
        return app ? app->bundleIdentifier.value_or("?") : std::string("none");
    };
    // The icon theme named, so that nothing asks the desktop's settings for it.
    X11Workspace workspace(*connection, X11Workspace::Options{.processRoot = root,
                                                              .dataDirectories = {dataDirectory},
                                                              .icons = {.baseDirectories = {dataDirectory / "icons"},
                                                                        .themeName = "hicolor"}});
    run("first-editor", "1000");
    EXPECT_EQ(identifier(workspace), "first-editor");
    // The same process (same start time): not read again.
    fs::remove(folder / "exe");
    fs::create_symlink("/usr/bin/renamed", folder / "exe");
    EXPECT_EQ(identifier(workspace), "first-editor");
    // Another process with the same identifier.
    run("second-editor", "2000");
    EXPECT_EQ(identifier(workspace), "second-editor");
    fs::remove_all(folder);
    EXPECT_EQ(identifier(workspace), "none");
}

// The test application's window carries the class GTK gives it: its
// program's name, as instance and, capitalised, as class.
TEST_F(X11WorkspaceTest, AnApplicationIsKnownByTheDesktopEntryThatMatchesItsWindowOrItsExecutable) {
    std::string windowClass = kAppExecutable;
    windowClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(windowClass[0])));
    struct Entry {
        std::string path, text;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string path, identifier, localizedName;
    };
    const Case cases[] = {
        {"its program, quoted, with options",
         {{"org.example.Fields.desktop", "[Desktop Entry]\nType=Application\nName=Text Fields\nExec=\"/opt/some where/" +
                                             kAppExecutable + "\" --flag %U\n"}},
         "org.example.Fields.desktop", "org.example.Fields", "Text Fields"},
        {"its window's class, the program another",
         {{"vendor/fields.desktop", "[Desktop Entry]\nType=Application\nName=Fields by class\nExec=env GDK_BACKEND=x11 "
                                    "launcher\nStartupWMClass=" + windowClass + "\n[Desktop Action New]\nName=Not this one\n"},
          {"started.desktop", "[Desktop Entry]\nType=Application\nName=Started\nExec=" + kAppExecutable + "\n"}},
         "vendor/fields.desktop", "vendor-fields", "Fields by class"},
        {"an id ending in its window's class",
         {{"org.example." + kAppExecutable + ".desktop", "[Desktop Entry]\nType=Application\nName=By its id\nExec=other\n"}},
         "org.example." + kAppExecutable + ".desktop", "org.example." + kAppExecutable, "By its id"},
        // Its settings page starts the same program: the program's own
        // entry is the one without options, shown in menus.
        {"its own entry before its settings page's",
         {{"a-settings.desktop", "[Desktop Entry]\nType=Application\nName=Fields Settings\nExec=" + kAppExecutable +
                                     " --preferences\n"},
          {"b-fields.desktop", "[Desktop Entry]\nType=Application\nName=Fields\nExec=" + kAppExecutable + " %U\n"},
          {"c-helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\nExec=" + kAppExecutable +
                                   "\n"}},
         "b-fields.desktop", "b-fields", "Fields"},
        {"its name in the desktop's language",
         {{"org.example.Fields.desktop", "[Desktop Entry]\nType=Application\nName=Text Fields\nName[de]=Textfelder\n"
                                         "Exec=" + kAppExecutable + "\n"}},
         "org.example.Fields.desktop", "org.example.Fields", "Textfelder"},
        // A hidden entry, or one of another program, names nothing.
        {"hidden",
         {{"hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=" + kAppExecutable + "\n"}},
         "", kAppExecutable, kAppExecutable},
        {"another program's",
         {{"other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other-" + kAppExecutable + "\n"}},
         "", kAppExecutable, kAppExecutable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(dataDirectory / "applications", ec);
        for (const auto& entry : c.entries) writeEntry(entry.path, entry.text);
        auto workspace = makeWorkspace();
        const auto found = workspace->runningApplication(app->processIdentifier());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->bundleIdentifier, c.identifier);
        EXPECT_EQ(found->localizedName, c.localizedName);
        const auto location = workspace->urlForApplication(c.identifier);
        EXPECT_EQ(location.has_value(), !c.path.empty());
        if (location) {
            EXPECT_EQ(*location, dataDirectory / "applications" / c.path);
        }
    }
}

// Of the entries that start one executable, the one the menu shows that
// starts it plainly names it; a hidden handler of one of its actions (as
// xfce4-panel's "Create Launcher on the panel") never does.
TEST_F(X11WorkspaceTest, OfTheEntriesThatStartAnExecutableTheOneShownPlainlyNamesIt) {
    const std::string handler = "[Desktop Entry]\nType=Application\nName=Create Launcher on the panel\nNoDisplay=true\n"
                                "Exec=" + kAppExecutable + " --add=launcher %u\n";
    const std::string preferences =
        "[Desktop Entry]\nType=Application\nName=Panel Preferences\nExec=" + kAppExecutable + " --preferences\n";
    const std::string plain = "[Desktop Entry]\nType=Application\nName=Text Fields\nExec=" + kAppExecutable + " %U\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        std::string name;
    } cases[] = {
        {{{"a-handler.desktop", handler}}, "Create Launcher on the panel"},
        {{{"a-handler.desktop", handler}, {"b-preferences.desktop", preferences}}, "Panel Preferences"},
        {{{"a-handler.desktop", handler}, {"b-preferences.desktop", preferences}, {"c-plain.desktop", plain}},
         "Text Fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(dataDirectory / "applications", ec);
        for (const auto& [path, text] : c.entries) writeEntry(path, text);
        auto workspace = makeWorkspace();
        const auto found = workspace->runningApplication(app->processIdentifier());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->localizedName, c.name);
    }
}

// A process whose only windows are panels or docks (a desktop's panel) is
// listed as an accessory, not as an application one works in.
TEST_F(X11WorkspaceTest, AProcessWithOnlyADockWindowIsAnAccessory) {
    const pid_t panel = ::fork();
    if (panel == 0) {
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(panel, 0);
    xcb_connection_t* c = connection->xcb();
    const xcb_window_t dock = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, connection->root(), 0, 0, 200, 24, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const auto pid = static_cast<std::uint32_t>(panel);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, connection->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    const xcb_atom_t dockType = connection->atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, connection->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dockType);
    xcb_map_window(c, dock);
    xcb_flush(c);
    auto workspace = makeWorkspace();
    const auto policyOf = [&](std::int32_t process) -> std::optional<ApplicationActivationPolicy> {
        for (const auto& running : workspace->runningApplications())
            if (running.processIdentifier == process) return running.activationPolicy;
        return std::nullopt;
    };
    EXPECT_TRUE(pump([&] { return policyOf(panel).has_value(); }));
    EXPECT_EQ(policyOf(panel), ApplicationActivationPolicy::accessory);
    EXPECT_EQ(policyOf(app->processIdentifier()), ApplicationActivationPolicy::regular);
    xcb_destroy_window(c, dock);
    xcb_flush(c);
    ::kill(panel, SIGKILL);
    ::waitpid(panel, nullptr, 0);
}

TEST_F(X11WorkspaceTest, AnApplicationsIconIsItsEntrysIconFromTheThemeElseTheGenericOne) {
    writeIcon("org.example.fields", Color{0, 0, 1, 1});
    writeIcon("application-x-executable", Color{0.5, 0.5, 0.5, 1});
    writeEntry("org.example.Fields.desktop", "[Desktop Entry]\nType=Application\nName=Text Fields\nIcon=org.example.fields\n"
                                             "Exec=" + kAppExecutable + "\n");
    writeEntry("org.example.Plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\nExec=plain\n");
    auto workspace = makeWorkspace();
    const auto running = workspace->runningApplication(app->processIdentifier());
    ASSERT_TRUE(running && running->icon);
    EXPECT_EQ(running->icon->width, 32);
    EXPECT_EQ(running->icon->pixel(16, 16)[2], 255);
    EXPECT_EQ(running->icon->pixel(16, 16)[0], 0);
    // By the entry's file, as the per-app rules ask for it; kept, not drawn again.
    const auto location = workspace->urlForApplication("org.example.Fields");
    ASSERT_TRUE(location);
    EXPECT_EQ(workspace->iconForFile(*location).get(), running->icon.get());

    const auto generic = workspace->genericApplicationIcon();
    ASSERT_TRUE(generic);
    EXPECT_NEAR(generic->pixel(16, 16)[0], 128, 1);
    EXPECT_EQ(workspace->iconForFile(*workspace->urlForApplication("org.example.Plain")).get(), generic.get());
    EXPECT_EQ(workspace->iconForFile(dataDirectory / "nothing-here.desktop").get(), generic.get());
}

TEST_F(X11WorkspaceTest, WakingIsToldToEverySubscriber) {
    auto workspace = makeWorkspace();
    int woke = 0;
    auto first = workspace->onDidWake([&] { ++woke; });
    auto second = workspace->onDidWake([&] { ++woke; });
    workspace->noteDidWake();
    EXPECT_EQ(woke, 2);
}

}  // namespace
}  // namespace dravel::platform::x11
