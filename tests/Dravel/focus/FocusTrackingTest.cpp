#include "Dravel/focus/FocusCapabilityCandidate.h"
#include "Dravel/focus/FocusCapabilityFlickerGate.h"
#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/FocusTracker.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/focus/FocusedInputContext.h"
#include "Dravel/focus/FocusedInputPollingSignature.h"
#include "Platform/foundation/Text.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace std::chrono_literals;
namespace text = platform::text;

FocusSnapshot withContext(FocusCapability capability, std::string element) {
    FocusedInputSnapshot c;
    c.elementIdentifier = std::move(element);
    return {"App", "com.example.app", std::move(capability), c};
}

TEST(FocusCapabilityFlickerGateTest, AbsorbsOneBlockedReadPerArming) {
    const auto sA = withContext(FocusCapability::supported(), "A");
    const auto bA = withContext(FocusCapability::blocked("Text is currently selected."), "A");
    const auto bB = withContext(FocusCapability::blocked("Text is currently selected."), "B");
    const FocusSnapshot unsupported{"App", std::nullopt, FocusCapability::unsupported("x"), std::nullopt};
    const FocusSnapshot noField{"App", std::nullopt, FocusCapability::blocked("y"), std::nullopt};
    struct Case {
        std::vector<const FocusSnapshot*> sequence;
        std::vector<std::optional<long>> results;
    } cases[] = {
        {{&sA, &bA, &sA}, {std::nullopt, 1, std::nullopt}},
        {{&sA, &bA, &bA}, {std::nullopt, 1, std::nullopt}},
        {{&sA, &bB, &bA}, {std::nullopt, std::nullopt, std::nullopt}},
        {{&sA, &unsupported, &bA}, {std::nullopt, std::nullopt, std::nullopt}},
        {{&bA}, {std::nullopt}},
        {{&sA, &noField}, {std::nullopt, std::nullopt}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        FocusCapabilityFlickerGate gate;
        for (std::size_t k = 0; k < cases[i].sequence.size(); ++k)
            EXPECT_EQ(gate.absorbFlicker(*cases[i].sequence[k]), cases[i].results[k]) << "case " << i << " step " << k;
    }
}

TEST(FocusCapabilityCandidateTest, ScoresByMissingCapabilitiesThenHint) {
    using R = FocusCapabilityRequirement;
    EXPECT_EQ((FocusCapabilityCandidate{11, true, false, true, true, true}.evaluate()),
              (FocusCapabilityCandidateEvaluation{{}, 411}));
    EXPECT_EQ((FocusCapabilityCandidate{1, true, true, true, true, true}.evaluate()),
              (FocusCapabilityCandidateEvaluation{{R::editableTarget}, 301}));
    EXPECT_EQ((FocusCapabilityCandidate{10, true, false, false, false, false}.evaluate()),
              (FocusCapabilityCandidateEvaluation{{R::textValue, R::selectionRange, R::caretBounds}, 110}));
}

FocusedInputSnapshot fieldAt(Rect frame) {
    FocusedInputSnapshot s;
    s.bundleIdentifier = "com.example.editor";
    s.processIdentifier = 7;
    s.role = "AXTextArea";
    s.elementIdentifier = "com.example.editor-7-1";
    s.inputFrameRect = frame;
    return s;
}

TEST(FocusedInputPollingSignatureTest, ToleratesGrowingFieldsAndUnreadableLabels) {
    const FocusedInputPollingSignature base(fieldAt(Rect(100, 200, 500, 40)));
    EXPECT_EQ(base, FocusedInputPollingSignature(fieldAt(Rect(100.4, 199.6, 500.3, 40.2))));
    EXPECT_TRUE(base.isSameField(FocusedInputPollingSignature(fieldAt(Rect(100, 180, 500, 60)))));  // bottom kept
    EXPECT_TRUE(base.isSameField(FocusedInputPollingSignature(fieldAt(Rect(100, 200, 500, 60)))));  // top kept
    const FocusedInputPollingSignature moved(fieldAt(Rect(99, 200, 500, 40)));
    EXPECT_FALSE(base.isSameField(moved));
    EXPECT_EQ(base.changedFields(moved), std::vector<std::string>{"frame"});

    auto titled = fieldAt(Rect(100, 200, 500, 40));
    titled.windowTitle = "A";
    const FocusedInputPollingSignature withTitle(titled);
    EXPECT_TRUE(withTitle.isSameField(base));
    EXPECT_TRUE(withTitle.changedFields(base).empty());

    // A window retitled around the same element is the same field; another
    // element under another title is not, and the title is named.
    auto retitled = titled;
    retitled.windowTitle = "B";
    EXPECT_TRUE(withTitle.isSameField(FocusedInputPollingSignature(retitled)));
    EXPECT_TRUE(withTitle.changedFields(FocusedInputPollingSignature(retitled)).empty());
    auto elsewhere = retitled;
    elsewhere.elementIdentifier = "com.example.editor-7-2";
    EXPECT_FALSE(withTitle.isSameField(FocusedInputPollingSignature(elsewhere)));
    EXPECT_EQ(withTitle.changedFields(FocusedInputPollingSignature(elsewhere)), std::vector<std::string>{"title"});

    auto frameless = fieldAt(Rect(0, 0, 0, 0));
    frameless.inputFrameRect.reset();
    EXPECT_FALSE(FocusedInputPollingSignature(frameless).isSameField(base));

    auto blank = fieldAt(Rect(1, 1, 1, 1));
    blank.fieldPlaceholder = " \n ";
    EXPECT_FALSE(FocusedInputPollingSignature(blank).fieldPlaceholder);
    blank.fieldPlaceholder = " Search ";
    EXPECT_EQ(FocusedInputPollingSignature(blank).fieldPlaceholder, " Search ");

    auto browser = fieldAt(Rect(1, 1, 1, 1));
    browser.bundleIdentifier = "com.google.chrome";
    browser.windowTitle = "Page";
    EXPECT_FALSE(FocusedInputPollingSignature(browser).windowTitle);
}

TEST(FocusedInputContextTest, CarriesGenerationAndKeysTheFieldNotTheText) {
    auto s = fieldAt(Rect(1, 2, 3, 4));
    s.precedingText = "Hello";
    s.selection = {5, 0};
    s.trailingTextUnavailable = true;
    const FocusedInputContext a(s, 4), b(s, 5);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.textState(), b.textState());
    EXPECT_EQ(a.focusedInputIdentityKey(), b.focusedInputIdentityKey());
    s.trailingTextUnavailable = false;
    EXPECT_EQ(FocusedInputContext(s, 4), a);

    auto typed = s;
    typed.precedingText = "Hello!";
    typed.selection = {6, 0};
    EXPECT_NE(FocusedInputContext(typed, 4).textState(), a.textState());
    EXPECT_EQ(FocusedInputContext(typed, 4).focusedInputIdentityKey(), a.focusedInputIdentityKey());

    auto retitled = s;
    retitled.windowTitle = "Other";
    EXPECT_NE(FocusedInputContext(retitled, 4).focusedInputIdentityKey(), a.focusedInputIdentityKey());

    for (auto [trailing, expected] : std::initializer_list<std::pair<const char*, bool>>{
             {"", false}, {" \t\n\r ", false}, {"  \n x", true}, {"\u2028a", true}}) {
        auto t = s;
        t.trailingText = trailing;
        EXPECT_EQ(FocusedInputContext(t, 0).hasTrailingContent(), expected) << trailing;
    }
}

