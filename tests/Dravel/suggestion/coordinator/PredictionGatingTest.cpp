#include "tests/Dravel/suggestion/coordinator/CoordinatorTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace dravel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAccessibilityReason = "Accessibility permission is required before Dravel can react to typing.";

FocusSnapshot snapshotIn(std::string bundle, std::string appName, FocusedInputSnapshot input) {
    input.bundleIdentifier = bundle;
    input.applicationName = appName;
    FocusSnapshot snapshot = supportedSnapshot(std::move(input));
    return snapshot;
}

void disableDomains(CoordinatorHarness& h, std::vector<std::string> domains) {
    h.defaults.set("dravelPerDomainDisableEnabled", platform::DefaultsValue(true));
    nlohmann::json list = nlohmann::json::array();
    for (auto& d : domains) list.push_back(d);
    h.defaults.set("dravelDisabledDomains", platform::DefaultsValue(list));
}

struct ReasonCase {
    const char* name;
    std::function<void(SuggestionSettingsSnapshot&)> settings;
    std::function<void(CoordinatorHarness&)> world;
    std::function<FocusSnapshot()> snapshot;
    std::optional<std::string> expected;
};

FocusSnapshot plainField() { return supportedSnapshot(makeInput("Hello there ")); }

// The pipeline around the availability gate, recording what the gate asks of it.
class RecordingAvailabilityHost final : public SuggestionAvailabilityHost {
public:
    SuggestionPipelinePhase currentPhase = SuggestionPipelinePhase::idle();
    bool shown = false;
    // Each shut-down: its reason and whether the screen context stops.
    std::vector<std::pair<std::string, bool>> shutDowns;

    const SuggestionPipelinePhase& phase() const override { return currentPhase; }
    void setPhase(SuggestionPipelinePhase phase) override { currentPhase = std::move(phase); }
    bool hasShownSuggestion() const override { return shown; }
    void forgetOverlayInput() override {}
    void shutDownPipeline(const std::string& reason, bool stopsVisualContext) override {
        shutDowns.emplace_back(reason, stopsVisualContext);
    }
};

FocusSnapshot pageField(std::string url) {
    auto input = makeInput("Hello there ");
    input.focusedURLString = std::move(url);
    return supportedSnapshot(std::move(input));
}

