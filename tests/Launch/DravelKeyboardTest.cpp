// The user's keyboard never waits for the program, and what the program
// types for an accept key lands where and when the key was typed: the
// program stopped outright with a suggestion showing holds up no key, and
// its late Tab lands in its place as a Tab; letters typed right after Tab
// come after the accepted word, however soon they follow (while Tab is
// still down, or in one burst after it, on a US and a German layout with
// AltGr) and however slowly the program runs (the sanitizer build, and on a
// busy machine).

#include "tests/Launch/DravelDesktopTest.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::kForcedSuggestion;
using testing::kTabKeysym;
using testing::TextFieldsApp;

class DravelKeyboardTest : public testing::DravelDesktopTest {
protected:
    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }
    void TearDown() override {
        desktop().setKeyboardLayouts("us");
        DravelDesktopTest::TearDown();
    }
    // The program stopped (SIGSTOP), every thread of it.
    void stop(const testing::DravelProgram& dravel) {
        ::kill(dravel.pid(), SIGSTOP);
        ASSERT_TRUE(waitUntil([&] { return dravel.isStopped(); }, 10s));
    }
};

// Stopped (SIGSTOP) with its ghost text showing, the program answers for no
// key: Tab goes on at once and the letters after it reach the application
// at once. Running again, the program no longer answers for the suggestion
// it showed then (that moment is long gone): the Tab reaches the
// application as itself, in its place before the letters.
TEST_F(DravelKeyboardTest, AStoppedProgramHoldsUpNoKeyAndItsLateTabLandsInItsPlace) {
    auto dravel = startDravel();
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");

    ASSERT_NO_FATAL_FAILURE(stop(*dravel));
    probe->key(kTabKeysym);
    probe->type("cold");
    EXPECT_TRUE(reads(*app, "The weather is cold")) << app->text("view").value_or("(no answer)");
    // Stopped for a second: far longer than the program may still answer
    // for a key (a Tab it got to a moment late would still take the word).
    std::this_thread::sleep_for(1s);

    ::kill(dravel->pid(), SIGCONT);
    EXPECT_TRUE(reads(*app, "The weather is \tcold")) << app->text("view").value_or("(no answer)") << "\n"
                                                      << recentLog();
    ASSERT_TRUE(waitForFreshRead());
    EXPECT_EQ(app->text("view"), "The weather is \tcold");
    quit(*dravel);
}

// Keys typed in another window while the program is stopped reach it at
// once. Running again, the program puts nothing anywhere: the Tab typed
// before them in the first window has no place any more (who can tell where
// the keys between went), and the window that has the focus now gets none
// of it.
TEST_F(DravelKeyboardTest, KeysTypedElsewhereWhileTheProgramIsStoppedArriveAndNothingFollows) {
    auto other = TextFieldsApp::launch(desktop().launcher(), 660, 30);
    ASSERT_TRUE(other);
    auto dravel = startDravel();
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");

    ASSERT_NO_FATAL_FAILURE(stop(*dravel));
    probe->key(kTabKeysym);
    probe->type("cold");
    EXPECT_TRUE(reads(*app, "The weather is cold")) << app->text("view").value_or("(no answer)");
    ASSERT_TRUE(other->focus("view"));
    probe->type("ok");
    EXPECT_TRUE(reads(*other, "ok")) << other->text("view").value_or("(no answer)");

    ::kill(dravel->pid(), SIGCONT);
    const std::size_t seen = focusChangesSeen();
    ASSERT_TRUE(waitUntil([&] { return focusChangesSeen() > seen; }, 10s)) << recentLog();
    ASSERT_TRUE(waitForFreshRead());
    EXPECT_EQ(app->text("view"), "The weather is cold");
    EXPECT_EQ(other->text("view"), "ok");
    quit(*dravel);
}