TEST(TextWindowTest, KeepsAtMost4096UnitsEachSide) {
    const std::string field(10'000, 'a');
    const auto w = textWindow(field, 6000, 0);
    EXPECT_EQ(w.location, 4096);
    EXPECT_EQ(w.length, 0);
    EXPECT_EQ(static_cast<long>(w.text.size()), 4096 + 4000);
    EXPECT_EQ(textWindow("", 0, 0), (TextWindow{"", 0, 0}));
    // A composed character at the window's edge is kept whole.
    std::string emoji = "\U0001F600" + std::string(4095, 'b');
    const auto e = textWindow(emoji, 4097, 0);
    EXPECT_EQ(e.location, 4097);
    EXPECT_TRUE(e.text.starts_with("\U0001F600"));
}

// A scripted desktop with a tracker, a resolver and the model.
class FocusScenarioTest : public ::testing::Test {
protected:
    FocusScenarioTest() : desktop(clock), loop(clock), coordinates(desktop.screenList()) {
        desktop.setScreens({{Rect(0, 0, 1440, 900), 1, 1}});
        desktop.setTrusted(true);
    }

    void launch(const std::string& bundle, const std::string& name, sim::HostProfile profile = {}) {
        app = &desktop.launch({bundle, name, profile});
        desktop.activate(app->processIdentifier());
        window = &app->addWindow("Doc", Rect(0, 0, 1000, 800));
    }
    sim::SimElement& load(sim::SimElement& parent, const std::string& json) {
        auto r = desktop.load(parent, nlohmann::json::parse(json));
        EXPECT_TRUE(r) << r.error();
        return **r;
    }
    FocusTracker& makeTracker() {
        FocusTracker::Configuration config;
        config.permissionProvider = [this] { return permission; };
        config.ignoredBundleIdentifier = "com.dravel.app";
        config.isCaptureSuppressedForBundle = [this](const std::optional<std::string>& b) {
            return b && *b == suppressed;
        };
        config.mouseLocation = [this] { return mouse; };
        config.deliverEarlierInput = [this] { return handOver && handOver(); };
        resolver = std::make_unique<FocusSnapshotResolver>(desktop.accessibility(), coordinates, fonts, clock);
        model = std::make_unique<FocusTrackingModel>(
            std::make_unique<FocusTracker>(config, *resolver, desktop.accessibility(), desktop.workspace(),
                                           coordinates, loop, clock),
            clock);
        return model->tracker();
    }
    const FocusSnapshot& capture() {
        if (!model) makeTracker();
        model->refreshNow();
        return model->snapshot();
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    platform::RunLoop loop;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    std::unique_ptr<FocusSnapshotResolver> resolver;
    std::unique_ptr<FocusTrackingModel> model;
    sim::SimApplication* app = nullptr;
    sim::SimElement* window = nullptr;
    bool permission = true;
    std::string suppressed = "none";
    std::optional<platform::Point> mouse;
    // Hands the tracker the key events that came in; true when an accept
    // key was among them.
    std::function<bool()> handOver;
};

TEST_F(FocusScenarioTest, ExactPrimaryCaretWithTextAroundIt) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextArea", "frame": [100, 100, 600, 200],
        "value": "Hello world", "selection": [5, 0], "focused": true, "placeholder": "Write"})");
    desktop.focus(field);
    const auto& s = capture();
    ASSERT_EQ(s.capability, FocusCapability::supported()) << s.capability.reason;
    ASSERT_TRUE(s.context);
    EXPECT_EQ(s.context->precedingText, "Hello");
    EXPECT_EQ(s.context->trailingText, " world");
    EXPECT_EQ(s.context->selection, (TextRange{5, 0}));
    EXPECT_TRUE(s.context->caretSource.starts_with("exact primary")) << s.context->caretSource;
    EXPECT_EQ(s.context->caretQuality, CaretGeometryQuality::exact);
    EXPECT_EQ(s.context->fieldPlaceholder, "Write");
    EXPECT_EQ(s.context->windowTitle, "Doc");
    EXPECT_EQ(s.context->focusChangeSequence, 1u);

    field.type("!");
    const auto& typed = capture();
    ASSERT_TRUE(typed.context);
    EXPECT_EQ(typed.context->precedingText, "Hello!");
    EXPECT_EQ(typed.context->focusChangeSequence, 1u);  // same session
}

