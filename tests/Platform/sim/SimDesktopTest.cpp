#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace dravel::sim {
namespace {

using platform::AXElement;
using platform::AXError;
using platform::AXNumber;
using namespace std::chrono_literals;

class SimDesktopTest : public ::testing::Test {
protected:
    SimDesktopTest() : desktop(clock) { desktop.useDefaultScreen(); }

    platform::ManualClock clock;
    SimDesktop desktop;
    platform::Accessibility& ax() { return desktop.accessibility(); }
    AXElement focused() {
        auto v = ax().copyAttributeValue(ax().createSystemWide(), "AXFocusedUIElement");
        return v ? *v->get<AXElement>() : AXElement();
    }
};

TEST_F(SimDesktopTest, WorkspaceReportsLaunchActivationTerminationAndWake) {
    std::vector<std::string> events;
    auto s1 = desktop.workspace().onDidLaunchApplication([&](auto& a) { events.push_back("launch " + *a.bundleIdentifier); });
    auto s2 = desktop.workspace().onDidActivateApplication([&](auto& a) { events.push_back("activate " + *a.localizedName); });
    auto s3 = desktop.workspace().onDidTerminateApplication([&](auto& a) { events.push_back("quit " + std::to_string(a.processIdentifier > 0)); });
    auto s4 = desktop.workspace().onDidWake([&] { events.push_back("wake"); });
    auto& notes = desktop.launch({"com.apple.Notes", "Notes", {}});
    desktop.activate(notes.processIdentifier());
    desktop.activate(notes.processIdentifier());  // already frontmost: no second notice
    ASSERT_TRUE(desktop.workspace().frontmostApplication());
    EXPECT_EQ(desktop.workspace().frontmostApplication()->bundleIdentifier, "com.apple.Notes");
    desktop.wake();
    desktop.terminate(notes.processIdentifier());
    EXPECT_FALSE(desktop.workspace().frontmostApplication());
    EXPECT_FALSE(desktop.workspace().runningApplication(notes.processIdentifier()));
    EXPECT_EQ(events, (std::vector<std::string>{"launch com.apple.Notes", "activate Notes", "wake", "quit 1"}));
}

// Running applications carry their activation policy and icon; installed
// and running applications are found by identifier with their icon, and
// anything else shows the generic application icon.
TEST_F(SimDesktopTest, WorkspaceKnowsPoliciesLocationsAndIconsOfApplications) {
    auto& notes = desktop.launch({"com.apple.Notes", "Notes", {}});
    desktop.launch({.bundleIdentifier = "com.example.Agent", .name = "Agent",
                    .activationPolicy = platform::ApplicationActivationPolicy::accessory});
    desktop.install("com.apple.Mail", "Mail");
    auto& ws = desktop.workspace();
    const auto running = ws.runningApplications();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].activationPolicy, platform::ApplicationActivationPolicy::regular);
    EXPECT_EQ(running[1].activationPolicy, platform::ApplicationActivationPolicy::accessory);
    ASSERT_TRUE(running[0].icon);
    EXPECT_EQ(running[0].icon, notes.icon());
    EXPECT_NE(*running[0].icon, *running[1].icon) << "each application has its own icon";
    EXPECT_EQ(running[0].icon->width / running[0].icon->scale, 32);

    EXPECT_EQ(ws.urlForApplication("com.apple.Notes"), std::filesystem::path("/Applications/Notes.app"));
    EXPECT_EQ(ws.urlForApplication("com.apple.Mail"), std::filesystem::path("/Applications/Mail.app"));
    EXPECT_FALSE(ws.urlForApplication("com.example.Gone"));
    EXPECT_EQ(ws.iconForFile("/Applications/Notes.app"), notes.icon());
    EXPECT_EQ(ws.iconForFile("/Applications/Mail.app"), desktop.installedApplications()[0].icon);
    ASSERT_TRUE(ws.genericApplicationIcon());
    EXPECT_EQ(ws.iconForFile("/Applications/Gone.app"), ws.genericApplicationIcon());
}

