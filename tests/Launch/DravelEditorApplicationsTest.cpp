// The program end to end in the distribution's editors whose text views our
// test applications cannot stand for: Geany (Scintilla: its caret events
// tell where the caret stood before a typed character, its font names a
// Pango face with a leading "!") and KWrite (KDE Frameworks' text editor:
// its character boxes come flat and counted from the line numbers' border).
// As a person uses them: the focus is followed and the application named
// as the desktop names it; the ghost text stands at the caret, where the
// editor's own caret blinks, on the text's baseline; Tab takes a word and
// the grave accent the rest, exactly once, on later lines too, where KWrite
// opens its own completion list; Escape dismisses and Tab then
// reaches the editor; two hundred keys typed fast arrive exactly. The
// debug engine answers every request with a fixed text. A compositor runs,
// so that the caret blinking under the ghost's panel shows through.

#include "tests/Launch/DravelInstalledApplicationTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using platform::Rect;
using testing::CaretRect;
using testing::DravelProgram;
using testing::kEscapeKeysym;
using testing::kForcedSuggestion;
using testing::kGraveKeysym;
using testing::kTabKeysym;
using testing::LineInk;

struct Editor {
    const char* name;     // as the test is named
    const char* program;  // as installed
    // As the desktop names it (its desktop entry's Name).
    const char* applicationName;
    // The arguments that open `file` in a window of its own.
    std::function<std::vector<std::string>(const fs::path& file, const fs::path& home)> arguments;
};

const Editor kEditors[] = {
    {"Geany", "geany", "Geany",
     [](const fs::path& file, const fs::path& home) {
         return std::vector<std::string>{"--new-instance", "--no-session", "-c", (home / "geany").string(), file.string()};
     }},
    {"KWrite", "kwrite", "KWrite", [](const fs::path& file, const fs::path&) {
         return std::vector<std::string>{file.string()};
     }},
};

class DravelEditorApplicationTest : public testing::DravelInstalledApplicationTest,
                                    public ::testing::WithParamInterface<Editor> {
protected:
    void SetUp() override {
        DravelInstalledApplicationTest::SetUp();
        if (HasFatalFailure()) return;
        program = installed(GetParam().program);
        if (!program) GTEST_SKIP() << GetParam().program << " is not installed";
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
        auto started = desktop().launcher().launch({.executable = "/usr/bin/xcompmgr"}, {});
        ASSERT_TRUE(started.has_value()) << "xcompmgr is installed by scripts/install-deps";
        compositor = *started;
        const fs::path file = applicationHome() / "notes.txt";
        fs::create_directories(file.parent_path());
        std::ofstream(file).flush();
        ASSERT_NO_FATAL_FAILURE(launchApplication(*program, GetParam().arguments(file, applicationHome())));
    }
    void TearDown() override {
        if (compositor) {
            compositor->terminate();
            compositor->waitUntilExit();
        }
        DravelInstalledApplicationTest::TearDown();
    }

    // Waits until a suggestion shows, its accept keys taken, after the
    // field reads what was typed.
    void expectSuggestion() {
        ASSERT_TRUE(waitForSettledSuggestion([&] { return tabHeld(); }, std::chrono::seconds(20)))
            << focusedText().value_or("(no text)") << "\n"
            << recentLog();
    }

    // Waits until the program follows the focus into the editor.
    void expectFocusFollowed() {
        const std::string name = GetParam().applicationName;
        ASSERT_TRUE(waitUntil([&] { return occurrences("Focus snapshot changed: app=" + name + " ") > 0; },
                              std::chrono::seconds(20)))
            << "the program did not follow the focus into " << name << "\n"
            << recentLog();
    }

    std::optional<fs::path> program;
    std::shared_ptr<platform::RunningProcess> compositor;
};