// An editor that titles its window after the document retitles it on every
// key: the field stays the same while the element does, in one session
// whose snapshots keep the title it began with; another field under the new
// title is a new session.
TEST_F(FocusScenarioTest, ARetitledWindowKeepsTheFocusSession) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextArea", "frame": [100, 100, 600, 200],
        "value": "Dear", "selection": [4, 0]})");
    desktop.focus(field);
    auto& tracker = makeTracker();
    ASSERT_TRUE(capture().context);
    EXPECT_EQ(tracker.focusChangeSequence(), 1u);
    for (const char* title : {"Dear - Notes", "Dear A - Notes", "Dear Ann - Notes"}) {
        window->attributes["AXTitle"] = AXAttributeValue(std::string(title));
        field.type("x");
        const auto& s = capture();
        ASSERT_TRUE(s.context) << title;
        EXPECT_EQ(tracker.focusChangeSequence(), 1u) << title;
        EXPECT_EQ(s.context->windowTitle, "Doc") << title;
    }
    auto& other = load(*window, R"({"role": "AXTextArea", "frame": [100, 400, 600, 200],
        "value": "", "selection": [0, 0]})");
    desktop.focus(other);
    const auto& s = capture();
    ASSERT_TRUE(s.context);
    EXPECT_EQ(tracker.focusChangeSequence(), 2u);
    EXPECT_EQ(s.context->windowTitle, "Dear Ann - Notes");
}

