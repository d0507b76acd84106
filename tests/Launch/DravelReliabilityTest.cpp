// The whole program on a real desktop when things go wrong around it: the
// application it serves quits or stops answering while a suggestion shows,
// the clipboard's owner never answers. Whatever happens, the accept keys are
// the program's only while a suggestion shows, and the user's typing in
// every other application reaches it intact and at once.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/Launch/RandomEditingKeys.h"
#include "tests/Platform/x11/ClipboardPeer.h"
#include "tests/support/desktop/XvfbSession.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>
#include <string>

namespace dravel {
namespace {

using testing::DravelProgram;
using testing::kForcedSuggestion;
using testing::kGraveKeysym;
using testing::kTabKeysym;
using testing::TextFieldsApp;

class DravelReliabilityTest : public testing::DravelDesktopTest {
protected:
    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }

    // How many characters each insertion of the program typed, oldest first.
    std::vector<long> insertionsLogged() const {
        std::vector<long> out;
        static const std::string prefix = "\"message\":\"Inserted ";
        std::istringstream log(eventLog());
        // "Inserted N characters via synthetic keystroke" only: other
        // records start with the same word ("Inserted the next suggestion
        // chunk ...").
        for (std::string line; std::getline(log, line);)
            if (const auto at = line.find(prefix);
                at != std::string::npos && std::isdigit(static_cast<unsigned char>(line[at + prefix.size()])))
                out.push_back(std::strtol(line.c_str() + at + prefix.size(), nullptr, 10));
        return out;
    }

    static std::string insertionMessage(long characters) {
        return "Inserted " + std::to_string(characters) + " characters via synthetic keystroke";
    }

    // The accept keys the program has taken as such so far.
    static bool isAcceptKeyRecord(const std::string& line) {
        return line.find("\"Observed key\"") != std::string::npos &&
               (line.find("\"kind\":\"acceptance\"") != std::string::npos ||
                line.find("\"kind\":\"fullAcceptance\"") != std::string::npos);
    }
    std::size_t acceptKeysSeen() const {
        std::istringstream log(eventLog());
        std::size_t seen = 0;
        for (std::string line; std::getline(log, line);) seen += isAcceptKeyRecord(line) ? 1 : 0;
        return seen;
    }
    // The ghost text on screen when the program took an accept key for the
    // (`earlier` + 1)th time (empty when none showed); none when it has seen
    // no more than `earlier`.
    std::optional<std::string> ghostTextAtAcceptKey(std::size_t earlier) const {
        std::istringstream log(eventLog());
        std::string shown;
        std::size_t seen = 0;
        for (std::string line; std::getline(log, line);) {
            if (line.find("\"Inline ghost presented\"") != std::string::npos) {
                const auto record = nlohmann::json::parse(line, nullptr, false);
                if (!record.is_discarded()) shown = record.value("remaining_text", "");
            } else if (line.find("\"Overlay hidden\"") != std::string::npos) {
                shown.clear();
            } else if (isAcceptKeyRecord(line) && seen++ == earlier) {
                return shown;
            }
        }
        return std::nullopt;
    }

    // Two sentences typed into the view, each with its suggestion accepted
    // by Tab and typing going on after it.
    void typeAndAcceptTwice(const DravelProgram& dravel) {
        for (const std::string sentence : {"The weather is ", "It "}) {
            const std::string before = *app->text("view");
            showSuggestion(dravel, *app, sentence);
            probe->key(kTabKeysym);
            EXPECT_TRUE(reads(*app, before + sentence + "sunny")) << app->text("view").value_or("(no answer)");
            probe->type(". ");
            ASSERT_TRUE(reads(*app, before + sentence + "sunny. "));
        }
    }