TEST_F(SimDesktopTest, ScreensReportQuartzBoundsFlippedAboutThePrimaryDisplay) {
    desktop.setScreens({{platform::Rect(0, 0, 1440, 900), 2, 1}, {platform::Rect(1440, 200, 1920, 1080), 1, 2}});
    EXPECT_EQ(desktop.screenList().displayBounds(1), platform::Rect(0, 0, 1440, 900));
    EXPECT_EQ(desktop.screenList().displayBounds(2), platform::Rect(1440, -380, 1920, 1080));
    EXPECT_TRUE(desktop.screenList().displayBounds(9).isNull());
    int changes = 0;
    auto sub = desktop.screenList().onScreenParametersChanged([&] { ++changes; });
    desktop.useDefaultScreen();
    EXPECT_EQ(changes, 1);
}

TEST_F(SimDesktopTest, TextFieldAnswersValueSelectionBoundsAndLines) {
    auto& app = desktop.launch({"com.apple.TextEdit", "TextEdit", {}});
    desktop.activate(app.processIdentifier());
    auto& window = app.addWindow("Untitled", platform::Rect(100, 100, 400, 300));
    auto& field = window.addText("AXTextArea", platform::Rect(110, 130, 200, 100), "hello\nworld", TextRange{8, 0});
    desktop.focus(field);
    const AXElement e = focused();
    ASSERT_TRUE(e.isValid());
    EXPECT_EQ(*ax().copyAttributeValue(e, "AXValue")->get<std::string>(), "hello\nworld");
    EXPECT_EQ(*ax().copyAttributeValue(e, "AXSelectedTextRange")->get<TextRange>(), (TextRange{8, 0}));
    auto line = ax().copyParameterizedAttributeValue(e, "AXLineForIndex", platform::AXAttributeValue::number(8));
    EXPECT_EQ(line->get<AXNumber>()->value, 1);
    auto range = ax().copyParameterizedAttributeValue(e, "AXRangeForLine", platform::AXAttributeValue::number(0));
    EXPECT_EQ(*range->get<TextRange>(), (TextRange{0, 6}));
    // Fixed advance 0.6 × 13 = 7.8 per unit, lines ceil(16.25) = 17 high, inset (4, 3).
    auto caret = ax().copyParameterizedAttributeValue(e, "AXBoundsForRange", platform::AXAttributeValue(TextRange{8, 0}));
    const auto r = *caret->get<platform::Rect>();
    EXPECT_DOUBLE_EQ(r.origin.x, 110 + 4 + 2 * 7.8);
    EXPECT_DOUBLE_EQ(r.origin.y, 130 + 3 + 17);
    EXPECT_EQ(ax().copyParameterizedAttributeValue(e, "AXStringForRange", platform::AXAttributeValue(TextRange{6, 9})).error(),
              AXError::illegalArgument);
    // Writes with read-back.
    EXPECT_EQ(ax().setAttributeValue(e, "AXValue", platform::AXAttributeValue("changed")), AXError::success);
    EXPECT_EQ(field.valueUTF8(), "changed");
    EXPECT_EQ(ax().isAttributeSettable(e, "AXSelectedTextRange").value(), true);
}

TEST_F(SimDesktopTest, ChromiumTreeIsHiddenUntilManualAccessibilityIsSwitchedOn) {
    auto& chrome = desktop.launch({"com.google.Chrome", "Google Chrome", HostProfile::chromium()});
    desktop.activate(chrome.processIdentifier());
    auto& window = chrome.addWindow("Inbox", platform::Rect(0, 25, 1200, 800));
    auto& area = window.addChild("AXWebArea", platform::Rect(0, 80, 1200, 740));
    auto& field = area.addText("AXTextArea", platform::Rect(20, 100, 600, 200), "draft", TextRange{5, 0});
    desktop.focus(field);
    const AXElement hidden = focused();
    EXPECT_EQ(*ax().copyAttributeValue(hidden, "AXRole")->get<std::string>(), "AXWindow");
    EXPECT_TRUE(ax().copyAttributeValue(hidden, "AXChildren")->get<platform::AXArray>()->items.empty());

    const AXElement app = ax().createApplication(chrome.processIdentifier());
    EXPECT_EQ(ax().setAttributeValue(app, "AXManualAccessibility", platform::AXAttributeValue::boolean(true)), AXError::success);
    EXPECT_EQ(ax().copyAttributeValue(app, "AXManualAccessibility")->get<AXNumber>()->value, 1);
    EXPECT_EQ(*ax().copyAttributeValue(focused(), "AXValue")->get<std::string>(), "draft");

    auto& electron = desktop.launch({"com.example.electron", "Editor", HostProfile::electron()});
    const AXElement electronApp = ax().createApplication(electron.processIdentifier());
    EXPECT_EQ(ax().setAttributeValue(electronApp, "AXEnhancedUserInterface", platform::AXAttributeValue::boolean(true)),
              AXError::attributeUnsupported);
}