// A host busy with something else (a browser opening a page) leaves the
// requests of a reading unanswered for a moment: the field it showed a
// moment ago stays as it was, neither gone nor without its text, and the
// next reading it answers counts. Another field of the busy host is not the
// one before.
TEST_F(FocusScenarioTest, AnUnansweredReadingKeepsTheFieldAsItWas) {
    launch("org.mozilla.firefox", "Firefox");
    auto& field = load(*window, R"({"role": "AXTextArea", "frame": [100, 100, 600, 200],
        "value": "The weather ", "selection": [12, 0]})");
    desktop.focus(field);
    auto& tracker = makeTracker();
    const FocusSnapshot before = capture();
    ASSERT_EQ(before.capability, FocusCapability::supported()) << before.capability.reason;
    auto busy = [&] {
        for (const char* attribute : {"AXRole", "AXValue", "AXSelectedTextRange"})
            desktop.injectFailure({app->processIdentifier(), std::nullopt, attribute}, platform::AXError::cannotComplete);
    };
    busy();
    field.type("i");
    EXPECT_EQ(capture(), before);
    EXPECT_EQ(tracker.focusChangeSequence(), 1u);

    desktop.clearInjections();
    const FocusSnapshot answered = capture();
    ASSERT_TRUE(answered.context);
    EXPECT_EQ(answered.context->precedingText, "The weather i");
    EXPECT_EQ(tracker.focusChangeSequence(), 1u);

    auto& other = load(*window, R"({"role": "AXTextArea", "frame": [100, 400, 600, 200],
        "value": "", "selection": [0, 0]})");
    desktop.focus(other);
    busy();
    EXPECT_FALSE(capture().context);
}

TEST_F(FocusScenarioTest, PrimaryFallbackWhenBoundsAreMissing) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [100, 100, 300, 24],
        "value": "abc", "selection": [3, 0], "caretBounds": "missing"})");
    desktop.focus(field);
    const auto& s = capture();
    ASSERT_TRUE(s.context) << s.capability.reason;
    EXPECT_NE(s.context->caretQuality, CaretGeometryQuality::exact);
    EXPECT_NE(s.context->caretSource.find("primary-fallback"), std::string::npos) << s.context->caretSource;
}