    static void quit(DravelProgram& dravel) {
        ::kill(dravel.pid(), SIGTERM);
        EXPECT_EQ(dravel.exitStatus(std::chrono::seconds(30)), 0) << dravel.errors();
    }
};

TEST_F(DravelReliabilityTest, TheApplicationQuittingWhileASuggestionShowsReleasesTheAcceptKeys) {
    auto dravel = startDravel();
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");

    // The application goes, its window with it: the focus falls back to the
    // root window, where the program must not take Tab.
    app->send("quit");
    app.reset();
    EXPECT_TRUE(probe->waitUntil([&] { return !anyPanelShown(*dravel); }, std::chrono::seconds(10)));
    EXPECT_TRUE(probe->waitUntil([&] { return !tabHeld(); }, std::chrono::seconds(5)))
        << "Tab is still taken after the application quit";
    EXPECT_FALSE(tabHeld());

    // Another application comes up and is served as before.
    app = TextFieldsApp::launch(desktop().launcher());
    ASSERT_TRUE(app);
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");
    probe->key(kTabKeysym);
    EXPECT_TRUE(reads(*app, "The weather is sunny")) << app->text("view").value_or("(no answer)");
    quit(*dravel);
}

TEST_F(DravelReliabilityTest, LockingTheScreenWhileASuggestionShowsReleasesTheAcceptKeys) {
    auto dravel = startDravel();
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");

    // A screen locker covers the screen and takes the whole keyboard; the
    // field loses the focus to it, and the ghost text and the accept keys go.
    const auto root = probe->geometry(probe->root());
    ASSERT_TRUE(root);
    const xcb_window_t locker = probe->createWindow(*root);
    ASSERT_TRUE(probe->grabKeyboard(locker));
    EXPECT_TRUE(probe->waitUntil([&] { return !anyPanelShown(*dravel); }, std::chrono::seconds(10)))
        << dravel->errors();
    EXPECT_TRUE(probe->waitUntil([&] { return !tabHeld(); }, std::chrono::seconds(5)))
        << "Tab is still taken while the screen is locked";

    // Unlocked, the field is served again.
    probe->ungrabKeyboard();
    focus(*app, "view");
    probe->type("Today it is ");
    ASSERT_TRUE(reads(*app, "The weather is Today it is "));
    ASSERT_TRUE(waitForSettledSuggestion([&] { return ghostPanelShown(*dravel, *app) && tabHeld(); },
                                         std::chrono::seconds(20)));
    probe->key(kTabKeysym);
    EXPECT_TRUE(reads(*app, "The weather is Today it is sunny")) << app->text("view").value_or("(no answer)");
    quit(*dravel);
}

// An application that stops answering (SIGSTOP: its accessibility bus
// connection too) while a suggestion shows in it: the user moves to another
// application and types there, and every key arrives intact and at once; the
// program serves that application, and the stopped one again once it runs on.
class DravelHungHostTest : public DravelReliabilityTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DravelHungHostTest, TypingInAnotherApplicationArrivesIntactAndTheProgramRecovers) {
    const bool suggestionShowing = GetParam();
    auto other = TextFieldsApp::launch(desktop().launcher(), 660, 30);
    ASSERT_TRUE(other);
    auto dravel = startDravel();
    focus(*app, "view");
    if (suggestionShowing) {
        showSuggestion(*dravel, *app, "The weather is ");
    } else {
        probe->type("The weather");
        ASSERT_TRUE(reads(*app, "The weather"));
    }
    const std::string before = *app->text("view");

    ::kill(app->processIdentifier(), SIGSTOP);
    ASSERT_TRUE(other->focus("view"));
    // Fast typing, the accept keys included, while the program may still
    // wait on the stopped application: nothing is lost, reordered or held.
    const std::string typed = "quick brown fox\tjumps`over ";
    const auto start = std::chrono::steady_clock::now();
    probe->type("quick brown fox");
    probe->key(kTabKeysym);
    probe->type("jumps`over ");
    EXPECT_TRUE(probe->waitUntil([&] { return other->text("view") == typed; }, std::chrono::seconds(5)))
        << other->text("view").value_or("(no answer)");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // The program goes on serving the answering application.
    const std::size_t seen = focusChangesSeen();
    probe->type("The weather is ");
    EXPECT_TRUE(probe->waitUntil([&] { return other->text("view") == typed + "The weather is "; },
                                 std::chrono::seconds(10)));
    EXPECT_TRUE(waitForSettledSuggestion([&] { return ghostPanelShown(*dravel, *other) && tabHeld(); },
                                         std::chrono::seconds(30)))
        << recentLog(150);
    EXPECT_GT(focusChangesSeen(), seen);
    probe->key(kTabKeysym);
    EXPECT_TRUE(probe->waitUntil(
        [&] { return other->text("view") == typed + "The weather is sunny"; }, std::chrono::seconds(10)))
        << other->text("view").value_or("(no answer)");