TEST_P(DravelEditorApplicationTest, TheGhostStandsAtTheCaretAndTheKeysAreExact) {
    auto dravel = startDravel();
    ASSERT_NO_FATAL_FAILURE(expectFocusFollowed());
    const auto frame = focusedFrame();
    ASSERT_TRUE(frame);

    // Tab takes a word, the grave accent the rest, each exactly once.
    probe->type("The weather is ");
    ASSERT_TRUE(focusedTextReads("The weather is ")) << focusedText().value_or("(no text)");
    expectSuggestion();
    probe->key(kTabKeysym);
    EXPECT_TRUE(focusedTextReads("The weather is sunny")) << focusedText().value_or("(no text)") << "\n" << recentLog();
    expectSuggestion();
    probe->key(kGraveKeysym);
    EXPECT_TRUE(focusedTextReads("The weather is sunny and warm today"))
        << focusedText().value_or("(no text)") << "\n"
        << recentLog();

    // The ghost's first glyph where the editor's caret blinks, on the typed
    // text's baseline (the ghost's first letters and the typed text's last
    // have no descenders).
    const std::string typed = "The weather is sunny and warm today. Tomorrow it will be ";
    probe->type(". Tomorrow it will be ");
    ASSERT_TRUE(focusedTextReads(typed)) << focusedText().value_or("(no text)");
    expectSuggestion();
    const auto caret = blinkingCaret(Rect(frame->minX(), frame->minY(), std::min(frame->width(), 640.0), 40));
    ASSERT_TRUE(caret) << "no caret blinks on the first line of the view at " << frame->minX() << "," << frame->minY();
    // Looking for the blinking caret takes a while, in which the ghost may
    // have been hidden and shown again (the screen's text read afresh).
    EXPECT_TRUE(probe->waitUntil([&] { return ghostPanelAt(*dravel, *caret).has_value(); }, std::chrono::seconds(5)))
        << "no ghost at the caret at " << caret->x << "," << caret->y << "\n"
        << recentLog();
    LineInk ink;
    ASSERT_TRUE(probe->waitUntil(
        [&] {
            ink = inkAround(*caret);
            return ink.typedBottom && ink.ghostBottom && ink.ghostLeft;
        },
        std::chrono::seconds(5)))
        << "no ink around the caret at " << caret->x << "," << caret->y;
    EXPECT_GE(*ink.ghostLeft - caret->x, -1) << "the ghost starts left of the caret at " << caret->x;
    EXPECT_LE(*ink.ghostLeft - caret->x, 3) << "the ghost starts right of the caret at " << caret->x;
    EXPECT_NEAR(*ink.ghostBottom, *ink.typedBottom, 2) << "the ghost stands off the text's baseline";

    // Escape dismisses the suggestion; Tab then reaches the editor.
    probe->key(kEscapeKeysym);
    EXPECT_TRUE(probe->waitUntil([&] { return !tabHeld() && !ghostPanelAt(*dravel, *caret); },
                                 std::chrono::seconds(10)));
    probe->key(kTabKeysym);
    std::string text;
    EXPECT_TRUE(probe->waitUntil(
        [&] {
            text = focusedText().value_or("");
            return text.size() > typed.size() && text.starts_with(typed);
        },
        std::chrono::seconds(10)))
        << text;
    EXPECT_EQ(text.find_first_not_of(" \t", typed.size()), std::string::npos) << "Tab typed " << text.substr(typed.size());

    // Two hundred keys typed fast, the ghost coming and going meanwhile.
    const std::string before = focusedText().value_or("");
    const std::string fast =
        " the quick brown fox jumps over the lazy dog while the weather is warm and the sky is clear, so we walk "
        "along the river to the old mill and back again before the sun goes down behind the hills tonight";
    ASSERT_EQ(fast.size(), 200u);
    probe->type(fast);
    EXPECT_TRUE(focusedTextReads(before + fast)) << focusedText().value_or("(no text)") << "\n" << recentLog();
    quit(*dravel);
}

// On the lines after the first the words typed and accepted match the
// earlier lines' words, so that an editor offers its own completions of
// them; Tab and the grave accent still insert the ghost's words once.
TEST_P(DravelEditorApplicationTest, TheKeysAreExactOnLaterLines) {
    auto dravel = startDravel();
    ASSERT_NO_FATAL_FAILURE(expectFocusFollowed());
    // KWrite opens its completion list below the caret once a word begins
    // like an earlier one; the list takes the focused state, but the keys
    // stay the document's, and so does the focus.
    const std::string unsupported = std::string("Focus unsupported in ") + GetParam().applicationName;
    std::size_t unsupportedBefore = 0;
    constexpr std::uint32_t kReturnKeysym = 0xff0d;
    std::string text;
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE("line " + std::to_string(line + 1));
        if (line > 0) {
            if (line == 1) unsupportedBefore = occurrences(unsupported);
            probe->key(kReturnKeysym);
            text += "\n";
        }
        probe->type("The weather is ");
        text += "The weather is ";
        ASSERT_TRUE(focusedTextReads(text)) << focusedText().value_or("(no text)");
        expectSuggestion();
        probe->key(kTabKeysym);
        text += "sunny";
        ASSERT_TRUE(focusedTextReads(text)) << focusedText().value_or("(no text)") << "\n" << recentLog();
        expectSuggestion();
        probe->key(kGraveKeysym);
        text += " and warm today";
        ASSERT_TRUE(focusedTextReads(text)) << focusedText().value_or("(no text)") << "\n" << recentLog();
    }
    EXPECT_EQ(occurrences(unsupported), unsupportedBefore) << recentLog();
    quit(*dravel);
}

INSTANTIATE_TEST_SUITE_P(Editors, DravelEditorApplicationTest, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<Editor>& editor) { return std::string(editor.param.name); });

}  // namespace
}  // namespace dravel
