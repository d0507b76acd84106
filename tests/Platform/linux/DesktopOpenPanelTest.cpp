#include "Platform/linux/DesktopOpenPanel.h"

#include "Platform/linux/PosixProcessLauncher.h"
#include "tests/Platform/linux/RecordingLogHandler.h"
#include "tests/support/dbus/PortalStandIn.h"
#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;
using testing::PortalStandIn;
using ui::OpenPanelConfiguration;
using ui::OpenPanelResult;

// The open panel against a portal of the tests' own on the suite's private
// session bus, and without one against a dialog program of the tests' own
// that writes down its arguments and prints the paths it was told to.
class DesktopOpenPanelTest : public testing::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        folder = fs::temp_directory_path() / ("dravel-open-panel-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "data" / "applications");
        fs::create_directories(folder / "home" / "Downloads");
        auto opened = DBusSession::open(loop);
        ASSERT_TRUE(opened) << opened.error();
        bus = std::move(*opened);
    }
    void TearDown() override {
        panel.reset();
        bus.reset();
        fs::remove_all(folder);
    }
    // A dialog program that answers with `output` (printf's format) and `status`.
    fs::path dialogProgram(const std::string& output, int status) {
        const fs::path program = folder / "dialog";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "arguments").string()
                               << "'\nprintf '" << output << "'\nexit " << status << "\n";
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }
    DesktopOpenPanel& makePanel(bool withBus, fs::path program = {}) {
        panel = std::make_unique<DesktopOpenPanel>(
            loop, withBus ? bus.get() : nullptr, processes,
            DesktopOpenPanel::Options{.dialogProgram = program.empty() ? folder / "missing-dialog" : program,
                                      .parentWindow = [] { return std::string("x11:4a00003"); },
                                      .dataDirectories = {folder / "data"},
                                      .homeFolder = folder / "home",
                                      .onFailure = [this](const std::string& reason) { failures.push_back(reason); }},
            Logger("OpenPanel", log));
        return *panel;
    }
    // Begins the panel and runs the program until it has closed.
    std::optional<OpenPanelResult> choose(const OpenPanelConfiguration& configuration) {
        std::optional<OpenPanelResult> result;
        panel->begin(configuration, [&](OpenPanelResult r) { result = std::move(r); });
        testing::pumpUntil(loop, clock, [&] { return result.has_value(); }, std::chrono::seconds(10));
        return result;
    }
    std::string dialogArguments() const {
        std::ifstream in(folder / "arguments");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static OpenPanelConfiguration modelImport() {
        OpenPanelConfiguration configuration;
        configuration.allowsMultipleSelection = true;
        configuration.allowedExtensions = {"gguf"};
        configuration.prompt = "Import";
        configuration.message = "Choose .gguf models to import into Dravel";
        return configuration;
    }

    ManualClock clock;
    RunLoop loop{clock};
    PosixProcessLauncher processes{clock};
    std::shared_ptr<testing::RecordingLogHandler> log = std::make_shared<testing::RecordingLogHandler>();
    fs::path folder;
    std::vector<std::string> failures;
    std::unique_ptr<DBusSession> bus;
    std::unique_ptr<DesktopOpenPanel> panel;
};

TEST_F(DesktopOpenPanelTest, ThePortalsChoiceComesBackAsPathsAndItIsAskedInThePanelsTerms) {
    PortalStandIn portal(session().busAddress());
    portal.answerChoosing(PortalStandIn::Response::success,
                          {"file:///home/user/Models/tiny%20llama.gguf", "file:///home/user/Models/other.GGUF"});
    makePanel(true);
    auto configuration = modelImport();
    configuration.directory = folder;
    const auto result = choose(configuration);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->confirmed);
    EXPECT_EQ(result->urls, (std::vector<fs::path>{"/home/user/Models/tiny llama.gguf", "/home/user/Models/other.GGUF"}));

    ASSERT_EQ(portal.choosings().size(), 1u);
    const auto asked = portal.choosings()[0];
    EXPECT_EQ(asked.title, "Choose .gguf models to import into Dravel");
    EXPECT_EQ(asked.acceptLabel, "Import");
    EXPECT_TRUE(asked.multiple);
    EXPECT_FALSE(asked.directory);
    EXPECT_EQ(asked.patterns, (std::vector<std::string>{"*.gguf", "*.GGUF"}));
    EXPECT_EQ(fs::path(asked.currentFolder), folder);
    EXPECT_EQ(asked.parentWindow, "x11:4a00003");
}