    // The stopped application runs on: its text is as it was, and it is
    // served again.
    ::kill(app->processIdentifier(), SIGCONT);
    EXPECT_EQ(app->text("view"), before);
    focus(*app, "view");
    probe->type(" Today it is ");
    ASSERT_TRUE(reads(*app, before + " Today it is "));
    EXPECT_TRUE(waitForSettledSuggestion([&] { return ghostPanelShown(*dravel, *app) && tabHeld(); },
                                         std::chrono::seconds(30)))
        << dravel->errors();
    probe->key(kTabKeysym);
    EXPECT_TRUE(reads(*app, before + " Today it is sunny")) << app->text("view").value_or("(no answer)");
    quit(*dravel);
}

INSTANTIATE_TEST_SUITE_P(WhileFocused, DravelHungHostTest, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "SuggestionShowing" : "NoSuggestion"; });

// Another application holds the clipboard and never answers for it: what
// the program reads of the clipboard waits a bounded while, and typing and
// suggestions go on.
TEST_F(DravelReliabilityTest, AClipboardOwnerThatNeverAnswersHoldsNothingUp) {
    testing::ClipboardPeer owner;
    ASSERT_TRUE(owner.connected());
    owner.own({{"UTF8_STRING", "never served"}}, /*answers=*/false);

    auto dravel = startDravel();
    focus(*app, "view");
    typeAndAcceptTwice(*dravel);
    quit(*dravel);
}

// Another application takes the clipboard again every millisecond and never
// answers for it: the program asks it once, then leaves it alone while it
// churns, so suggestions show and Tab accepts them as ever.
TEST_F(DravelReliabilityTest, AClipboardOwnerThatChurnsWithoutAnsweringHoldsNothingUp) {
    writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion},
                   {"dravelOnboardingCompletedVersion", 2},
                   {"dravelClipboardContextEnabled", true}});
    testing::ClipboardPeer owner;
    ASSERT_TRUE(owner.connected());
    owner.churn({{"UTF8_STRING", "never served"}}, std::chrono::milliseconds(1), /*answers=*/false);

    auto dravel = startDravel();
    focus(*app, "view");
    typeAndAcceptTwice(*dravel);
    EXPECT_GT(owner.takes(), 100u);
    EXPECT_LE(owner.requestsSeen(), 2u);
    quit(*dravel);
}

// Another application sends its copy a byte at a time, answering every step
// in time: the program's reading of the clipboard ends at its deadline, so
// typing and suggestions go on, and a request to quit in the middle of such
// a reading is served at once: the copy would take for ever, and the program
// takes a few hundred milliseconds to quit (the limit leaves room for a busy
// machine and the leak checker's scan of the heap at exit).
TEST_F(DravelReliabilityTest, AClipboardOwnerThatTricklesItsCopyHoldsNothingUp) {
    writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion},
                   {"dravelOnboardingCompletedVersion", 2},
                   {"dravelClipboardContextEnabled", true}});
    testing::ClipboardPeer owner;
    ASSERT_TRUE(owner.connected());
    owner.trickle({{"UTF8_STRING", std::string(100000, 'x')}}, std::chrono::milliseconds(450));

    auto dravel = startDravel();
    focus(*app, "view");
    typeAndAcceptTwice(*dravel);

    // A new trickling copy, read in the middle when the quit comes.
    testing::ClipboardPeer another;
    ASSERT_TRUE(another.connected());
    another.trickle({{"UTF8_STRING", std::string(100000, 'y')}}, std::chrono::milliseconds(450));
    probe->type("x");
    ASSERT_TRUE(probe->waitUntil([&] { return another.chunksSent() > 0; }, std::chrono::seconds(20)));
    ::kill(dravel->pid(), SIGTERM);
    EXPECT_EQ(dravel->exitStatus(std::chrono::seconds(5)), 0) << dravel->errors();
}

