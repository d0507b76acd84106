#pragma once

// Scripted collaborators for the suggestion coordinator, and a harness that
// builds one coordinator over them with a manual clock.

#include "Dravel/suggestion/SuggestionCoordinator.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel::testing {

class FakePermissions final : public SuggestionPermissionProviding {
public:
    platform::Published<bool> accessibility{true};
    platform::Published<bool> screenRecording{false};
    bool accessibilityGranted() const override { return accessibility.get(); }
    bool screenRecordingGranted() const override { return screenRecording.get(); }
    platform::Subscription accessibilityGrantedPublisher(std::function<void(bool)> handler) override {
        return accessibility.subscribe(std::move(handler));
    }
    platform::Subscription screenRecordingGrantedPublisher(std::function<void(bool)> handler) override {
        return screenRecording.subscribe(std::move(handler));
    }
};

class FakeLowPowerMode final : public SuggestionLowPowerModeProviding {
public:
    bool enabled = false;
    platform::PassthroughSubject<bool> changes;
    bool isLowPowerModeEnabled() const override { return enabled; }
    platform::Subscription lowPowerModePublisher(std::function<void(bool)> handler) override {
        return changes.subscribe(std::move(handler));
    }
    void set(bool value) {
        if (value == enabled) return;
        enabled = value;
        changes.send(value);
    }
};

// Publishes what the test sets; `refreshNow` publishes `nextRefresh` when set.
class FakeFocusProvider final : public SuggestionFocusProviding {
public:
    explicit FakeFocusProvider(const platform::Clock& clock) : clock_(clock) {}
    platform::Published<FocusSnapshot> published{FocusSnapshot{}};
    std::optional<FocusSnapshot> nextRefresh;
    int refreshCount = 0;
    int staticRunInvalidations = 0;
    std::optional<std::uint64_t> lastCapture;

    const FocusSnapshot& snapshot() const override { return published.get(); }
    platform::Subscription subscribeSnapshot(std::function<void(const FocusSnapshot&)> handler) override {
        return published.subscribe(std::move(handler));
    }
    std::optional<std::uint64_t> lastCaptureUptimeNanoseconds() const override { return lastCapture; }
    void refreshNow() override {
        ++refreshCount;
        lastCapture = currentUptimeNanoseconds();
        if (nextRefresh) {
            auto next = std::move(*nextRefresh);
            nextRefresh.reset();
            publish(std::move(next));
        }
    }
    void invalidateStaticTextRunWalk() override { ++staticRunInvalidations; }
    void publish(FocusSnapshot snapshot) {
        lastCapture = currentUptimeNanoseconds();
        if (snapshot == published.get()) return;
        published.set(std::move(snapshot));
    }

protected:
    std::uint64_t currentUptimeNanoseconds() const override {
        return static_cast<std::uint64_t>(clock_.now().time_since_epoch().count());
    }

private:
    const platform::Clock& clock_;
};

class FakeInputMonitor final : public SuggestionInputMonitoring {
public:
    std::vector<bool> acceptKeyNeeded;
    void setSuggestionAcceptKeyNeeded(bool needed) override { acceptKeyNeeded.push_back(needed); }
};

// Shows and hides as told, reporting each change synchronously.
class FakeOverlay final : public SuggestionOverlayControlling {
public:
    OverlayState current = OverlayState::hidden("Overlay idle.");
    std::function<void(const OverlayState&)> onStateChange;
    std::vector<std::string> shown;
    std::vector<std::string> hideReasons;
    std::vector<std::uint64_t> prewarmedGenerations;
    std::optional<std::string> held;
    bool allowsInlineAdvance = true;

    const OverlayState& state() const override { return current; }
    void setOnStateChange(std::function<void(const OverlayState&)> callback) override {
        onStateChange = std::move(callback);
    }
    void showSuggestion(const std::string& text, const SuggestionOverlayGeometry& geometry) override {
        if (text.empty()) {
            hide("Overlay not shown because the suggestion was empty.");
            return;
        }
        shown.push_back(text);
        report(OverlayState::visible(text, geometry, CompletionRenderMode::makeInline()));
    }
    void hide(const std::string& reason) override {
        hideReasons.push_back(reason);
        report(OverlayState::hidden(reason));
    }
    void prewarm(const FocusedInputContext& context) override { prewarmedGenerations.push_back(context.generation); }
    bool advanceInline(const std::string& remaining, const std::string& typed) override {
        const auto* visible = current.visibleValue();
        if (!allowsInlineAdvance || !visible || visible->text.rfind(typed, 0) != 0) return false;
        if (visible->text.substr(typed.size()) != remaining) return false;
        report(OverlayState::visible(remaining, visible->geometry, visible->mode));
        return true;
    }
    std::optional<std::string> heldPresentationText() const override { return held; }