TEST_F(SimDesktopTest, LatencyBeyondTheMessagingTimeoutTimesOutInVirtualTime) {
    auto& app = desktop.launch({"com.example.slow", "Slow", HostProfile::slow(30ms)});
    desktop.activate(app.processIdentifier());
    auto& window = app.addWindow("W", platform::Rect(0, 0, 100, 100));
    const AXElement w = ax().createApplication(app.processIdentifier());
    const auto start = clock.now();
    EXPECT_TRUE(ax().copyAttributeValue(w, "AXTitle"));
    EXPECT_EQ(clock.now() - start, 30ms);
    desktop.injectLatency({.attribute = "AXTitle"}, 40ms);
    ax().setMessagingTimeout(w, 0.05f);
    EXPECT_EQ(ax().copyAttributeValue(w, "AXTitle").error(), AXError::timedOut);
    EXPECT_EQ(clock.now() - start, 30ms + 50ms);
    (void)window;
}

TEST_F(SimDesktopTest, InjectedFailuresAndCallCounts) {
    auto& app = desktop.launch({"com.example.app", "App", {}});
    auto& window = app.addWindow("W", platform::Rect(0, 0, 100, 100));
    const AXElement w = SimAccessibility(desktop).reference(window);
    desktop.injectFailure({.attribute = "AXTitle"}, AXError::cannotComplete, 1);
    EXPECT_EQ(ax().copyAttributeValue(w, "AXTitle").error(), AXError::cannotComplete);
    EXPECT_EQ(*ax().copyAttributeValue(w, "AXTitle")->get<std::string>(), "W");
    EXPECT_EQ(desktop.callCount("AXTitle"), 2u);
    desktop.setTrusted(false);
    EXPECT_EQ(ax().copyAttributeValue(w, "AXTitle").error(), AXError::apiDisabled);
    EXPECT_FALSE(ax().isProcessTrusted());
    desktop.setTrusted(true);
    app.root().removeChild(window);
    EXPECT_EQ(ax().copyAttributeValue(w, "AXTitle").error(), AXError::invalidUIElement);
}

TEST_F(SimDesktopTest, ElementsKeepIdentityAcrossReadsAndHitTestFindsTheDeepestElement) {
    auto& app = desktop.launch({"com.example.app", "App", {}});
    desktop.activate(app.processIdentifier());
    auto& window = app.addWindow("W", platform::Rect(0, 0, 500, 500));
    auto& group = window.addChild("AXGroup", platform::Rect(10, 10, 200, 200));
    auto& button = group.addChild("AXButton", platform::Rect(20, 20, 50, 20));
    desktop.focus(button);
    const AXElement a = focused();
    const AXElement b = focused();
    EXPECT_EQ(a, b);
    EXPECT_NE(a.handle(), b.handle());
    EXPECT_EQ(a.hash(), b.hash());
    auto hit = ax().copyElementAtPosition(ax().createSystemWide(), 25, 25);
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, a);
    EXPECT_EQ(ax().copyElementAtPosition(ax().createSystemWide(), 900, 900).error(), AXError::noValue);
}