TEST_F(DesktopOpenPanelTest, ACancelledPortalDialogIsACancelledPanel) {
    PortalStandIn portal(session().busAddress());
    portal.answerChoosing(PortalStandIn::Response::cancelled);
    makePanel(true, dialogProgram("/never/shown\\0", 0));
    const auto result = choose(modelImport());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->confirmed);
    EXPECT_TRUE(result->urls.empty());
    EXPECT_TRUE(dialogArguments().empty()) << "no second dialog after the user cancelled";
}

TEST_F(DesktopOpenPanelTest, ApplicationsAreTheDesktopsApplicationEntries) {
    PortalStandIn portal(session().busAddress());
    portal.answerChoosing(PortalStandIn::Response::success, {"file://" + (folder / "data/applications/mousepad.desktop").string()});
    makePanel(true);
    OpenPanelConfiguration configuration;
    configuration.allowedExtensions = {"app"};
    configuration.directory = "/Applications";
    configuration.title = "Don't Record in an App";
    const auto result = choose(configuration);
    ASSERT_TRUE(result && result->confirmed);
    ASSERT_EQ(portal.choosings().size(), 1u);
    EXPECT_EQ(portal.choosings()[0].patterns, std::vector<std::string>{"*.desktop"});
    EXPECT_EQ(fs::path(portal.choosings()[0].currentFolder), folder / "data" / "applications");
    EXPECT_EQ(portal.choosings()[0].title, "Don't Record in an App");
}

TEST_F(DesktopOpenPanelTest, WithoutAPortalTheDialogProgramChoosesWithTheSameOptions) {
    makePanel(false, dialogProgram("/home/user/a b.gguf\\0/home/user/c.gguf\\0", 0));
    auto configuration = modelImport();
    configuration.title = "Add Models";
    configuration.directory = folder;
    const auto result = choose(configuration);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->confirmed);
    EXPECT_EQ(result->urls, (std::vector<fs::path>{"/home/user/a b.gguf", "/home/user/c.gguf"}));
    EXPECT_EQ(dialogArguments(), "--title\nAdd Models\n--accept\nImport\n--message\nChoose .gguf models to import into "
                                 "Dravel\n--multiple\n--filter\n.gguf files\n--pattern\n*.gguf\n--pattern\n*.GGUF\n"
                                 "--folder\n" + folder.string() + "\n--parent\n4a00003\n");
}

TEST_F(DesktopOpenPanelTest, APortalWithoutAFileChooserFallsBackToTheDialogProgram) {
    PortalStandIn portal(session().busAddress(), {.openURI = true, .fileChooser = false});
    makePanel(true, dialogProgram("/home/user/user_inputs.json\\0", 0));
    const auto result = choose(modelImport());
    ASSERT_TRUE(result && result->confirmed);
    EXPECT_EQ(result->urls, std::vector<fs::path>{"/home/user/user_inputs.json"});
}

TEST_F(DesktopOpenPanelTest, ADialogClosedWithoutAChoiceOrThatCannotStartIsCancelled) {
    makePanel(false, dialogProgram("", 1));
    auto result = choose(modelImport());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->confirmed);

    EXPECT_TRUE(failures.empty()) << "closing the dialog is no failure";

    makePanel(false);  // no dialog program at all
    result = choose(modelImport());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->confirmed);
    EXPECT_EQ(log->count("No file dialog can be shown"), 1);
    // The person who asked hears why and what to install.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("There is no desktop portal's file chooser on this desktop"), std::string::npos)
        << failures[0];
    EXPECT_NE(failures[0].find("Install the desktop portal (xdg-desktop-portal-gtk)"), std::string::npos) << failures[0];

    makePanel(false, dialogProgram("", 3));  // a dialog that breaks down
    result = choose(modelImport());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->confirmed);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[1].find("stopped with status 3"), std::string::npos) << failures[1];
}

// The portal of Debian 12 (FileChooser version 3) drops the folder OpenFile
// is asked to start in, and opens on "Recent": a panel that starts in a
// folder of its own shows the GTK dialog there instead; one that does not
// still goes to the portal.
TEST_F(DesktopOpenPanelTest, APortalThatCannotStartInAFolderLeavesAPanelWithOneToTheDialogProgram) {
    PortalStandIn portal(session().busAddress(), {.fileChooserVersion = 3});
    portal.answerChoosing(PortalStandIn::Response::success, {"file:///home/user/model.gguf"});
    makePanel(true, dialogProgram("/home/user/.local/share/applications/mousepad.desktop\\0", 0));
    OpenPanelConfiguration applications;
    applications.allowedExtensions = {"app"};
    applications.directory = "/Applications";
    applications.message = "Choose apps where Dravel should not autocomplete.";
    auto result = choose(applications);
    ASSERT_TRUE(result && result->confirmed);
    EXPECT_TRUE(portal.choosings().empty());
    EXPECT_NE(dialogArguments().find("--folder\n" + (folder / "data" / "applications").string() + "\n"),
              std::string::npos)
        << dialogArguments();

    result = choose(modelImport());
    ASSERT_TRUE(result && result->confirmed);
    EXPECT_EQ(portal.choosings().size(), 1u);
}

