// The whole program on a real desktop, as a person uses it: keys typed
// through XTest into the GTK test application arrive as a user's would, the
// program reads the field over AT-SPI, shows its ghost text in a panel of
// its own at the caret, and the application's own text tells what reached
// it. The debug engine answers every request with a fixed text.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/Launch/RandomEditingKeys.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace dravel {
namespace {

using platform::Rect;
using testing::CaretRect;
using testing::DravelProgram;
using testing::kEscapeKeysym;
using testing::kForcedSuggestion;
using testing::kGraveKeysym;
using testing::kTabKeysym;

// Key symbols as XKB names them.

class DravelEndToEndTest : public testing::DravelDesktopTest {
protected:
    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }

    // The program's shown windows and its last ghost text presentation, for
    // a failure's message.
    std::string panels(const DravelProgram& dravel) {
        std::string out;
        for (auto w : probe->windowsOf(dravel.pid())) {
            const auto g = probe->geometry(w);
            if (!g || !probe->isViewable(w)) continue;
            out += "window " + std::to_string(g->minX()) + "," + std::to_string(g->minY()) + " " +
                   std::to_string(g->width()) + "x" + std::to_string(g->height()) +
                   (probe->isOverrideRedirect(w) ? " panel\n" : "\n");
        }
        const auto presented = records("Inline ghost presented");
        if (!presented.empty()) out += presented.back().dump() + "\n";
        return out;
    }

    // Whether a panel of the program at the view's caret shows, now or
    // within a few seconds.
    bool ghostPanelShown(const DravelProgram& dravel) { return DravelDesktopTest::ghostPanelShown(dravel, *app); }
    bool waitForGhostPanel(const DravelProgram& dravel) {
        return waitForSettledSuggestion([&] { return ghostPanelShown(dravel); }, std::chrono::seconds(20));
    }

    // How long the program has been reading the focused field, from its
    // first read after `logOffset` (a size of its log) to its latest.
    std::chrono::milliseconds readingSpan(std::size_t logOffset) {
        const std::string log = eventLog();
        std::optional<long> first, last;
        for (auto at = log.find("\"message\":\"Resolve timing", logOffset); at != std::string::npos;
             at = log.find("\"message\":\"Resolve timing", at + 1)) {
            const auto start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
            const auto line = nlohmann::json::parse(log.substr(start, log.find('\n', at) - start), nullptr, false);
            if (line.is_discarded()) continue;
            // 2026-12-17T03:30:29.852Z: the milliseconds of the day.
            const std::string t = line.value("timestamp", "");
            if (t.size() < 23) continue;
            const long ms = std::stol(t.substr(11, 2)) * 3600000 + std::stol(t.substr(14, 2)) * 60000 +
                            std::stol(t.substr(17, 2)) * 1000 + std::stol(t.substr(20, 3));
            if (!first) first = ms;
            last = ms;
        }
        return std::chrono::milliseconds(first ? *last - *first : 0);
    }

    // What the program logged since `from`, the last lines only: what a
    // failure shows of what the program saw and decided.
    std::string logSince(std::size_t from) const {
        const std::string log = eventLog();
        const std::size_t start = std::max(from, log.size() > 12000 ? log.size() - 12000 : 0);
        return start < log.size() ? log.substr(start) : std::string();
    }

    // Whether the view's text becomes `expected` within a few seconds.
    bool viewReads(const std::string& expected) {
        return probe->waitUntil([&] { return app->text("view") == expected; }, std::chrono::seconds(10));
    }
};

