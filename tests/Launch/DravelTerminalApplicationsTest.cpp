// The program and terminals: a terminal application (Xfce's, on VTE) and a
// terminal pane in an editor (Geany's, also VTE, which the desktop calls a
// terminal) get no suggestion and no key of theirs is touched: nothing
// shows and the accept keys are never taken, Tab completes in the shell,
// Escape reaches the shell (which reads the next key as Meta held), and a
// password typed at a prompt that hides typing (as sudo asks) arrives
// exactly, the grave accent included. The debug engine would answer every
// request with a fixed text.

#include "tests/Launch/DravelInstalledApplicationTest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using testing::DravelProgram;
using testing::kEscapeKeysym;
using testing::kForcedSuggestion;
using testing::kGraveKeysym;
using testing::kTabKeysym;

class DravelTerminalApplicationTest : public testing::DravelInstalledApplicationTest {
protected:
    static constexpr std::uint32_t kReturnKeysym = 0xff0d, kF4Keysym = 0xffc1;

    void SetUp() override {
        DravelInstalledApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
        // A plain shell with a short prompt, and a folder to complete.
        fs::create_directories(applicationHome() / "project");
        std::ofstream(applicationHome() / ".bashrc") << "PS1='$ '\nHISTFILE=/dev/null\nunset PROMPT_COMMAND\n";
    }

    // Types a line and presses Return.
    void enter(const std::string& line) {
        probe->type(line);
        probe->key(kReturnKeysym);
    }

    // Nothing of the program's shows at the shell's prompt, and it takes no
    // key there, for as long as a suggestion would take to show.
    void expectNothingShown(const DravelProgram& dravel) {
        ASSERT_TRUE(waitForFreshRead());
        ASSERT_TRUE(waitForFreshRead());
        for (const auto w : probe->windowsOf(dravel.pid())) {
            if (!probe->isViewable(w) || !probe->isOverrideRedirect(w)) continue;
            const auto g = probe->geometry(w);
            ADD_FAILURE() << "a panel \"" << probe->title(w) << "\" shows at " << (g ? g->minX() : 0) << "," << (g ? g->minY() : 0) << " "
                          << (g ? g->width() : 0) << "x" << (g ? g->height() : 0) << "\n"
                          << recentLog();
        }
        EXPECT_FALSE(tabHeld());
        EXPECT_EQ(occurrences("Inline ghost presented"), 0u) << recentLog();
    }

    // The shell's keys, each as a person types it at a prompt.
    void expectTheShellsKeysUntouched(const DravelProgram& dravel) {
        // Tab completes (a path in full: Geany starts its pane's shell in
        // the user's home as the system knows it).
        const std::string folder = (applicationHome() / "pro").string();
        probe->type("cd " + folder);
        ASSERT_TRUE(focusedTextContains("$ cd " + folder));
        probe->key(kTabKeysym);
        EXPECT_TRUE(focusedTextContains("$ cd " + folder + "ject/")) << focusedText().value_or("(no text)");
        probe->key(kReturnKeysym);
        // Escape reaches the shell: Escape then b is Meta-b, a word back.
        probe->type("echo one two");
        ASSERT_TRUE(focusedTextContains("$ echo one two"));
        probe->key(kEscapeKeysym);
        probe->type("bX");
        probe->key(kReturnKeysym);
        EXPECT_TRUE(focusedTextContains("\none Xtwo\n")) << focusedText().value_or("(no text)");
        // A prompt that hides what is typed: every key arrives as typed.
        enter("read -s -p 'Password: ' pw; echo \"[$pw]\"");
        ASSERT_TRUE(focusedTextContains("Password: "));
        probe->type("pass");
        expectNothingShown(dravel);
        probe->key(kGraveKeysym);
        probe->key(kReturnKeysym);
        EXPECT_TRUE(focusedTextContains("[pass`]")) << focusedText().value_or("(no text)");
        // The writing aids' "/" and ":" are the shell's too.
        probe->type("echo /2+2 :smi");
        ASSERT_TRUE(focusedTextContains("$ echo /2+2 :smi"));
        expectNothingShown(dravel);
        probe->key(kReturnKeysym);
        EXPECT_TRUE(focusedTextContains("\n/2+2 :smi\n")) << focusedText().value_or("(no text)");
    }
};

TEST_F(DravelTerminalApplicationTest, ATerminalApplicationGetsNoSuggestionAndItsKeysReachTheShell) {
    const auto program = installed("xfce4-terminal");
    if (!program) GTEST_SKIP() << "xfce4-terminal is not installed";
    ASSERT_NO_FATAL_FAILURE(
        launchApplication(*program, {"--disable-server", "-x", "bash"}, {}, applicationHome()));
    auto dravel = startDravel();
    // Named as the desktop names it, and refused as a terminal application.
    ASSERT_TRUE(waitUntil([&] { return occurrences("Focus snapshot changed: app=Xfce Terminal ") > 0; },
                          std::chrono::seconds(20)))
        << recentLog();
    ASSERT_TRUE(waitUntil([&] { return occurrences("Dravel is not available in terminal apps.") > 0; },
                          std::chrono::seconds(20)))
        << recentLog();
    probe->type("echo The weather is ");
    ASSERT_TRUE(focusedTextContains("$ echo The weather is "));
    expectNothingShown(*dravel);
    probe->key(kReturnKeysym);
    expectTheShellsKeysUntouched(*dravel);
    quit(*dravel);
}

TEST_F(DravelTerminalApplicationTest, AnEditorsTerminalPaneGetsNoSuggestionAndItsKeysReachTheShell) {
    const auto program = installed("geany");
    if (!program) GTEST_SKIP() << "geany is not installed";
    const fs::path file = applicationHome() / "notes.txt";
    std::ofstream(file).flush();
    ASSERT_NO_FATAL_FAILURE(launchApplication(
        *program, {"--new-instance", "--no-session", "-c", (applicationHome() / "geany").string(), file.string()},
        {{"SHELL", "/bin/bash"}}, applicationHome()));
    auto dravel = startDravel();
    ASSERT_TRUE(waitUntil([&] { return occurrences("Focus snapshot changed: app=Geany ") > 0; }, std::chrono::seconds(20)))
        << recentLog();
    // Geany's key for its terminal pane.
    probe->key(kF4Keysym);
    ASSERT_TRUE(waitUntil([&] { return occurrences("Dravel is not available in the integrated terminal.") > 0; },
                          std::chrono::seconds(20)))
        << recentLog();
    ASSERT_TRUE(focusedTextContains("$ "));
    probe->type("echo The weather is ");
    ASSERT_TRUE(focusedTextContains("$ echo The weather is "));
    expectNothingShown(*dravel);
    probe->key(kReturnKeysym);
    expectTheShellsKeysUntouched(*dravel);
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