// Applications are looked for where most of them are: the system's folder,
// not the user's own that holds little more than Dravel's entry.
TEST_F(DesktopOpenPanelTest, ApplicationsStartInTheFolderThatHoldsMostOfThem) {
    const fs::path user = folder / "user", system = folder / "system";
    for (const auto& [data, names] : {std::pair{user, std::vector<std::string>{"Dravel"}},
                                      std::pair{system, std::vector<std::string>{"mousepad", "geany", "kwrite"}}}) {
        fs::create_directories(data / "applications");
        for (const auto& name : names) std::ofstream(data / "applications" / (name + ".desktop")) << "[Desktop Entry]\n";
    }
    DesktopOpenPanel panel(loop, nullptr, processes, DesktopOpenPanel::Options{.dataDirectories = {user, system}});
    OpenPanelConfiguration applications;
    applications.allowedExtensions = {"app"};
    applications.directory = "/Applications";
    EXPECT_EQ(panel.requestFor(applications).folder, system / "applications");
    applications.directory = user;  // a folder given is where it starts
    EXPECT_EQ(panel.requestFor(applications).folder, user);
}

// GTK's own "Recent" lists nothing on a new account: the GTK dialog of a
// panel that names no folder starts in the home folder, and afterwards in
// the folder of the last choice.
TEST_F(DesktopOpenPanelTest, TheDialogProgramStartsAtHomeThenWhereTheLastChoiceWasMade) {
    const fs::path downloads = folder / "home" / "Downloads";
    makePanel(false, dialogProgram((downloads / "model.gguf").string() + "\\0", 0));
    auto result = choose(modelImport());
    ASSERT_TRUE(result && result->confirmed);
    EXPECT_NE(dialogArguments().find("--folder\n" + (folder / "home").string() + "\n"), std::string::npos)
        << dialogArguments();
    result = choose(modelImport());
    ASSERT_TRUE(result && result->confirmed);
    EXPECT_NE(dialogArguments().find("--folder\n" + downloads.string() + "\n"), std::string::npos)
        << dialogArguments();
}

// A window's title is no sentence: the message that titles a panel loses its
// full stop, and where a panel has a title and a message the portal (which
// shows no message) is titled by the message, which says what to choose.
TEST_F(DesktopOpenPanelTest, APanelTitledByItsMessageEndsWithoutAFullStop) {
    PortalStandIn portal(session().busAddress());
    makePanel(true);
    OpenPanelConfiguration applications;
    applications.allowedExtensions = {"app"};
    applications.message = "Choose apps where Dravel should not autocomplete.";
    choose(applications);
    OpenPanelConfiguration history;
    history.allowedExtensions = {"json"};
    history.title = "Import Cotypist Export";
    history.message = "Choose user_inputs.json from your Cotypist export.";
    history.directory = folder;
    choose(history);
    ASSERT_EQ(portal.choosings().size(), 2u);
    EXPECT_EQ(portal.choosings()[0].title, "Choose apps where Dravel should not autocomplete");
    EXPECT_EQ(portal.choosings()[1].title, "Choose user_inputs.json from your Cotypist export");
    EXPECT_EQ(fs::path(portal.choosings()[1].currentFolder), folder);
}

TEST_F(DesktopOpenPanelTest, OnePanelAtATimeAndTheMainThreadGoesOnWhileItIsOpen) {
    // A dialog that waits until the test lets it answer.
    const fs::path gate = folder / "gate";
    const fs::path program = folder / "slow-dialog";
    std::ofstream(program) << "#!/bin/sh\nwhile [ ! -e '" << gate.string() << "' ]; do sleep 0.05; done\nprintf '/chosen\\0'\n";
    fs::permissions(program, fs::perms::owner_all);
    makePanel(false, program);
    std::optional<OpenPanelResult> first, second;
    panel->begin(modelImport(), [&](OpenPanelResult r) { first = std::move(r); });
    EXPECT_TRUE(panel->isOpen());
    // Other work runs meanwhile.
    bool ran = false;
    loop.post([&] { ran = true; });
    loop.drain();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(first);
    panel->begin(modelImport(), [&](OpenPanelResult r) { second = std::move(r); });
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->confirmed);

    std::ofstream(gate) << "";
    ASSERT_TRUE(testing::pumpUntil(loop, clock, [&] { return first.has_value(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(first->confirmed);
    EXPECT_EQ(first->urls, std::vector<fs::path>{"/chosen"});
    EXPECT_FALSE(panel->isOpen());
}

}  // namespace
}  // namespace dravel::platform