    std::string visibleText() const {
        const auto* visible = current.visibleValue();
        return visible ? visible->text : std::string();
    }
    std::string lastHideReason() const { return hideReasons.empty() ? std::string() : hideReasons.back(); }

private:
    void report(OverlayState state) {
        current = std::move(state);
        if (onStateChange) onStateChange(current);
    }
};

// Records what it is asked to type; a test decides whether it succeeds.
class FakeInserter final : public SuggestionInserting {
public:
    struct Replacement {
        long deletingUTF16Count = 0;
        std::string text;
        std::optional<std::string> replacedText;
        friend bool operator==(const Replacement&, const Replacement&) = default;
    };
    std::vector<std::string> inserted;
    std::vector<Replacement> replacements;
    bool succeeds = true;
    std::optional<std::string> error;
    // Called after each successful insertion (to let a test publish the
    // host's new text).
    std::function<void(const std::string&)> afterInsert;

    const std::optional<std::string>& lastErrorMessage() const override { return error; }
    bool insert(std::string_view text) override {
        if (!succeeds) {
            error = "Unable to create a synthetic key event.";
            return false;
        }
        error.reset();
        inserted.emplace_back(text);
        if (afterInsert) afterInsert(std::string(text));
        return true;
    }
    bool replace(long deletingUTF16Count, std::string_view text,
                 std::optional<std::string_view> replacedText = std::nullopt) override {
        if (!succeeds) {
            error = "Unable to create a synthetic delete event.";
            return false;
        }
        error.reset();
        replacements.push_back({deletingUTF16Count, std::string(text),
                                replacedText ? std::optional<std::string>(std::string(*replacedText)) : std::nullopt});
        return true;
    }
};

// An engine whose answers the test gives: each request waits until the test
// completes it (or partials it), unless `immediateText` is set.
class ScriptedEngine final : public SuggestionGenerating {
public:
    struct Pending {
        SuggestionRequest request;
        SuggestionPartialHandler onPartial;
        SuggestionCompletionHandler completion;
        platform::CancellationToken cancellation;
        bool finished = false;
    };
    std::vector<std::shared_ptr<Pending>> requests;
    std::vector<std::uint64_t> prewarmedGenerations;
    // The text before the caret of each prewarm's request.
    std::vector<std::string> prewarmedTexts;
    int discardCount = 0;
    std::optional<std::string> immediateText;

    void generateSuggestion(const SuggestionRequest& request, SuggestionPartialHandler onPartial,
                            SuggestionCompletionHandler completion,
                            platform::CancellationToken cancellation) override {
        auto pending = std::make_shared<Pending>(
            Pending{request, std::move(onPartial), std::move(completion), std::move(cancellation), false});
        requests.push_back(pending);
        if (immediateText) complete(requests.size() - 1, *immediateText);
    }
    void discardCachedState() override { ++discardCount; }
    void prewarm(const SuggestionRequest& request) override {
        prewarmedGenerations.push_back(request.generation);
        prewarmedTexts.push_back(request.context.precedingText);
    }

    std::shared_ptr<Pending> last() const { return requests.empty() ? nullptr : requests.back(); }
    static SuggestionResult resultFor(const SuggestionRequest& request, const std::string& text, double latency = 0.05) {
        SuggestionResult result;
        result.generation = request.generation;
        result.rawText = text;
        result.text = text;
        result.latency = latency;
        return result;
    }
    void partial(std::size_t index, const std::string& text) {
        auto& pending = *requests.at(index);
        if (pending.finished || pending.cancellation.isCancelled() || !pending.onPartial) return;
        pending.onPartial(resultFor(pending.request, text));
    }
    void complete(std::size_t index, const std::string& text, double latency = 0.05) {
        auto& pending = *requests.at(index);
        if (pending.finished) return;
        pending.finished = true;
        if (pending.cancellation.isCancelled()) {
            pending.completion(std::unexpected(SuggestionClientError::cancelled()));
            return;
        }
        pending.completion(resultFor(pending.request, text, latency));
    }
    void fail(std::size_t index, SuggestionClientError error) {
        auto& pending = *requests.at(index);
        if (pending.finished) return;
        pending.finished = true;
        pending.completion(std::unexpected(std::move(error)));
    }
    void completeLast(const std::string& text, double latency = 0.05) { complete(requests.size() - 1, text, latency); }
};

