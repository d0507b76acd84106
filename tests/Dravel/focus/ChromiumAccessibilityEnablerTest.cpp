#include "Dravel/focus/ChromiumAccessibilityEnabler.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using ChromiumPrimingPolicy::Fallback;
using ChromiumPrimingPolicy::ProcessState;
using platform::AXError;

TEST(ChromiumPrimingPolicyTest, FallbacksFollowBrowserCodexAndSetting) {
    struct Case {
        bool browser, codex, disabled;
        std::vector<Fallback> expected;
    } cases[] = {
        {true, false, false, {Fallback::enhancedUserInterface}},
        {true, false, true, {}},
        {false, true, false, {Fallback::enhancedUserInterfaceConfirmedByReadBack}},
        {false, true, true, {Fallback::enhancedUserInterfaceConfirmedByReadBack}},
        {true, true, false, {Fallback::enhancedUserInterface, Fallback::enhancedUserInterfaceConfirmedByReadBack}},
        {false, false, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChromiumPrimingPolicy::fallbacks(c.browser, c.codex, c.disabled), c.expected)
            << c.browser << c.codex << c.disabled;
    }
}

class ChromiumAccessibilityEnablerTest : public ::testing::Test {
protected:
    ChromiumAccessibilityEnablerTest()
        : desktop(clock),
          logs(std::make_shared<platform::CapturingLogHandler>()),
          enabler(desktop.accessibility(), defaults, platform::Logger("com.dravel.focus", logs)) {
        desktop.useDefaultScreen();
    }

    sim::SimApplication& launch(std::string bundle, std::string name, sim::HostProfile profile) {
        return desktop.launch({std::move(bundle), std::move(name), profile});
    }
    void prime(sim::SimApplication& app) { enabler.primeIfNeeded(sim::SimDesktop::describe(app)); }
    std::size_t writesOf(std::string_view attribute) const { return desktop.callCount(attribute); }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : logs->records()) out.push_back(r.message);
        return out;
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    platform::InMemoryDefaults defaults;
    std::shared_ptr<platform::CapturingLogHandler> logs;
    ChromiumAccessibilityEnabler enabler;
};

TEST_F(ChromiumAccessibilityEnablerTest, NonChromiumApplicationOnlyMovesTheFront) {
    auto& notes = launch("com.apple.Notes", "Notes", sim::HostProfile::standard());
    desktop.resetCallCounts();
    prime(notes);
    EXPECT_EQ(desktop.callCount(), 0u);
    EXPECT_EQ(enabler.lastFrontmostPID(), notes.processIdentifier());
    EXPECT_FALSE(enabler.processState(notes.processIdentifier()));
}

TEST_F(ChromiumAccessibilityEnablerTest, BrowserIsPrimedOnceForGood) {
    auto& chrome = launch("com.google.Chrome", "Google Chrome", sim::HostProfile::chromium());
    auto& notes = launch("com.apple.Notes", "Notes", sim::HostProfile::standard());
    desktop.resetCallCounts();
    prime(chrome);
    EXPECT_TRUE(chrome.manualAccessibility);
    EXPECT_TRUE(chrome.treeExposed());
    EXPECT_EQ(enabler.processState(chrome.processIdentifier()), ProcessState::primed);
    EXPECT_EQ(messages(), std::vector<std::string>{"CHROME-PRIME enabled web accessibility for Google Chrome"});
    EXPECT_EQ(logs->records().front().level, platform::LogLevel::debug);

    prime(chrome);
    prime(notes);
    prime(chrome);
    EXPECT_EQ(writesOf("AXManualAccessibility"), 1u);
    EXPECT_EQ(desktop.callCount(), 1u);
}

TEST_F(ChromiumAccessibilityEnablerTest, ListedDesktopApplicationIsPrimedAgainOnEveryReturn) {
    auto& code = launch("com.microsoft.VSCode", "Code", sim::HostProfile::electron());
    auto& obsidian = launch("md.obsidian", "Obsidian", sim::HostProfile::electron());
    desktop.resetCallCounts();
    prime(code);
    prime(code);
    EXPECT_EQ(writesOf("AXManualAccessibility"), 1u);
    prime(obsidian);
    prime(code);
    prime(obsidian);
    prime(code);
    prime(code);
    EXPECT_EQ(writesOf("AXManualAccessibility"), 5u);
    EXPECT_EQ(enabler.processState(code.processIdentifier()), ProcessState::primed);
}

TEST_F(ChromiumAccessibilityEnablerTest, CodexCountsOnlyATrueReadBack) {
    sim::HostProfile refusing = sim::HostProfile::chromium();
    refusing.manualAccessibilitySupported = false;
    refusing.enhancedUserInterfaceWriteFails = true;  // write reports failure but the value sticks
    auto& codex = launch("com.openai.codex", "Codex", refusing);
    prime(codex);
    EXPECT_EQ(enabler.processState(codex.processIdentifier()), ProcessState::primed);
    EXPECT_TRUE(codex.enhancedUserInterface);
    EXPECT_TRUE(messages().empty());

    sim::HostProfile closed = refusing;
    closed.enhancedUserInterfaceSupported = false;
    auto& other = launch("com.openai.codex", "Codex", closed);
    desktop.resetCallCounts();
    prime(other);
    EXPECT_EQ(enabler.processState(other.processIdentifier()), ProcessState::unsupported);
    EXPECT_EQ(writesOf("AXEnhancedUserInterface"), 2u);  // write and read-back
    prime(codex);  // back to the front: a listed application is primed again
    EXPECT_EQ(enabler.processState(codex.processIdentifier()), ProcessState::primed);
    desktop.resetCallCounts();
    prime(other);  // unsupported is final
    EXPECT_EQ(desktop.callCount(), 0u);
    EXPECT_EQ(enabler.processState(other.processIdentifier()), ProcessState::unsupported);
}

