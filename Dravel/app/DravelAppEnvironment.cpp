#include "Dravel/app/DravelAppEnvironment.h"

#include "Dravel/app/logging/DravelLog.h"

namespace dravel {

SuggestionConfiguration DravelAppEnvironment::makeSuggestionConfiguration() {
    SuggestionConfiguration configuration;
    configuration.maxPredictionTokens = 5;
    configuration.debounceMilliseconds = 20;
    configuration.temperature = 0.1;
    configuration.topK = 20;
    configuration.topP = 0.7;
    configuration.minP = 0.08;
    configuration.repetitionPenalty = 1.025;
    configuration.randomSeed = std::nullopt;
    configuration.maxPrefixWords = 2400;
    configuration.maxPrefixCharacters = 14000;
    configuration.maxPrefixWordsFoundationModel = 150;
    configuration.maxPrefixCharactersFoundationModel = 2500;
    configuration.maxSuffixCharacters = 192;
    configuration.llamaPromptTokenBudget = 3982;
    configuration.defaultUserName = std::nullopt;
    configuration.defaultWordCountPreset = SuggestionWordCountPreset::fourToSeven;
    configuration.focusPollIntervalMilliseconds = 50;
    return configuration;
}

std::string DravelAppEnvironment::credentialServiceName(const std::optional<std::string>& bundleIdentifier) {
    const std::string base =
        bundleIdentifier && !bundleIdentifier->empty() ? *bundleIdentifier : credentialFallbackIdentifier;
    return base + credentialServiceSuffix;
}

DravelAppEnvironment::DravelAppEnvironment(AppContext& context) : context_(context) {
    // The subscription set exists before anything else is built.
    DravelLog::app().info("Building dependency graph");

    configuration_ = makeSuggestionConfiguration();

    // Permissions and their guidance, the local model runtime with its
    // bootstrap model, model downloads and the endpoint credential store come
    // here, before the settings model.

    suggestionSettings_ =
        std::make_unique<SuggestionSettingsModel>(configuration_, context_.standardDefaults, context_.runLoop);

    // Then: the endpoint client and connection model; system-model
    // availability; power, low-power and input-source monitors; input
    // suppression and the input monitor; the Calendar capture guard.

    if (!context_.bundle.bundleIdentifier.empty()) ownBundleIdentifier_ = context_.bundle.bundleIdentifier;

    // Then: the focus tracker and its model (ignoring this application's own
    // fields but the live preview); the input monitor's gate and accept-key
    // providers; the updater; onboarding; model search; the metrics stores;
    // the inserter; host font calibration; the overlay and indicators;
    // clipboard and visual context; the engines and their router.

    isUnitTestHost_ = context_.process.environment(unitTestHostVariable).has_value();

    // Then: typing history (which loads its archive unless under a unit-test
    // host); the phrase engine and the debug engine chain; emoji usage; the
    // settings window coordinator; the interaction state and work
    // controller; the spelling correctors; the suggestion coordinator; and
    // last the emoji picker, macros and the inline command coordinator.

    wireSubscriptions();
}

DravelAppEnvironment::~DravelAppEnvironment() {
    // Subscriptions end before the services they reach.
    cancellables_.clear();
}

void DravelAppEnvironment::wireSubscriptions() {
    // The environment's own subscriptions, in order: focus snapshots into
    // typing history; the focus-poll interval into the tracker; the toggle
    // binding into the input monitor's toggle tap; power-profile switching;
    // the endpoint connection refresh and reset. Each joins `cancellables_`
    // with the service it feeds.
}

}  // namespace dravel