// Fast random typing with the accept keys mixed in: each acceptance comes
// when the ghost text shows, and puts into the text exactly a leading part
// of the text shown at that moment (all of it for the grave accent), at the
// caret; every other key does exactly what it does without the program.
TEST_F(DravelReliabilityTest, EveryAcceptanceInRandomTypingInsertsExactlyTheGhostTextShown) {
    // Random letters make misspelt words: offered corrections would replace
    // them, which is not what this test looks at.
    writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion},
                   {"dravelOnboardingCompletedVersion", 2},
                   {"dravelOfferTypoCorrections", false},
                   {"dravelAutomaticallyFixTypos", false}});
    auto dravel = startDravel();
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");

    testing::RandomEditingKeys keys(*probe, 20261218, "The weather is ");
    const std::string& expected = keys.text();
    int acceptances = 0;
    constexpr int kKeys = 1000;
    for (int i = 0; i < kKeys; ++i) {
        // About one key in forty is an accept key, half of them the grave
        // accent.
        const auto pick = keys.random()() % 80;
        if (pick > 1) {
            keys.typeOne();
        } else {
            // An accept key, once the program has caught up and shows its
            // ghost text at the caret (not every caret gets one: none
            // within a word, so no wait for one there).
            const std::size_t caret = keys.caret();
            if (caret < expected.size() && expected[caret] != ' ') continue;
            // The application's text comes with no event of the display:
            // these waits look at it again and again.
            std::string text;
            ASSERT_TRUE(waitUntil(
                [&] {
                    text = app->text("view").value_or("");
                    return text == expected;
                },
                std::chrono::seconds(10)))
                << "typed: " << expected << "\nreads: " << text;
            if (!probe->waitUntil([&] { return ghostPanelShown(*dravel, *app) && tabHeld(); },
                                  std::chrono::seconds(3)))
                continue;
            const bool whole = pick == 1;
            const std::size_t keysBefore = acceptKeysSeen();
            const std::size_t takenBefore = occurrences("Accept tap consumed");
            const std::size_t insertionsBefore = insertionsLogged().size();
            probe->key(whole ? kGraveKeysym : kTabKeysym);
            // The key reaches the application, or the program types what it
            // took the key for (its log says how many characters).
            ASSERT_TRUE(waitUntil(
                [&] {
                    text = app->text("view").value_or("");
                    const auto typed = insertionsLogged();
                    if (typed.size() > insertionsBefore)
                        return text.size() >= expected.size() + static_cast<std::size_t>(typed[insertionsBefore]);
                    return text.size() > expected.size();
                },
                std::chrono::seconds(10)))
                << "the accept key changed nothing\n" << recentLog();
            const std::size_t added = text.size() - expected.size();
            ASSERT_EQ(text.substr(0, caret), expected.substr(0, caret)) << text;
            ASSERT_EQ(text.substr(caret + added), expected.substr(caret)) << text;
            const std::string inserted = text.substr(caret, added);
            if (inserted == (whole ? "`" : "\t")) {
                // The suggestion went before the key came: the key is the
                // application's, and the program took nothing.
                EXPECT_EQ(occurrences("Accept tap consumed"), takenBefore) << recentLog();
            } else {
                ASSERT_TRUE(waitUntil([&] { return occurrences("Accept tap consumed") > takenBefore; },
                                      std::chrono::seconds(5)))
                    << "inserted \"" << inserted << "\" without taking the key\n" << recentLog();
                const std::string shown = ghostTextAtAcceptKey(keysBefore).value_or("");
                // The ghost text starts at the caret; an acceptance may add
                // the space that joins it to what follows.
                std::string trimmed = inserted;
                if (trimmed.ends_with(' ') && !shown.starts_with(trimmed)) trimmed.pop_back();
                EXPECT_FALSE(trimmed.empty());
                EXPECT_TRUE(shown.starts_with(trimmed))
                    << "inserted \"" << inserted << "\" for \"" << shown << "\"\n" << recentLog(120);
                if (whole) {
                    EXPECT_EQ(trimmed, shown);
                }
                // The debug log tells what the program typed.
                const auto typed = records(insertionMessage(insertionsLogged()[insertionsBefore]));
                ASSERT_FALSE(typed.empty());
                EXPECT_EQ(typed.back().value("inserted_text", ""), inserted);
                ++acceptances;
            }
            keys.noteInserted(inserted);
        }
    }
    EXPECT_GT(acceptances, 0);
    EXPECT_TRUE(waitUntil([&] { return app->text("view") == expected; }, std::chrono::seconds(20)))
        << "typed: " << expected << "\nreads: " << app->text("view").value_or("(no answer)");
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