TEST_F(ChromiumAccessibilityEnablerTest, BrowserFallbackFollowsTheSetting) {
    sim::HostProfile refusing = sim::HostProfile::chromium();
    refusing.manualAccessibilitySupported = false;
    auto& chrome = launch("com.google.Chrome", "Google Chrome", refusing);
    auto& brave = launch("com.brave.Browser", "Brave", refusing);

    defaults.setBool(ChromiumAccessibilityEnabler::enhancedAccessibilityDisabledKey, true);
    desktop.resetCallCounts();
    prime(chrome);
    EXPECT_EQ(enabler.processState(chrome.processIdentifier()), ProcessState::unsupported);
    EXPECT_EQ(writesOf("AXEnhancedUserInterface"), 0u);

    defaults.setBool(ChromiumAccessibilityEnabler::enhancedAccessibilityDisabledKey, false);
    prime(brave);
    EXPECT_EQ(enabler.processState(brave.processIdentifier()), ProcessState::primed);
    EXPECT_TRUE(brave.enhancedUserInterface);
    EXPECT_EQ(messages(), std::vector<std::string>{"CHROME-PRIME enabled enhanced accessibility for Brave"});

    // A failed write that still reads back true counts too.
    refusing.enhancedUserInterfaceWriteFails = true;
    auto& edge = launch("com.microsoft.edgemac", "Edge", refusing);
    prime(edge);
    EXPECT_EQ(enabler.processState(edge.processIdentifier()), ProcessState::primed);
}

TEST_F(ChromiumAccessibilityEnablerTest, OtherDesktopApplicationRefusingIsUnsupportedAtOnce) {
    sim::HostProfile refusing = sim::HostProfile::electron();
    refusing.manualAccessibilitySupported = false;
    refusing.enhancedUserInterfaceSupported = true;
    auto& obsidian = launch("md.obsidian", "Obsidian", refusing);
    auto& notes = launch("com.apple.Notes", "Notes", sim::HostProfile::standard());
    desktop.resetCallCounts();
    prime(obsidian);
    EXPECT_EQ(enabler.processState(obsidian.processIdentifier()), ProcessState::unsupported);
    EXPECT_EQ(writesOf("AXEnhancedUserInterface"), 0u);
    prime(notes);
    prime(obsidian);
    EXPECT_EQ(writesOf("AXManualAccessibility"), 1u);
}

TEST_F(ChromiumAccessibilityEnablerTest, OtherErrorsRecordNothing) {
    auto& chrome = launch("com.google.Chrome", "Google Chrome", sim::HostProfile::chromium());
    auto& code = launch("com.microsoft.VSCode", "Code", sim::HostProfile::electron());
    auto& notes = launch("com.apple.Notes", "Notes", sim::HostProfile::standard());

    desktop.injectFailure({chrome.processIdentifier(), std::nullopt, "AXManualAccessibility"}, AXError::cannotComplete, 1);
    prime(chrome);
    EXPECT_FALSE(enabler.processState(chrome.processIdentifier()));
    prime(chrome);  // no verdict yet: tried again at once
    EXPECT_EQ(enabler.processState(chrome.processIdentifier()), ProcessState::primed);

    prime(code);
    desktop.resetCallCounts();
    desktop.injectFailure({code.processIdentifier(), std::nullopt, "AXManualAccessibility"}, AXError::cannotComplete, 1);
    prime(notes);
    prime(code);  // back to the front: the attempt fails
    EXPECT_EQ(enabler.processState(code.processIdentifier()), ProcessState::primed);
    prime(code);  // still frontmost: left alone
    EXPECT_EQ(writesOf("AXManualAccessibility"), 1u);
    prime(notes);
    prime(code);
    EXPECT_EQ(writesOf("AXManualAccessibility"), 2u);
}

TEST_F(ChromiumAccessibilityEnablerTest, MissingNameIsLoggedAsQuestionMark) {
    auto& chrome = launch("com.google.Chrome", "Google Chrome", sim::HostProfile::chromium());
    platform::RunningApplication application = sim::SimDesktop::describe(chrome);
    application.localizedName.reset();
    enabler.primeIfNeeded(application);
    EXPECT_EQ(messages(), std::vector<std::string>{"CHROME-PRIME enabled web accessibility for ?"});
}

TEST_F(ChromiumAccessibilityEnablerTest, NonPositiveProcessChangesOnlyTheFront) {
    for (std::int32_t pid : {0, -3}) {
        desktop.resetCallCounts();
        enabler.primeIfNeeded({pid, "com.google.Chrome", "Google Chrome"});
        EXPECT_EQ(desktop.callCount(), 0u);
        EXPECT_EQ(enabler.lastFrontmostPID(), pid);
        EXPECT_FALSE(enabler.processState(pid));
    }
}

}  // namespace
}  // namespace dravel