TEST(PredictionGatingTest, DisableReasonsFollowTheirPrecedence) {
    auto none = [](auto&) {};
    const std::vector<ReasonCase> cases{
        {"switched off and paused", [](auto& s) { s.isGloballyEnabled = false; s.isTemporarilyPaused = true; }, none,
         plainField, "Dravel is turned off."},
        {"paused", [](auto& s) { s.isTemporarilyPaused = true; }, none, plainField, "Dravel is temporarily paused."},
        {"low power with the automatic pause", none, [](auto& h) { h.lowPower.enabled = true; }, plainField,
         "Dravel is paused because Low Power Mode is on."},
        {"low power without the automatic pause", [](auto& s) { s.isLowPowerModeAutoDisableEnabled = false; },
         [](auto& h) { h.lowPower.enabled = true; }, plainField, std::nullopt},
        {"a disabled application that is a terminal",
         [](auto& s) { s.disabledAppBundleIdentifiers = {"com.apple.Terminal"}; }, none,
         [] { return snapshotIn("com.apple.Terminal", "Terminal", makeInput("ls ")); },
         "Dravel is disabled in Terminal."},
        {"a disabled application on a disabled domain",
         [](auto& s) { s.disabledAppBundleIdentifiers = {"com.example.writer"}; },
         [](auto& h) { disableDomains(h, {"example.org"}); }, [] { return pageField("https://www.example.org/a"); },
         "Dravel is disabled in Writer."},
        {"a disabled domain", none, [](auto& h) { disableDomains(h, {"example.org"}); },
         [] { return pageField("https://docs.example.org/a"); }, "Dravel is disabled on docs.example.org."},
        {"a domain list while per-domain disabling is off", none,
         [](auto& h) {
             disableDomains(h, {"example.org"});
             h.defaults.set("dravelPerDomainDisableEnabled", platform::DefaultsValue(false));
         },
         [] { return pageField("https://example.org/a"); }, std::nullopt},
        {"an address without a host", none, [](auto& h) { disableDomains(h, {"example.org"}); },
         [] { return pageField("example.org"); }, std::nullopt},
        {"a terminal application", none, none,
         [] { return snapshotIn("com.googlecode.iterm2", "iTerm2", makeInput("ls ")); },
         "Dravel is not available in terminal apps."},
        {"bundle identifiers match exactly", none, none,
         [] { return snapshotIn("com.apple.terminal", "terminal", makeInput("ls ")); }, std::nullopt},
        {"the integrated terminal", none, none,
         [] {
             auto input = makeInput("npm run ");
             input.isIntegratedTerminal = true;
             return supportedSnapshot(input);
         },
         "Dravel is not available in the integrated terminal."},
        {"the integrated terminal when allowed", [](auto& s) { s.suggestInIntegratedTerminals = true; }, none,
         [] {
             auto input = makeInput("npm run ");
             input.isIntegratedTerminal = true;
             return supportedSnapshot(input);
         },
         std::nullopt},
        {"accessibility missing in a disabled application",
         [](auto& s) { s.disabledAppBundleIdentifiers = {"com.example.writer"}; },
         [](auto& h) { h.permissions.accessibility.set(false); }, plainField, "Dravel is disabled in Writer."},
        {"accessibility missing", none, [](auto& h) { h.permissions.accessibility.set(false); }, plainField,
         kAccessibilityReason},
        {"an unsupported field", none, none,
         [] {
             auto snapshot = plainField();
             snapshot.capability = FocusCapability::unsupported("Missing caret bounds.");
             return snapshot;
         },
         "Missing caret bounds."},
        {"a blocked field", none, none,
         [] {
             auto snapshot = plainField();
             snapshot.capability = FocusCapability::blocked("Search fields are left to the app.");
             return snapshot;
         },
         "Search fields are left to the app."},
        {"a secure field reported as supported", none, none,
         [] {
             auto input = makeInput("");
             input.isSecure = true;
             return supportedSnapshot(input);
         },
         "Secure text input is active."},
        {"no focused input", none, none, [] { return FocusSnapshot{}; }, std::nullopt},
        {"an ordinary field", none, none, plainField, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = defaultTestSettings();
        c.settings(settings);
        CoordinatorHarness h(settings);
        c.world(h);
        EXPECT_EQ(h.availability().disableReason(c.snapshot()), c.expected);
    }
}

TEST(PredictionGatingTest, TheSameReasonTwiceChangesNothingMore) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello there "));
    coordinatorLogs().clear();
    const auto hidesBefore = h.overlay.hideReasons.size();
    const auto workBefore = h.workController().latestWorkID();

    h.availability().disablePredictions("Dravel is temporarily paused.", false);
    const auto workAfterFirst = h.workController().latestWorkID();
    h.availability().disablePredictions("Dravel is temporarily paused.", false);

    EXPECT_EQ(countOf(suggestionLogMessages(), "Predictions disabled: Dravel is temporarily paused."), 1);
    EXPECT_EQ(h.overlay.hideReasons.size(), hidesBefore + 1);
    EXPECT_GT(workAfterFirst, workBefore);
    EXPECT_EQ(h.workController().latestWorkID(), workAfterFirst);

    h.availability().disablePredictions("Dravel is turned off.", false);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Dravel is turned off."));
    EXPECT_EQ(h.overlay.lastHideReason(), "Dravel is turned off.");
}

TEST(PredictionGatingTest, DisablingEndsTheShownSuggestion) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    showSession(h, input, "my friend");
    ASSERT_TRUE(h.coordinator->overlayState().isVisible());

    h.availability().disablePredictions("Dravel is temporarily paused.", false);

    EXPECT_FALSE(h.coordinator->overlayState().isVisible());
    EXPECT_EQ(h.overlay.lastHideReason(), "Dravel is temporarily paused.");
    EXPECT_FALSE(h.interactionState.tracked.has_value());
    EXPECT_FALSE(h.interactionState.contextBuffer().currentContext().has_value());
    EXPECT_EQ(h.coordinator->latestGenerationNumber(), std::nullopt);
}

