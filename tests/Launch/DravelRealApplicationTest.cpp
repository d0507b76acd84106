// The program end to end in real applications from Debian whose fields our
// own test applications cannot stand for: Firefox's one-line input, text
// area and `contenteditable` element (whose text keeps a no-break space
// where the last space was typed), and LibreOffice Writer's document (whose
// paragraphs are text elements of their own, placed as if its menu bar were
// not there).
// As a person uses them: the focus is followed, the ghost text starts at the
// caret, Tab and the grave accent insert exactly the suggestion's words, and
// fast typing reaches the field exactly. Each runs where its package is
// installed; the debug engine answers every request with a fixed text.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/support/desktop/DebianApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::CaretRect;
using testing::DebianApplication;
using testing::DravelProgram;
using testing::kForcedSuggestion;
using testing::kGraveKeysym;
using testing::kTabKeysym;
using testing::LineInk;

// A page of the kinds of field, each named for AT-SPI; the letter holds its
// text in a paragraph of its own, as a mail's compose body does.
constexpr const char* kFieldsPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Fields</title>
<style>
body { margin: 20px; font: 16px "DejaVu Sans", sans-serif; }
.field { display: block; width: 600px; margin: 12px 0; padding: 2px; font: 16px "DejaVu Sans", sans-serif; }
[contenteditable] { border: 1px solid #888; min-height: 60px; }
</style></head>
<body>
<input class="field" aria-label="entry" type="text">
<textarea class="field" aria-label="view" rows="3"></textarea>
<div class="field" aria-label="rich" contenteditable="true"></div>
<div class="field" aria-label="letter" contenteditable="true"><p><br></p></div>
</body></html>
)";

// What a person reads in the field: a no-break space is a space.
std::string asRead(std::string text) {
    for (auto at = text.find("\u00A0"); at != std::string::npos; at = text.find("\u00A0", at))
        text.replace(at, 2, " ");
    return text;
}

// Two hundred keys of ordinary prose, none of them an accept key.
std::string fastKeys() {
    std::string keys;
    const std::string sentence = "Fast typing reaches the field exactly, key after key. ";
    while (keys.size() < 200) keys += sentence;
    return keys.substr(0, 200);
}