TEST_F(FocusScenarioTest, SecureFieldNeverCarriesItsText) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "subrole": "AXSecureTextField",
        "frame": [100, 100, 300, 24], "value": "hunter2", "selection": [7, 0]})");
    desktop.focus(field);
    const auto& s = capture();
    EXPECT_EQ(s.capability, FocusCapability::blocked("Secure text input is active."));
    ASSERT_TRUE(s.context);
    EXPECT_TRUE(s.context->isSecure);
    EXPECT_EQ(s.context->precedingText, "");
    EXPECT_EQ(s.context->trailingText, "");
    EXPECT_FALSE(s.context->windowTitle);
    EXPECT_FALSE(s.context->resolvedFieldStyle);
}

TEST_F(FocusScenarioTest, SecretLabelArrivingLateStillSecuresTheField) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [100, 100, 300, 24],
        "value": "abc", "selection": [3, 0]})");
    desktop.focus(field);
    EXPECT_EQ(capture().capability, FocusCapability::supported());
    field.attributes["AXTitle"] = AXAttributeValue(std::string("Password"));
    const auto& s = capture();
    EXPECT_EQ(s.capability, FocusCapability::blocked("Secure text input is active.")) << s.capability.reason;
    ASSERT_TRUE(s.context);
    EXPECT_EQ(s.context->precedingText, "");
}

TEST_F(FocusScenarioTest, VerdictTable) {
    struct Case {
        const char* bundle;
        const char* json;
        FocusCapability expected;
    } cases[] = {
        {"com.example.editor",
         R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "abc", "selection": [0, 2]})",
         FocusCapability::blocked("Text is currently selected.")},
        {"com.example.editor",
         R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "", "selection": [0, 0], "title": "Email"})",
         FocusCapability::blocked("Sign-in and verification fields are left alone.")},
        {"com.example.editor",
         R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "me@example.com", "selection": [14, 0]})",
         FocusCapability::blocked("Sign-in and verification fields are left alone.")},
        {"com.example.editor",
         R"({"role": "AXTextField", "subrole": "AXSearchField", "frame": [10,10,300,24], "value": "q", "selection": [1, 0]})",
         FocusCapability::blocked("Search fields are left to the app.")},
        {"com.example.editor",
         R"({"role": "AXTextArea", "frame": [10,10,300,24], "value": "", "selection": [0, 0], "title": "Email"})",
         FocusCapability::supported()},
        {"com.example.editor", R"({"role": "AXButton", "frame": [10,10,300,24], "title": "OK"})",
         FocusCapability::unsupported("Missing text value.")},
    };
    for (const auto& c : cases) {
        desktop.terminate(app ? app->processIdentifier() : 0);
        launch(c.bundle, "App");
        auto& field = load(*window, c.json);
        desktop.focus(field);
        model.reset();
        EXPECT_EQ(capture().capability, c.expected) << c.json << " -> " << model->snapshot().capability.reason;
    }
}

TEST_F(FocusScenarioTest, SearchFieldInsideAWebAreaIsLeftToThePage) {
    launch("com.google.Chrome", "Chrome");
    auto& web = load(*window, R"({"role": "AXWebArea", "frame": [0, 0, 1000, 800], "url": "https://example.com",
        "children": [{"role": "AXTextField", "subrole": "AXSearchField", "frame": [10,10,300,24],
                      "value": "q", "selection": [1, 0]}]})");
    desktop.focus(*web.children().front());
    EXPECT_EQ(capture().capability, FocusCapability::blocked("Search fields are left to the app."));
}

TEST_F(FocusScenarioTest, ChromiumAddressBarCompletionIsTrimmed) {
    launch("com.google.Chrome", "Chrome");
    auto& bar = load(*window, R"({"role": "AXTextField", "frame": [10,10,600,24],
        "value": "exam", "selection": [4, 0]})");
    desktop.focus(bar);
    bar.setValue("example.com");
    bar.setSelection({4, 7});
    const auto& s = capture();
    ASSERT_EQ(s.capability, FocusCapability::supported()) << s.capability.reason;
    EXPECT_EQ(s.context->precedingText, "exam");
    EXPECT_EQ(s.context->trailingText, "");
    EXPECT_EQ(s.context->hostMarkedTextRange, (TextRange{4, 7}));
}

