#include "Dravel/suggestion/SuggestionAvailabilityGate.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/base/HostNormalization.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/settings/PerAppRules.h"

namespace dravel {

namespace {
constexpr std::string_view kSecureFieldReason = "Secure text input is active.";
}  // namespace

SuggestionAvailabilityGate::SuggestionAvailabilityGate(Services services, SuggestionAvailabilityHost& host)
    : s_(services), host_(host), log_(DravelLog::suggestion()) {}

std::optional<std::string> SuggestionAvailabilityGate::disableReason(const FocusSnapshot& snapshot) const {
    const SuggestionSettingsSnapshot& settings = settings_;
    if (!settings.isGloballyEnabled) return std::string("Dravel is turned off.");
    if (settings.isTemporarilyPaused) return std::string("Dravel is temporarily paused.");
    if (settings.isLowPowerModeAutoDisableEnabled && s_.lowPowerMode.isLowPowerModeEnabled())
        return std::string("Dravel is paused because Low Power Mode is on.");
    if (snapshot.bundleIdentifier && settings.disabledAppBundleIdentifiers.contains(*snapshot.bundleIdentifier))
        return "Dravel is disabled in " + snapshot.applicationName + ".";
    if (snapshot.context && snapshot.context->focusedURLString) {
        if (auto host = normalizedHost(*snapshot.context->focusedURLString)) {
            if (hostMatchesAnyDomain(host, disabledDomains(s_.userDefaults)))
                return "Dravel is disabled on " + *host + ".";
        }
    }
    if (snapshot.bundleIdentifier && terminalBundleIdentifiers().contains(*snapshot.bundleIdentifier))
        return std::string("Dravel is not available in terminal apps.");
    if (!settings.suggestInIntegratedTerminals && snapshot.context && snapshot.context->isIntegratedTerminal)
        return std::string("Dravel is not available in the integrated terminal.");
    if (!s_.permissions.accessibilityGranted())
        return std::string("Accessibility permission is required before Dravel can react to typing.");
    if (snapshot.capability.kind != FocusCapability::Kind::supported) return snapshot.capability.reason;
    // A secret never reaches an engine, whatever the capability says.
    if (snapshot.context && snapshot.context->isSecure) return std::string(kSecureFieldReason);
    return std::nullopt;
}

void SuggestionAvailabilityGate::reevaluatePredictionAvailability() {
    if (auto reason = disableReason(s_.focusModel.snapshot())) {
        disablePredictions(*reason, false);
    } else if (host_.phase().kind == SuggestionPipelinePhase::Kind::disabled) {
        host_.setPhase(SuggestionPipelinePhase::idle());
    }
}

void SuggestionAvailabilityGate::disablePredictions(const std::string& reason, bool preservingVisualContext) {
    host_.forgetOverlayInput();
    if (isAlreadyDisabled(reason)) return;
    log_.debug("Predictions disabled: " + reason);
    const bool stopsVisualContext =
        !preservingVisualContext && !shouldKeepVisualContext(reason, s_.focusModel.snapshot());
    host_.shutDownPipeline(reason, stopsVisualContext);
    host_.setPhase(SuggestionPipelinePhase::disabled(reason));
}

bool SuggestionAvailabilityGate::isAlreadyDisabled(const std::string& reason) const {
    const SuggestionPipelinePhase& phase = host_.phase();
    return phase.kind == SuggestionPipelinePhase::Kind::disabled && phase.disabledReason == reason &&
           !host_.hasShownSuggestion();
}

bool SuggestionAvailabilityGate::allowsVisualContext(const FocusSnapshot& snapshot) const {
    if (settings_.isFastModeEnabled) return false;
    if (!s_.permissions.screenRecordingGranted()) return false;
    const SuggestionSettingsSnapshot& settings = settings_;
    if (!settings.isGloballyEnabled || settings.isTemporarilyPaused) return false;
    if (settings.isLowPowerModeAutoDisableEnabled && s_.lowPowerMode.isLowPowerModeEnabled()) return false;
    if (snapshot.bundleIdentifier && settings.disabledAppBundleIdentifiers.contains(*snapshot.bundleIdentifier))
        return false;
    if (snapshot.context && snapshot.context->focusedURLString) {
        if (auto host = normalizedHost(*snapshot.context->focusedURLString);
            host && hostMatchesAnyDomain(host, disabledDomains(s_.userDefaults)))
            return false;
    }
    if (snapshot.bundleIdentifier && terminalBundleIdentifiers().contains(*snapshot.bundleIdentifier)) return false;
    if (!settings.suggestInIntegratedTerminals && snapshot.context && snapshot.context->isIntegratedTerminal)
        return false;
    return s_.permissions.accessibilityGranted();
}

bool SuggestionAvailabilityGate::shouldKeepVisualContext(const std::string& whileDisabledWith,
                                                         const FocusSnapshot& snapshot) const {
    if (snapshot.capability.kind == FocusCapability::Kind::supported) return false;
    if (snapshot.capability.reason != whileDisabledWith) return false;
    if (!snapshot.context || snapshot.context->isSecure) return false;
    return allowsVisualContext(snapshot);
}

VisualContextConfiguration SuggestionAvailabilityGate::visualContextConfiguration() const {
    VisualContextConfiguration configuration;
    const bool endpoint = settings_.selectedEngine == SuggestionEngineKind::openAICompatible;
    configuration.snapshotDimension = 700;
    configuration.maxImageDimension = endpoint ? 1200 : 2400;
    configuration.minRecognizedCharacterCount = 12;
    configuration.maxRecognizedCharacters = endpoint ? 5000 : 12000;
    configuration.maxSummaryCharacters = endpoint ? 1500 : 4000;
    configuration.capturesEntireWindow = !endpoint;
    return configuration;
}

}  // namespace dravel