TEST_F(SimDesktopTest, JsonTreesLoadAndBadSpecsAreRefusedWithAReason) {
    auto& app = desktop.launch({"com.example.app", "App", {}});
    desktop.activate(app.processIdentifier());
    auto& window = app.addWindow("W", platform::Rect(0, 0, 500, 500));
    auto loaded = desktop.load(window, nlohmann::json::parse(R"({
        "role": "AXTextField", "frame": [10, 10, 200, 22], "value": "caf\u00e9", "selection": [4, 0],
        "placeholder": "Search", "domIdentifier": "q", "domClassList": ["a", "b"], "url": "https://example.com/",
        "font": {"name": "Menlo-Regular", "family": "Menlo", "size": 12, "color": "FF8000"},
        "caretBounds": "nonFinite", "textMarkers": true, "focused": true})"));
    ASSERT_TRUE(loaded) << loaded.error();
    const AXElement e = focused();
    EXPECT_EQ(*ax().copyAttributeValue(e, "AXDOMIdentifier")->get<std::string>(), "q");
    EXPECT_EQ(ax().copyAttributeValue(e, "AXURL")->get<platform::AXURL>()->absoluteString, "https://example.com/");
    auto bounds = ax().copyParameterizedAttributeValue(e, "AXBoundsForRange", platform::AXAttributeValue(TextRange{4, 0}));
    EXPECT_TRUE(std::isnan(bounds->get<platform::Rect>()->origin.x));

    const struct {
        const char* definition;
        const char* error;
    } bad[] = {
        {R"({"frame": [0, 0, 1, 1]})", "every element needs a role"},
        {R"({"role": "AXTextField", "frame": [0, 0, 1]})", "frame must be [x, y, width, height]"},
        {R"({"role": "AXTextField", "value": "ab", "selection": [1, 5]})", "selection lies outside the value"},
        {R"({"role": "AXTextField", "value": "ab", "caretBounds": "odd"})",
         "caretBounds must be normal, missing, zeroSize, stale or nonFinite"},
        {R"({"role": "AXGroup", "children": [{"value": "x"}]})", "every element needs a role"},
    };
    const auto before = window.children().size();
    for (const auto& c : bad) {
        auto r = desktop.load(window, nlohmann::json::parse(c.definition));
        ASSERT_FALSE(r) << c.definition;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(window.children().size(), before);
}

TEST(FixedAdvanceTextLayoutTest, WrapsAtWidthAndBreaksAtLineBreaks) {
    FixedAdvanceTextLayout layout;
    const struct {
        std::u16string text;
        double width;
        std::vector<std::pair<long, long>> lines;
    } cases[] = {
        {u"", 0, {{0, 0}}},
        {u"ab\ncd", 0, {{0, 3}, {3, 2}}},
        {u"ab\n", 0, {{0, 3}, {3, 0}}},
        {u"a\r\nb", 0, {{0, 3}, {3, 1}}},
        {u"abcdef", 10 * 0.6 * 2, {{0, 2}, {2, 2}, {4, 2}}},
    };
    for (const auto& c : cases) {
        SimFont font;
        font.pointSize = 10;
        auto lines = layout.lines(c.text, c.width, font);
        std::vector<std::pair<long, long>> got;
        for (auto& l : lines) got.emplace_back(l.start, l.length);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(FontTextLayoutTest, AnEditedTextIsLaidOutAsAFreshLayoutWouldLayItOut) {
    std::u16string text;
    for (int i = 0; i < 30; ++i) text += u"The quick brown fox jumps over the lazy dog. ";
    text += u"\nA second paragraph\nand a third one that is long enough to wrap more than once in the field";
    struct Case {
        const char* name;
        long at;
        long erase;
        std::u16string insert;
    };
    const Case cases[] = {
        {"a letter at the end", static_cast<long>(text.size()), 0, u"s"},
        {"a backspace at the end", static_cast<long>(text.size()) - 1, 1, u""},
        {"a word early on pushes every later line", 20, 0, u"extraordinarily "},
        {"a line break in the middle", 700, 0, u"\n"},
    };
    SimFont font;
    font.pointSize = 13;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FontTextLayout edited;
        (void)edited.lines(text, 300, font);
        std::u16string changed = text;
        changed.replace(static_cast<std::size_t>(c.at), static_cast<std::size_t>(c.erase), c.insert);
        const auto incremental = edited.lines(changed, 300, font);
        const auto fresh = FontTextLayout().lines(changed, 300, font);
        ASSERT_EQ(incremental.size(), fresh.size());
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(incremental[i].start, fresh[i].start) << i;
            EXPECT_EQ(incremental[i].length, fresh[i].length) << i;
            EXPECT_NEAR(edited.advance(changed, fresh[i].start, fresh[i].start + fresh[i].length, font),
                        FontTextLayout().advance(changed, fresh[i].start, fresh[i].start + fresh[i].length, font), 0.01)
                << i;
        }
    }
}

}  // namespace
}  // namespace dravel::sim