TEST_F(FocusScenarioTest, ChromiumDescendantFallbackFindsTheEditor) {
    launch("com.google.Chrome", "Chrome");
    auto& group = load(*window, R"({"role": "AXGroup", "frame": [0,0,1000,800], "children": [
        {"role": "AXGroup", "children": [{"role": "AXGroup", "children": [{"role": "AXGroup", "children": [
            {"role": "AXTextArea", "frame": [10,10,600,200], "value": "deep text", "selection": [4, 0]}]}]}]}]})");
    desktop.focus(group);
    const auto& s = capture();
    ASSERT_EQ(s.capability, FocusCapability::supported()) << s.capability.reason;
    EXPECT_EQ(s.context->precedingText, "deep");
    EXPECT_EQ(s.context->role, "AXTextArea");
}

TEST_F(FocusScenarioTest, TrackerRefusals) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    auto& tracker = makeTracker();
    EXPECT_EQ(capture().capability, FocusCapability::supported());
    EXPECT_EQ(tracker.focusChangeSequence(), 1u);

    suppressed = "com.example.editor";
    EXPECT_EQ(capture().capability, FocusCapability::blocked("Dravel is disabled for this app."));
    EXPECT_EQ(tracker.focusChangeSequence(), 2u);  // leaving the field
    suppressed = "none";

    permission = false;
    EXPECT_EQ(capture(), (FocusSnapshot{"Accessibility permission missing", std::nullopt,
                                        FocusCapability::blocked("Accessibility permission is required."),
                                        std::nullopt}));
    permission = true;

    // The program's own window: recognised by bundle identifier; only the
    // live-preview field may be captured.
    desktop.terminate(app->processIdentifier());
    launch("com.dravel.app", "Dravel");
    auto& own = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(own);
    EXPECT_EQ(capture().capability, FocusCapability::blocked("Dravel is focused."));
    auto& preview = load(*window, R"({"role": "AXTextField", "frame": [10,50,300,24], "value": "b",
        "selection": [1, 0], "identifier": "com.dravel.settings.context.live-preview"})");
    desktop.focus(preview);
    EXPECT_EQ(capture().capability, FocusCapability::supported());
}

TEST_F(FocusScenarioTest, AbsentBundleIdentifiersNeverMatch) {
    launch("", "Nameless");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    FocusTracker::Configuration config;
    config.permissionProvider = [] { return true; };
    config.ignoredBundleIdentifier = std::nullopt;
    resolver = std::make_unique<FocusSnapshotResolver>(desktop.accessibility(), coordinates, fonts, clock);
    FocusTracker tracker(config, *resolver, desktop.accessibility(), desktop.workspace(), coordinates, loop, clock);
    tracker.poll();
    EXPECT_NE(tracker.snapshot().capability, FocusCapability::blocked("Dravel is focused."));
}

TEST_F(FocusScenarioTest, BackoffOverSixtyIdlePolls) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    auto& tracker = makeTracker();
    tracker.start();
    using std::chrono::milliseconds;
    std::vector<platform::Duration> intervals;
    for (int i = 0; i < 62; ++i) {
        const platform::Duration interval = *tracker.timerInterval();
        intervals.push_back(interval);
        clock.advance(interval);
    }
    for (int i = 0; i < 62; ++i) {
        const milliseconds expected(i < 5 ? 80 : i < 12 ? 240 : i < 30 ? 480 : 800);
        EXPECT_EQ(intervals[i], expected) << "tick " << i;
    }
    EXPECT_EQ(tracker.backoff().idleCaptureCount, 60);
    model->refreshNow();
    EXPECT_EQ(*tracker.timerInterval(), milliseconds(80));
    tracker.stop();
    EXPECT_FALSE(tracker.timerInterval());
}