TEST_F(DravelEndToEndTest, GhostTextAtTheCaretIsTakenByWordAndWholeOrDismissed) {
    auto dravel = startDravel();
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(viewReads("The weather is ")) << app->text("view").value_or("(no answer)");
    // The suggestion shown for the text before the space moves on past it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto shown = records("Inline ghost presented");
            return !shown.empty() && shown.back().value("remaining_text", "") == kForcedSuggestion;
        },
        std::chrono::seconds(20)))
        << logSince(0);

    // The ghost text's panel stands at the caret the application reports.
    std::optional<Rect> panel;
    std::optional<CaretRect> caret;
    ASSERT_TRUE(probe->waitUntil(
        [&] {
            caret = app->caret("view");
            panel = caret ? ghostPanelAt(*dravel, *caret) : std::nullopt;
            return panel.has_value();
        },
        std::chrono::seconds(20)))
        << "no panel at the caret " << (caret ? caret->x : -1) << "," << (caret ? caret->y : -1) << "\n"
        << panels(*dravel) << dravel->errors();
    EXPECT_LT(panel->height(), caret->height * 4);

    // Its first line begins at the caret, on the caret's line; the X window
    // is the frame the overlay chose (screen points, y up, on a 1:1 screen).
    const auto presented = records("Inline ghost presented");
    ASSERT_FALSE(presented.empty());
    const auto& last = presented.back();
    const auto number = [&](const char* key) { return std::stod(last.value(key, "nan")); };
    EXPECT_NEAR(number("row0_pen_x"), caret->x, 1) << last.dump();
    EXPECT_NEAR(number("caret_h"), caret->height, 1) << last.dump();
    const double screenHeight = probe->geometry(probe->root())->height();
    EXPECT_EQ(*panel, Rect(number("panel_x"), screenHeight - number("panel_y") - number("panel_h"), number("panel_w"),
                           number("panel_h")))
        << last.dump();
    EXPECT_EQ(last.value("remaining_text", ""), kForcedSuggestion) << last.dump();

    // Tab takes the next word, the grave accent the rest: the application's
    // own text reads them, and neither key reaches it.
    const std::size_t shownBefore = presented.size();
    probe->key(kTabKeysym);
    EXPECT_TRUE(viewReads("The weather is sunny")) << app->text("view").value_or("(no answer)") << dravel->errors();
    // The rest shows again.
    ASSERT_TRUE(probe->waitUntil([&] { return records("Inline ghost presented").size() > shownBefore; },
                                 std::chrono::seconds(10)));
    ASSERT_TRUE(waitForGhostPanel(*dravel));
    probe->key(kGraveKeysym);
    EXPECT_TRUE(viewReads("The weather is sunny and warm today")) << app->text("view").value_or("(no answer)");

    // New typing brings a new suggestion; Escape dismisses it and leaves
    // the text as typed. Tab then has nothing to take: it reaches the
    // application.
    probe->type(" Tomorrow it ");
    ASSERT_TRUE(viewReads("The weather is sunny and warm today Tomorrow it "));
    ASSERT_TRUE(waitForGhostPanel(*dravel));
    probe->key(kEscapeKeysym);
    EXPECT_TRUE(probe->waitUntil([&] { return !ghostPanelShown(*dravel); }, std::chrono::seconds(10)));
    probe->key(kTabKeysym);
    EXPECT_TRUE(viewReads("The weather is sunny and warm today Tomorrow it \t"))
        << app->text("view").value_or("(no answer)");

    quit(*dravel);
}

TEST_F(DravelEndToEndTest, GhostTextIsDrawnInTheFieldsFace) {
    auto dravel = startDravel();
    focus("view");
    const std::size_t logBefore = eventLog().size();
    // A person pauses in the empty field before typing; the program reads
    // the field again and again meanwhile (for two seconds of its reads).
    ASSERT_TRUE(waitUntil([&] { return readingSpan(logBefore) >= std::chrono::seconds(2); },
                                 std::chrono::seconds(20)));
    probe->type("The weather is ");
    ASSERT_TRUE(waitForGhostPanel(*dravel)) << logSince(logBefore);
    const auto font = app->font("view");
    ASSERT_TRUE(font);
    std::string family = font->family;
    std::erase(family, ' ');
    const auto last = records("Inline ghost presented").back();
    EXPECT_NE(last.value("font_name", "").find(family), std::string::npos) << last.dump();
    EXPECT_NEAR(std::stod(last.value("font_size", "nan")), font->pointSize * 96 / 72,
                font->pointSize * 96 / 72 * 0.15)
        << last.dump();
    quit(*dravel);
}

TEST_F(DravelEndToEndTest, APasswordEntryGetsNoSuggestionAndLeavingTheFieldReleasesTheAcceptKeys) {
    auto dravel = startDravel();
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(waitForGhostPanel(*dravel));
    // While the suggestion shows, the accept keys are the program's (the
    // grab follows the suggestion's reasons within the turn that shows it).
    EXPECT_TRUE(probe->waitUntil(
        [&] {
            if (!probe->grabKey(kTabKeysym)) return true;
            probe->ungrabKey(kTabKeysym);
            return false;
        },
        std::chrono::seconds(5)));

    // The focus moves: the suggestion goes, and the keys go with it.
    focus("password");
    ASSERT_TRUE(probe->waitUntil([&] { return !ghostPanelShown(*dravel); }, std::chrono::seconds(10)));
    EXPECT_TRUE(probe->grabKey(kTabKeysym)) << "Tab is still grabbed after the suggestion went";
    probe->ungrabKey(kTabKeysym);

    // Every key typed into the password entry reaches it, the accept keys
    // included, and no suggestion shows there.
    const std::size_t presentedBefore = records("Inline ghost presented").size();
    probe->type("pass`word");
    EXPECT_TRUE(probe->waitUntil([&] { return app->text("password") == "pass`word"; }, std::chrono::seconds(10)))
        << app->text("password").value_or("(no answer)");
    for (std::uint32_t key : {kTabKeysym, kGraveKeysym}) {
        EXPECT_TRUE(probe->grabKey(key)) << std::hex << key;
        probe->ungrabKey(key);
    }
    EXPECT_EQ(records("Inline ghost presented").size(), presentedBefore);
    EXPECT_FALSE(ghostPanelShown(*dravel));
    EXPECT_EQ(eventLog().find("pass`word"), std::string::npos);

    quit(*dravel);
}