// Tab held as briefly as a quick typist holds it (40 ms), and the letters
// x, y, z struck 10 ms apart from 0, 5, 10 or 30 ms after Tab went down
// (some while Tab is still down, some after): the text is the accepted word,
// then the letters.
class DravelKeyOrderTest : public DravelKeyboardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DravelKeyOrderTest, LettersTypedRightAfterTabComeAfterTheAcceptedWord) {
    auto dravel = startDravel();
    std::unique_ptr<testing::ProcessorHog> hog;
    if (GetParam()) hog = busyMachine(*dravel);
    focus(*app, "view");
    std::string text;
    for (const auto delay : {0ms, 5ms, 10ms, 30ms}) {
        SCOPED_TRACE(delay.count());
        const std::string sentence = text.empty() ? "The weather is " : ". It is ";
        showSuggestion(*dravel, *app, sentence);
        text += sentence;
        if (HasFatalFailure()) return;

        // Tab goes down, the letters are struck (each down and up at
        // once), Tab comes up: a person's timing, not a wait for the program.
        struct Stroke {
            std::chrono::milliseconds at;
            std::uint32_t keysym;
        };
        std::vector<Stroke> strokes{{0ms, kTabKeysym}, {40ms, kTabKeysym}};
        for (int i = 0; i < 3; ++i) strokes.push_back({delay + i * 10ms, static_cast<std::uint32_t>('x' + i)});
        std::stable_sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) { return a.at < b.at; });
        const auto start = std::chrono::steady_clock::now();
        bool tabDown = false;
        for (const Stroke& s : strokes) {
            std::this_thread::sleep_until(start + s.at);
            if (s.keysym != kTabKeysym)
                probe->key(s.keysym);
            else if ((tabDown = !tabDown))
                probe->keyDown(s.keysym);
            else
                probe->keyUp(s.keysym);
        }
        text += "sunnyxyz";
        EXPECT_TRUE(reads(*app, text)) << app->text("view").value_or("(no answer)") << "\n" << recentLog();
        text = app->text("view").value_or(text);
    }
    quit(*dravel);
}

INSTANTIATE_TEST_SUITE_P(Program, DravelKeyOrderTest, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "OnABusyMachine" : "AsItRuns"; });

// Keys struck in one burst right after Tab, as autotype tools, macro
// keyboards and remote sessions send them (nothing waits between them, so
// the letters may reach the application before the program could keep
// them): the text is the accepted word, then the letters, every time; on a
// German layout too, with an AltGr key among them, and the word typed
// without AltGr however the burst holds it.
struct Burst {
    const char* name;
    const char* layout;
    std::vector<std::pair<std::uint32_t, bool>> keys;  // after Tab: keysym, down
    std::string typed;
};

std::vector<std::pair<std::uint32_t, bool>> struck(std::initializer_list<std::uint32_t> keysyms) {
    std::vector<std::pair<std::uint32_t, bool>> keys;
    for (std::uint32_t keysym : keysyms) {
        keys.emplace_back(keysym, true);
        keys.emplace_back(keysym, false);
    }
    return keys;
}

const std::vector<Burst>& bursts() {
    static const std::vector<Burst> all{
        {"US", "us", struck({XKB_KEY_x, XKB_KEY_y, XKB_KEY_z}), "xyz"},
        {"GermanWithAltGr", "de",
         [] {
             std::vector<std::pair<std::uint32_t, bool>> keys{{XKB_KEY_ISO_Level3_Shift, true},
                                                              {XKB_KEY_q, true},
                                                              {XKB_KEY_q, false},
                                                              {XKB_KEY_ISO_Level3_Shift, false}};
             for (const auto& key : struck({XKB_KEY_x, XKB_KEY_y})) keys.push_back(key);
             return keys;
         }(),
         "@xy"},
    };
    return all;
}

class DravelKeyBurstTest : public DravelKeyboardTest,
                           public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

TEST_P(DravelKeyBurstTest, LettersStruckInABurstAfterTabComeAfterTheAcceptedWord) {
    const Burst& burst = bursts()[std::get<0>(GetParam())];
    ASSERT_TRUE(desktop().setKeyboardLayouts(burst.layout));
    auto dravel = startDravel();
    std::unique_ptr<testing::ProcessorHog> hog;
    if (std::get<1>(GetParam())) hog = busyMachine(*dravel);
    focus(*app, "view");
    std::string text;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string sentence = text.empty() ? "The weather is " : ". It is ";
        showSuggestion(*dravel, *app, sentence);
        text += sentence;
        if (HasFatalFailure()) return;

        std::vector<std::pair<xcb_keycode_t, bool>> events{{probe->unshiftedKeycode(kTabKeysym), true},
                                                           {probe->unshiftedKeycode(kTabKeysym), false}};
        for (const auto& [keysym, down] : burst.keys) {
            const xcb_keycode_t code = probe->unshiftedKeycode(keysym);
            ASSERT_NE(code, 0) << "no key for " << keysym;
            events.emplace_back(code, down);
        }
        probe->sendKeyEvents(events);
        text += std::string("sunny") + burst.typed;
        EXPECT_TRUE(reads(*app, text)) << app->text("view").value_or("(no answer)") << "\n" << recentLog();
        text = app->text("view").value_or(text);
    }
    quit(*dravel);
}

INSTANTIATE_TEST_SUITE_P(Program, DravelKeyBurstTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 2), ::testing::Bool()),
                         [](const auto& instance) {
                             return std::string(bursts()[std::get<0>(instance.param)].name) +
                                    (std::get<1>(instance.param) ? "OnABusyMachine" : "AsItRuns");
                         });

}  // namespace
}  // namespace dravel
