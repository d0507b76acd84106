#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"

#include "Platform/foundation/Text.h"

namespace dravel::testing {

std::optional<std::string> FakeSpellChecker::trailingWord(std::string_view text) const {
    namespace t = platform::text;
    std::size_t end = text.size();
    std::size_t start = end;
    while (start > 0) {
        std::size_t offset = start;
        const char32_t scalar = t::decodePrevious(text, offset);
        if (!t::contains(t::CharacterSet::letters, scalar) && scalar != U'\'') break;
        start = offset;
    }
    if (start == end) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

FocusedInputSnapshot makeInput(std::string preceding, std::string trailing, std::uint64_t focusSequence) {
    FocusedInputSnapshot input;
    input.applicationName = "Writer";
    input.bundleIdentifier = "com.example.writer";
    input.processIdentifier = 4242;
    input.elementIdentifier = "4242-1";
    input.role = "AXTextArea";
    input.caretRect = Rect(200, 500, 2, 18);
    input.inputFrameRect = Rect(100, 300, 600, 400);
    input.caretSource = "AXBoundsForRange";
    input.caretQuality = CaretGeometryQuality::exact;
    input.selection = TextRange{static_cast<long>(platform::text::utf16Length(preceding)), 0};
    input.precedingText = std::move(preceding);
    input.trailingText = std::move(trailing);
    input.focusChangeSequence = focusSequence;
    input.windowTitle = "Untitled";
    return input;
}

FocusSnapshot supportedSnapshot(FocusedInputSnapshot input) {
    FocusSnapshot snapshot;
    snapshot.applicationName = input.applicationName;
    snapshot.bundleIdentifier = input.bundleIdentifier;
    snapshot.capability = FocusCapability::supported();
    snapshot.context = std::move(input);
    return snapshot;
}

FocusSnapshot snapshotWithoutInput() {
    FocusSnapshot snapshot;
    snapshot.applicationName = "Finder";
    snapshot.bundleIdentifier = "com.example.finder";
    snapshot.capability = FocusCapability::unsupported("No focused text input.");
    return snapshot;
}

SuggestionSettingsSnapshot defaultTestSettings() {
    SuggestionSettingsSnapshot settings;
    settings.selectedEngine = SuggestionEngineKind::llamaOpenSource;
    settings.debounceMilliseconds = 20;
    settings.enabledSpellingDictionaryCodes = {"en"};
    return settings;
}

CoordinatorHarness::CoordinatorHarness(SuggestionSettingsSnapshot initial, std::vector<std::string> arguments)
    : process(std::move(arguments), {}), settings(std::move(initial)) {
    rebuild();
}

void CoordinatorHarness::rebuild() {
    coordinator.reset();
    coordinator = std::make_unique<TestCoordinator>(SuggestionCoordinatorDependencies{
        .runLoop = runLoop,
        .process = process,
        .permissionManager = permissions,
        .lowPowerModeProvider = lowPower,
        .focusModel = focus,
        .inputMonitor = inputMonitor,
        .acceptTapInputMonitor = nullptr,
        .overlayController = overlay,
        .suggestionInserter = inserter,
        .suggestionEngine = engine,
        .suggestionSettings = settings,
        .clipboardContextProvider = clipboard,
        .clipboardRelevanceFilter = clipboardFilter,
        .visualContextCoordinator = visualContext,
        .interactionState = interactionState,
        .configuration = SuggestionConfiguration::standard(),
        .userDefaults = defaults,
        .spellChecker = spellChecker,
        .qualityMetricsStore = metrics,
        .symSpellCorrector = symSpell,
        .spellingLanguageResolver = languageResolver,
        .debugLogSink = debugSink,
        .historyProvider = nullptr,
    });
}

CoordinatorHarness::~CoordinatorHarness() {
    coordinator.reset();
}

void CoordinatorHarness::focusOn(FocusedInputSnapshot input) { focus.publish(supportedSnapshot(std::move(input))); }

void CoordinatorHarness::advance(platform::Duration duration) {
    runLoop.drain();
    clock.advance(duration);
    runLoop.drain();
}

void CoordinatorHarness::drain() {
    // Posted blocks and timers due now, without moving the clock.
    clock.advance(platform::Duration::zero());
}

bool CoordinatorHarness::press(const CapturedInputEvent& event) {
    return inputMonitor.onEvent ? inputMonitor.onEvent(event) : false;
}

bool CoordinatorHarness::typeText(const std::string& characters) {
    CapturedInputEvent event;
    event.kind = CapturedInputEvent::Kind::textMutation;
    event.characters = characters;
    return press(event);
}

namespace {
std::shared_ptr<platform::CapturingLogHandler> makeCoordinatorLogs() {
    auto handler = std::make_shared<platform::CapturingLogHandler>(platform::LogLevel::trace);
    platform::LoggingSystem::bootstrap([handler](const std::string&) { return handler; }, platform::LogLevel::trace);
    return handler;
}
// Bootstrapped during static initialisation, before any logger is made.
const std::shared_ptr<platform::CapturingLogHandler> sharedCoordinatorLogs = makeCoordinatorLogs();
}  // namespace

platform::CapturingLogHandler& coordinatorLogs() { return *sharedCoordinatorLogs; }

std::uint64_t currentWork(CoordinatorHarness& h) { return h.workController().latestWorkID(); }

std::vector<std::string> suggestionLogMessages() {
    std::vector<std::string> out;
    for (const auto& record : coordinatorLogs().records())
        if (record.label == "com.dravel.suggestion") out.push_back(record.message);
    return out;
}

}  // namespace dravel::testing
