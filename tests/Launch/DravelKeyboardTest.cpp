// The user's keyboard never waits for the program, and what the program
// types for an accept key lands where and when the key was typed: the
// program stopped outright with a suggestion showing holds up no key and
// takes none late, and letters typed right after Tab come after the accepted
// word, however soon they follow and however slowly the program runs (the
// sanitizer build, and squeezed onto one busy processor).

#include "tests/Launch/DravelDesktopTest.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::kForcedSuggestion;
using testing::kTabKeysym;
using testing::TextFieldsApp;

// One processor made busy, with every thread of a process put on it: a
// thread of the test's own spins there until the end.
class BusyProcessor {
public:
    explicit BusyProcessor(int pid) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        int last = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) last = cpu;
        CPU_ZERO(&one_);
        CPU_SET(last, &one_);
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
            ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one_, &one_);
        spinner_ = std::thread([this] {
            ::pthread_setaffinity_np(::pthread_self(), sizeof one_, &one_);
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~BusyProcessor() {
        stop_ = true;
        spinner_.join();
    }

private:
    cpu_set_t one_;
    std::atomic<bool> stop_{false};
    std::thread spinner_;
};

class DravelKeyboardTest : public testing::DravelDesktopTest {
protected:
    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        writeSettings({{"dravelDebugForcedSuggestion", kForcedSuggestion}, {"dravelOnboardingCompletedVersion", 2}});
    }
};

// Stopped (SIGSTOP) with its ghost text showing, the program answers for no
// key: Tab and the letters after it reach the application at once, and so
// do the keys typed in another window meanwhile. Running again, it does not
// take the Tab it missed: the letters came first.
TEST_F(DravelKeyboardTest, AStoppedProgramHoldsUpNoKeyAndTakesNoneLate) {
    auto other = TextFieldsApp::launch(desktop().launcher(), 660, 30);
    ASSERT_TRUE(other);
    auto dravel = startDravel();
    focus(*app, "view");
    showSuggestion(*dravel, *app, "The weather is ");

    ::kill(dravel->pid(), SIGSTOP);
    // Every thread of it has stopped before the keys come.
    ASSERT_TRUE(waitUntil([&] { return dravel->isStopped(); }, 10s));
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
    std::optional<BusyProcessor> squeezed;
    if (GetParam()) squeezed.emplace(dravel->pid());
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
                         [](const auto& instance) { return instance.param ? "OnOneBusyProcessor" : "AsItRuns"; });

}  // namespace
}  // namespace dravel