TEST_F(FocusScenarioTest, RefreshIfStaleHonoursTheFreshnessLimit) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    auto& tracker = makeTracker();
    model->refreshIfStale();
    EXPECT_EQ(tracker.pollSequence(), 1);
    clock.advance(10ms);
    model->refreshIfStale();
    EXPECT_EQ(tracker.pollSequence(), 1);
    clock.advance(40ms);
    model->refreshIfStale();
    EXPECT_EQ(tracker.pollSequence(), 2);
}

// Key events that happened before a reading reach the program before the
// reading is taken: here the keys it is handed type into the field (as the
// host would have done already), and the reading shows what they typed.
TEST_F(FocusScenarioTest, KeysThatHappenedBeforeAReadingAreHandedOverFirst) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    makeTracker();
    int handedOver = 0;
    handOver = [&] {
        if (handedOver++ == 2) field.type("b");
        return false;
    };
    model->refreshNow();
    model->refreshNow();
    EXPECT_EQ(handedOver, 4);
    ASSERT_TRUE(model->snapshot().context);
    EXPECT_EQ(model->snapshot().context->precedingText, "ab");
}

// An accept key that came in while a reading was on its way (the reading
// already shows a key struck after it) answers for the field as the program
// knew it; what its answer typed is then read before anything is published.
TEST_F(FocusScenarioTest, AnAcceptKeyThatCameInDuringAReadingIsAnsweredAndTheFieldReadAgain) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    makeTracker();
    model->refreshNow();
    std::vector<std::string> published;
    auto sub = model->subscribeSnapshot([&](const FocusSnapshot& s) {
        if (s.context) published.push_back(s.context->precedingText);
    });
    published.clear();
    std::optional<std::string> knownToTheAnswer;
    int handedOver = 0;
    handOver = [&] {
        switch (handedOver++) {
            case 0: field.type("x"); return false;  // reaches the host ahead of the accept key
            case 1:
                knownToTheAnswer = model->snapshot().context->precedingText;
                field.type("!");  // the answer
                return true;
            default: return false;
        }
    };
    model->refreshNow();
    EXPECT_EQ(knownToTheAnswer, "a");
    EXPECT_EQ(published, std::vector<std::string>{"ax!"});
}

TEST_F(FocusScenarioTest, NestedCaptureDuringDeliveryLeavesTheNewestSnapshot) {
    launch("com.example.editor", "Editor");
    auto& field = load(*window, R"({"role": "AXTextField", "frame": [10,10,300,24], "value": "a", "selection": [1, 0]})");
    desktop.focus(field);
    makeTracker();
    bool typedOnce = false;
    auto sub = model->subscribeSnapshot([&](const FocusSnapshot& s) {
        if (s.context && s.context->precedingText == "a" && !typedOnce) {
            typedOnce = true;
            field.type("b");
            model->refreshNow();
        }
    });
    model->refreshNow();
    ASSERT_TRUE(model->snapshot().context);
    EXPECT_EQ(model->snapshot().context->precedingText, "ab");
    EXPECT_EQ(model->snapshot(), model->tracker().snapshot());
}

TEST_F(FocusScenarioTest, IdlePollCallBudgetAndHugeFieldCost) {
    launch("com.example.editor", "Editor");
    const std::string big(1'000'000, 'x');
    auto& field = load(*window, R"({"role": "AXTextArea", "frame": [10,10,600,400], "value": "", "selection": [0, 0]})");
    field.setValue(big);
    field.setSelection({500'000, 600'000});
    desktop.focus(field);
    makeTracker();
    const auto& s = capture();
    EXPECT_EQ(s.capability, FocusCapability::blocked("Text is currently selected.")) << s.capability.reason;
    ASSERT_TRUE(s.context);
    EXPECT_LE(text::utf16Length(s.context->precedingText) + text::utf16Length(s.context->trailingText), 8192u);
    EXPECT_LE(s.context->selection.length, 4096);

    field.setSelection({500'000, 0});
    capture();
    desktop.resetCallCounts();
    capture();
    // One idle capture of a plain field stays within a small, fixed budget.
    EXPECT_LE(desktop.callCount(), 40u) << desktop.callCount();
}

}  // namespace
}  // namespace dravel