TEST(PredictionGatingTest, ScreenContextKeepsRunningOnlyWhereTheResolverAloneRefusesTheField) {
    struct Case {
        const char* name;
        bool secure;
        bool fastMode;
        bool screenRecording;
        bool keeps;
    };
    const std::vector<Case> cases{
        {"unsupported, plain field", false, false, true, true},
        {"unsupported, secure field", true, false, true, false},
        {"unsupported, fast mode", false, true, true, false},
        {"unsupported, no screen recording", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = defaultTestSettings();
        settings.isFastModeEnabled = c.fastMode;
        // The gate alone, over the harness's world: the re-evaluation (as
        // after a permission change) decides afresh from an idle pipeline.
        CoordinatorHarness h(settings);
        h.permissions.screenRecording.set(c.screenRecording);
        RecordingAvailabilityHost host;
        SuggestionAvailabilityGate gate({h.focus, h.permissions, h.lowPower, h.defaults}, host);
        gate.useSettings(settings);
        auto input = makeInput("Hello there ");
        input.isSecure = c.secure;
        auto snapshot = supportedSnapshot(input);
        snapshot.capability = FocusCapability::unsupported("Missing caret bounds.");
        h.focus.publish(snapshot);

        gate.reevaluatePredictionAvailability();

        EXPECT_EQ(host.currentPhase, SuggestionPipelinePhase::disabled("Missing caret bounds."));
        ASSERT_EQ(host.shutDowns.size(), 1u);
        EXPECT_EQ(host.shutDowns[0].first, "Missing caret bounds.");
        EXPECT_EQ(host.shutDowns[0].second, !c.keeps) << "whether the screen context stops";
    }
}

TEST(PredictionGatingTest, FastModeRefusesScreenContextButNotPredictions) {
    auto settings = defaultTestSettings();
    settings.isFastModeEnabled = true;
    CoordinatorHarness h(settings);
    h.permissions.screenRecording.set(true);
    const auto snapshot = plainField();
    EXPECT_FALSE(h.availability().allowsVisualContext(snapshot));
    EXPECT_EQ(h.availability().disableReason(snapshot), std::nullopt);

    CoordinatorHarness normal;
    normal.permissions.screenRecording.set(true);
    EXPECT_TRUE(normal.availability().allowsVisualContext(snapshot));
    normal.focusOn(makeInput("Hello there "));
    EXPECT_FALSE(normal.visualContext.updates.empty());
}

TEST(PredictionGatingTest, GrantingAccessibilityReturnsToIdleAndReconciles) {
    CoordinatorHarness h;
    h.permissions.screenRecording.set(true);
    h.focusOn(makeInput("Hello there "));
    h.permissions.accessibility.set(false);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled(kAccessibilityReason));
    const auto updatesBefore = h.visualContext.updates.size();

    h.permissions.accessibility.set(true);

    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
    EXPECT_GT(h.visualContext.updates.size(), updatesBefore);  // the reconcile pointed screen context at the field
}

TEST(PredictionGatingTest, WithdrawnScreenRecordingStopsScreenContext) {
    CoordinatorHarness h;
    h.permissions.screenRecording.set(true);
    h.focusOn(makeInput("Hello there "));
    const int stopsBefore = h.visualContext.stops;
    h.permissions.screenRecording.set(false);
    h.drain();
    EXPECT_GT(h.visualContext.stops, stopsBefore);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
}

TEST(PredictionGatingTest, LowPowerModePausesAndResumes) {
    CoordinatorHarness h;
    h.focusOn(makeInput("Hello there "));
    h.lowPower.set(true);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Dravel is paused because Low Power Mode is on."));
    h.lowPower.set(false);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::idle());
}

TEST(PredictionGatingTest, StartingSwitchedOffDisables) {
    auto settings = defaultTestSettings();
    settings.isGloballyEnabled = false;
    CoordinatorHarness h(settings);
    h.coordinator->start();
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Dravel is turned off."));
}

// ---- Blocked and secure fields never reach the engine ----------------------

void expectNoEngineTraffic(CoordinatorHarness& h) {
    h.advance(300ms);
    h.advance(300ms);
    EXPECT_TRUE(h.engine.requests.empty());
    EXPECT_TRUE(h.engine.prewarmedGenerations.empty());
}

TEST(PredictionGatingTest, MovingIntoASecureFieldNeitherPrewarmsNorRequests) {
    CoordinatorHarness h;
    auto first = makeInput("Hello there ", "", 1);
    h.focusOn(first);
    h.interactionState.contextBuffer().update(first);  // the field the coordinator served last

    auto secure = makeInput("", "", 2);
    secure.elementIdentifier = "4242-9";
    secure.isSecure = true;
    h.focusOn(secure);

    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Secure text input is active."));
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    expectNoEngineTraffic(h);
}

TEST(PredictionGatingTest, ASecureReadOfTheSameFieldCancelsAPendingDebounce) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    h.focusOn(input);
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    ASSERT_EQ(h.coordinator->state(), SuggestionPipelinePhase::debouncing());

    // The field turns secure: the focus resolver reports it blocked (one such
    // read is absorbed as flicker), or a host reports it supported but secure.
    auto secure = input;
    secure.isSecure = true;
    secure.precedingText.clear();
    FocusSnapshot blocked = supportedSnapshot(secure);
    blocked.capability = FocusCapability::blocked("Secure text input is active.");
    h.focus.publish(blocked);
    expectNoEngineTraffic(h);

    h.focus.publish(supportedSnapshot(secure));
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    expectNoEngineTraffic(h);
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Secure text input is active."));
}

TEST(PredictionGatingTest, ABlockedFieldNeverReachesTheEngine) {
    CoordinatorHarness h;
    auto input = makeInput("Hello there ");
    FocusSnapshot blocked = supportedSnapshot(input);
    blocked.capability = FocusCapability::blocked("Search fields are left to the app.");
    h.focus.publish(blocked);
    h.requests().scheduleSuggestion(std::chrono::milliseconds::zero());
    EXPECT_EQ(h.coordinator->state(), SuggestionPipelinePhase::disabled("Search fields are left to the app."));
    expectNoEngineTraffic(h);
}

}  // namespace
}  // namespace dravel::testing