TEST_F(DravelEndToEndTest, AMacroAndAnEmojiReplaceExactlyWhatWasTyped) {
    auto dravel = startDravel();
    focus("view");
    auto panels = [&] {
        std::vector<xcb_window_t> shown;
        for (auto w : probe->windowsOf(dravel->pid()))
            if (probe->isViewable(w) && probe->isOverrideRedirect(w)) shown.push_back(w);
        return shown;
    };
    // A panel of the program's that was not there before.
    auto newPanel = [&](const std::vector<xcb_window_t>& before) {
        return probe->waitUntil(
            [&] {
                for (auto w : panels())
                    if (std::find(before.begin(), before.end(), w) == before.end()) return true;
                return false;
            },
            std::chrono::seconds(10));
    };
    auto before = panels();
    probe->type("Sum /2+2");
    ASSERT_TRUE(viewReads("Sum /2+2"));
    ASSERT_TRUE(waitForFreshRead());
    // Its result shows in a panel beside the caret, and no ghost text
    // beside it offers the accept key too.
    ASSERT_TRUE(newPanel(before)) << eventLog();
    EXPECT_FALSE(probe->waitUntil([&] { return ghostPanelShown(*dravel); }, std::chrono::seconds(2))) << this->panels(*dravel);
    probe->key(kTabKeysym);
    EXPECT_TRUE(viewReads("Sum 4")) << app->text("view").value_or("(no answer)") << dravel->errors();

    probe->type(" and :smi");
    ASSERT_TRUE(viewReads("Sum 4 and :smi"));
    ASSERT_TRUE(waitForFreshRead());
    // The picker shows its matches.
    ASSERT_TRUE(probe->waitUntil([&] { return eventLog().find("emoji capture opened") != std::string::npos; },
                                 std::chrono::seconds(10)))
        << eventLog();
    probe->key(kTabKeysym);
    std::string text;
    EXPECT_TRUE(probe->waitUntil(
        [&] {
            text = app->text("view").value_or("");
            return text.find(':') == std::string::npos && text.size() > std::string("Sum 4 and ").size();
        },
        std::chrono::seconds(10)))
        << text << dravel->errors();
    // "Sum 4 and " and one emoji of a few bytes, nothing else.
    ASSERT_TRUE(text.starts_with("Sum 4 and ")) << text;
    const std::string emoji = text.substr(std::string("Sum 4 and ").size());
    EXPECT_GE(emoji.size(), 3u) << emoji;
    EXPECT_LE(emoji.size(), 12u) << emoji;
    for (unsigned char c : emoji) EXPECT_GE(c, 0x80) << text;

    quit(*dravel);
}

TEST_F(DravelEndToEndTest, KilledWhileASuggestionShowsTabReachesTheApplicationAtOnce) {
    auto dravel = startDravel();
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(waitForGhostPanel(*dravel));
    EXPECT_FALSE(probe->grabKey(kTabKeysym));
    ::kill(dravel->pid(), SIGKILL);
    EXPECT_EQ(dravel->exitStatus(std::chrono::seconds(30)), 128 + SIGKILL);
    probe->key(kTabKeysym);
    EXPECT_TRUE(viewReads("The weather is \t")) << app->text("view").value_or("(no answer)");
}

TEST_F(DravelEndToEndTest, FastRandomTypingWithSuggestionsOnLeavesExactlyTheTextTheKeysMake) {
    // Letters, spaces, BackSpace, the left and right arrows and Escape, as
    // fast as XTest delivers them, with the suggestion showing and going.
    // The text view lays its one long paragraph out again on every key, so
    // the application falls behind XTest the more the longer its text: by
    // seconds for every few hundred keys once it holds thousands of
    // characters. The keys come in stretches, each typed at full speed;
    // after each the text must read exactly what the keys made so far,
    // which bounds the application's backlog and names the stretch where
    // the text went wrong.
    auto dravel = startDravel();
    focus("view");
    probe->type("The weather is ");
    ASSERT_TRUE(waitForGhostPanel(*dravel));

    testing::RandomEditingKeys keys(*probe, 20261217, "The weather is ");
    constexpr std::size_t kKeys = 10000, kStretch = 500;
    std::string text;
    while (keys.keysTyped() < kKeys) {
        keys.beginStretch();
        for (std::size_t i = 0; i < kStretch; ++i) keys.typeOne();
        ASSERT_TRUE(waitUntil(
            [&] {
                text = app->text("view").value_or("");
                return text == keys.text();
            },
            std::chrono::seconds(60)))
            << keys.report(text) << "\n" << logSince(0);
    }

    quit(*dravel);
}

}  // namespace
}  // namespace dravel