class FakeSettings final : public SuggestionSettingsProviding {
public:
    platform::Published<SuggestionSettingsSnapshot> published;
    explicit FakeSettings(SuggestionSettingsSnapshot initial) : published(std::move(initial)) {}
    SuggestionSettingsSnapshot settingsSnapshot() const override { return published.get(); }
    platform::Subscription subscribeSettingsSnapshot(
        std::function<void(const SuggestionSettingsSnapshot&)> handler) override {
        return published.subscribe(std::move(handler));
    }
};

class FakeClipboard final : public ClipboardContextProviding {
public:
    std::optional<std::string> text;
    std::int64_t count = 0;
    int reads = 0;
    std::optional<std::string> currentClipboardText() override {
        ++reads;
        return text;
    }
    std::int64_t changeCount() const override { return count; }
};

class FakeClipboardFilter final : public ClipboardRelevanceFiltering {
public:
    int calls = 0;
    std::string lastTypedText;
    std::optional<std::string> relevantText(const std::optional<std::string>& clipboardText, std::int64_t,
                                            std::string_view typedText) override {
        ++calls;
        lastTypedText = std::string(typedText);
        return clipboardText;
    }
};

class FakeVisualContext final : public VisualContextCoordinating {
public:
    VisualContextStatus currentStatus = VisualContextStatus::idle();
    std::optional<std::string> excerpt;
    int stops = 0;
    std::vector<FocusedInputSnapshot> updates;
    VisualContextStatus status() const override { return currentStatus; }
    std::optional<std::string> readyExcerptText() const override { return excerpt; }
    void update(const FocusedInputSnapshot& input, const VisualContextConfiguration&) override {
        updates.push_back(input);
    }
    void stop() override { ++stops; }
    std::optional<std::string> excerptText(const FocusedInputContext&) override { return excerpt; }
};

// Misspelled words and their corrections are whatever the test lists.
class FakeSpellChecker final : public CurrentWordSpellChecking {
public:
    std::map<std::string, std::optional<std::string>, std::less<>> misspellings;
    std::int64_t documentTag() const override { return 1; }
    std::optional<std::string> language() const override { return std::string("en"); }
    bool isMisspelled(std::string_view word) const override { return misspellings.contains(word); }
    std::optional<std::string> correction(std::string_view word) const override {
        auto found = misspellings.find(word);
        return found == misspellings.end() ? std::nullopt : found->second;
    }
    std::optional<std::string> trailingWord(std::string_view text) const override;
};