class DravelRealApplicationTest : public testing::DravelDesktopTest {
protected:
    bool startsTestApplication() const override { return false; }

    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }

    // Whether the program has seen the focus in a field it serves.
    bool followsAField() const {
        std::istringstream log(eventLog());
        for (std::string line; std::getline(log, line);)
            if (line.find("Focus snapshot changed") != std::string::npos &&
                line.find("capability=Supported") != std::string::npos)
                return true;
        return false;
    }

    bool hostReads(DebianApplication& host, const std::string& expected) {
        return probe->waitUntil([&] { return asRead(host.focusedText().value_or("")) == expected; }, 15s);
    }

    // The ghost text stands at the host's caret now, the accept keys taken.
    bool ghostAtCaret(const DravelProgram& dravel, DebianApplication& host) {
        const auto caret = host.focusedCaret();
        return caret && ghostPanelAt(dravel, *caret) && tabHeld();
    }

    // Whether the focused field publishes its caret within the bound, a box
    // a line high inside the field where the field is known. Firefox at times
    // leaves a rich field just focused with a sliver off the field (or no
    // extents at all) for many seconds on a loaded machine, and a caret
    // nobody can read is not one the ghost can be checked against.
    bool publishesCaret(DebianApplication& host, const std::optional<platform::Rect>& field) {
        return probe->waitUntil(
            [&] {
                const auto caret = host.focusedCaret();
                return caret && (!field || (caret->height >= 4 &&
                                            field->contains(platform::Point{caret->x + 0.5, caret->y + 0.5})));
            },
            30s);
    }

    // Where the field publishes no caret, an inline ghost could only stand at
    // a guess: the suggestion shows on a card, or not at all, and typing
    // still reaches the field exactly.
    void noInlineGhostWithoutCaret(const DravelProgram& dravel, DebianApplication& host, std::size_t shownBefore) {
        // The program's answer to the typed words, when it has one.
        waitForSettledSuggestion([&] { return anyPanelShown(dravel); }, 15s);
        const auto shown = records("Show suggestion");
        for (std::size_t i = shownBefore; i < shown.size(); ++i)
            EXPECT_TRUE(shown[i].value("mode", "") != "inline" || host.focusedCaret())
                << "an inline ghost at a caret the field does not publish\n" << recentLog();
        const std::string keys = fastKeys();
        probe->type(keys);
        EXPECT_TRUE(hostReads(host, "The weather is " + keys)) << host.focusedText().value_or("(no text)");
    }

    // Types the start of a sentence into the focused, empty field;
    // the ghost shows with its first glyph at the caret; Tab takes a word,
    // the grave accent the rest; then two hundred fast keys arrive exactly.
    void acceptsAtTheCaretAndTypesExactly(const DravelProgram& dravel, DebianApplication& host,
                                          const std::optional<platform::Rect>& field = std::nullopt) {
        const std::size_t shownBefore = records("Show suggestion").size();
        const bool caretBeforeTyping = publishesCaret(host, field);
        probe->type("The weather is ");
        ASSERT_TRUE(hostReads(host, "The weather is ")) << host.focusedText().value_or("(no text)");
        if (!caretBeforeTyping || !publishesCaret(host, field)) {
            std::printf("The field published no caret in 30 s: checked for the card instead of the ghost.\n");
            noInlineGhostWithoutCaret(dravel, host, shownBefore);
            return;
        }
        ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostAtCaret(dravel, host); }, 20s)) << recentLog();

        const auto caret = host.focusedCaret();
        ASSERT_TRUE(caret);
        // The ghost's glyphs once drawn: read within the caret's box, where
        // a focus ring around the line does not reach.
        LineInk ink;
        ASSERT_TRUE(probe->waitUntil(
            [&] {
                ink = inkAround(*caret, 0);
                return ink.ghostLeft && ink.ghostBottom && ink.typedBottom &&
                       std::abs(*ink.ghostBottom - *ink.typedBottom) <= 1;
            },
            5s))
            << "no ghost ink on the typed text's baseline right of the caret at " << caret->x << "," << caret->y
            << ": ghost from " << ink.ghostLeft.value_or(-1) << " down to " << ink.ghostBottom.value_or(-1)
            << ", typed text down to " << ink.typedBottom.value_or(-1);
        EXPECT_GE(*ink.ghostLeft, caret->x - 1) << "the ghost starts left of the caret";
        EXPECT_LE(*ink.ghostLeft, caret->x + 3) << "the ghost starts away from the caret";

        probe->key(kTabKeysym);
        EXPECT_TRUE(hostReads(host, "The weather is sunny")) << host.focusedText().value_or("(no text)")
                                                                       << "\n" << recentLog();
        ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostAtCaret(dravel, host); }, 20s)) << recentLog();
        probe->key(kGraveKeysym);
        EXPECT_TRUE(hostReads(host, "The weather is sunny and warm today"))
            << host.focusedText().value_or("(no text)") << "\n" << recentLog();

        const std::string keys = " " + fastKeys();
        probe->type(keys);
        EXPECT_TRUE(hostReads(host, "The weather is sunny and warm today" + keys))
            << host.focusedText().value_or("(no text)");
    }
};

TEST_F(DravelRealApplicationTest, FirefoxInputTextAreaAndRichText) {
    // The letter's paragraph, not the field, holds the caret: the program
    // follows it there.
    if (!DebianApplication::firefoxInstalled()) GTEST_SKIP() << "firefox-esr is not installed";
    auto dravel = startDravel();
    auto firefox = DebianApplication::firefox(desktop().launcher(), kFieldsPage);
    ASSERT_TRUE(firefox) << "Firefox did not show the page";
    for (const char* field : {"rich", "entry", "view", "letter"}) {
        SCOPED_TRACE(field);
        const auto box = firefox->elementNamed(field);
        ASSERT_TRUE(box);
        const std::size_t before = focusChangesSeen();
        probe->click(box->midX(), box->midY());
        ASSERT_TRUE(waitUntil([&] { return focusChangesSeen() > before && firefox->focusedText().has_value(); }, 20s))
            << "the program never saw the focus move to the " << field;
        acceptsAtTheCaretAndTypesExactly(*dravel, *firefox, box);
    }
    quit(*dravel);
}

TEST_F(DravelRealApplicationTest, WriterDocument) {
    // A new document takes the focus into its first paragraph as it opens:
    // the program follows it there before anything is clicked.
    if (!DebianApplication::writerInstalled()) GTEST_SKIP() << "LibreOffice Writer is not installed";
    auto dravel = startDravel();
    auto writer = DebianApplication::writer(desktop().launcher());
    ASSERT_TRUE(writer) << "Writer did not open a document";
    ASSERT_TRUE(waitUntil(
        [&] {
            // The only application on the desktop with a field.
            return writer->focusedText().has_value() && followsAField();
        },
        30s))
        << "the program never followed the document's focus\n" << recentLog();
    acceptsAtTheCaretAndTypesExactly(*dravel, *writer);
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