class FakeSymSpell final : public SymSpellCorrecting {
public:
    std::map<std::string, std::string, std::less<>> corrections;
    std::optional<std::string> correction(std::string_view word, SpellingDictionaryLanguage) override {
        auto found = corrections.find(word);
        return found == corrections.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<SymSpellIndexes> indexes(SpellingDictionaryLanguage) override { return std::nullopt; }
};

class FakeLanguageResolver final : public SpellingLanguageResolving {
public:
    std::optional<SpellingDictionaryLanguage> resolveLanguage(
        std::string_view, std::string_view, const std::vector<SpellingDictionaryLanguage>& enabled) const override {
        if (enabled.empty()) return std::nullopt;
        return enabled.front();
    }
};

class FakeQualityMetrics final : public SuggestionQualityMetricsStoring {
public:
    int shown = 0;
    int accepted = 0;
    int generated = 0;
    std::vector<std::string> suppressed;
    std::vector<std::string> revoked;
    void recordShown(const std::optional<std::string>& revokingSuppression) override {
        ++shown;
        if (revokingSuppression) revoked.push_back(*revokingSuppression);
    }
    void recordAccepted() override { ++accepted; }
    void recordGenerated() override { ++generated; }
    void recordSuppressed(const std::string& reason) override { suppressed.push_back(reason); }
};

class CapturingDebugSink final : public DebugLogSink {
public:
    std::vector<std::string> lines;
    bool enabled = false;
    bool isEnabled() const override { return enabled; }
    void write(platform::LogMessage message) override { lines.push_back(message.text); }
};

// A focused multi-line field of a writing application.
FocusedInputSnapshot makeInput(std::string preceding, std::string trailing = {}, std::uint64_t focusSequence = 1);
FocusSnapshot supportedSnapshot(FocusedInputSnapshot input);
FocusSnapshot snapshotWithoutInput();
SuggestionSettingsSnapshot defaultTestSettings();

// The coordinator with its controllers within the harness's reach.
class TestCoordinator final : public SuggestionCoordinator {
public:
    using SuggestionCoordinator::SuggestionCoordinator;
    using SuggestionCoordinator::acceptance;
    using SuggestionCoordinator::anchorCache;
    using SuggestionCoordinator::availability;
    using SuggestionCoordinator::delivery;
    using SuggestionCoordinator::focus;
    using SuggestionCoordinator::hasDeferredScreenContextRetirement;
    using SuggestionCoordinator::outputGuard;
    using SuggestionCoordinator::requestBuilder;
    using SuggestionCoordinator::requests;
    using SuggestionCoordinator::scheduler;
    using SuggestionCoordinator::workAhead;
};

// One coordinator over the fakes, on a manual clock.
struct CoordinatorHarness {
    explicit CoordinatorHarness(SuggestionSettingsSnapshot settings = defaultTestSettings(),
                                std::vector<std::string> arguments = {"Dravel"});
    ~CoordinatorHarness();

    platform::ManualClock clock;
    platform::RunLoop runLoop{clock, 0};
    platform::ProcessInfo process;
    FakePermissions permissions;
    FakeLowPowerMode lowPower;
    FakeFocusProvider focus{clock};
    FakeInputMonitor inputMonitor;
    FakeOverlay overlay;
    FakeInserter inserter;
    ScriptedEngine engine;
    FakeSettings settings;
    FakeClipboard clipboard;
    FakeClipboardFilter clipboardFilter;
    FakeVisualContext visualContext;
    SuggestionInteractionState interactionState;
    platform::InMemoryDefaults defaults;
    FakeSpellChecker spellChecker;
    FakeQualityMetrics metrics;
    FakeSymSpell symSpell;
    FakeLanguageResolver languageResolver;
    CapturingDebugSink debugSink;
    std::unique_ptr<TestCoordinator> coordinator;

    // ---- The coordinator's controllers, for tests of one of them ----
    SuggestionScheduler& scheduler() { return coordinator->scheduler(); }
    SuggestionWorkController& workController() { return coordinator->scheduler().work(); }
    SuggestionOutputGuard& outputGuard() { return coordinator->outputGuard(); }
    SuggestionRequestBuilder& requestBuilder() { return coordinator->requestBuilder(); }
    SuggestionAnchorCache& anchorCache() { return coordinator->anchorCache(); }
    SuggestionAvailabilityGate& availability() { return coordinator->availability(); }
    SuggestionRequestController& requests() { return coordinator->requests(); }
    SuggestionDeliveryController& delivery() { return coordinator->delivery(); }
    SuggestionFocusController& focusController() { return coordinator->focus(); }
    SuggestionAcceptanceController& acceptance() { return coordinator->acceptance(); }
    SuggestionWorkAhead& workAhead() { return coordinator->workAhead(); }

    // Builds the coordinator anew (after a test changed what construction
    // reads, such as the defaults).
    void rebuild();
    // Publishes a snapshot of a supported field.
    void focusOn(FocusedInputSnapshot input);
    // Runs whatever is due now, then advances the clock.
    void advance(platform::Duration duration);
    void drain();
    // Sends a key event as the observer tap would.
    bool press(const CapturedInputEvent& event);
    bool typeText(const std::string& characters);
};

// The work ticket of the latest suggestion request.
std::uint64_t currentWork(CoordinatorHarness& h);

// Every log record of the test program, at level trace: the logging system is
// bootstrapped with this handler before the first test runs, so the
// coordinator's stage records can be read back. Clear it at a test's start.
platform::CapturingLogHandler& coordinatorLogs();
// The messages of the records written under the suggestion label.
std::vector<std::string> suggestionLogMessages();

}  // namespace dravel::testing
