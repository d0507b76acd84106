#pragma once

#include "Dravel/app/AppContext.h"
#include "Dravel/settings/SuggestionConfiguration.h"
#include "Dravel/settings/SuggestionSettingsModel.h"

#include "Platform/runloop/Published.h"

#include <memory>
#include <optional>
#include <string>

namespace dravel {

// The composition root: builds every long-lived service once, in a fixed
// order, hands each the collaborators it needs, and wires the change
// subscriptions between them. Bound to the main thread; lives as long as the
// process.
//
// Services that are not part of this build yet keep their place in the
// construction order below, as comments, so that each arrives where it
// belongs.
class DravelAppEnvironment {
public:
    static constexpr const char* unitTestHostVariable = "XCTestConfigurationFilePath";
    static constexpr const char* selfCaptureElementIdentifier = "com.dravel.settings.context.live-preview";
    static constexpr const char* credentialServiceSuffix = ".openai-compatible-endpoint";
    static constexpr const char* credentialFallbackIdentifier = "com.orvane.glimbo";
    static constexpr const char* credentialAccount = "api-key";
    static constexpr const char* totalAcceptedWordCountKey = "dravelTotalAcceptedWordCount";

    explicit DravelAppEnvironment(AppContext& context);
    ~DravelAppEnvironment();
    DravelAppEnvironment(const DravelAppEnvironment&) = delete;
    DravelAppEnvironment& operator=(const DravelAppEnvironment&) = delete;

    // The one configuration record of the suggestion pipeline.
    static SuggestionConfiguration makeSuggestionConfiguration();
    // The endpoint credential store's service name: the bundle's identifier,
    // or the fallback when it has none, followed by the endpoint suffix.
    static std::string credentialServiceName(const std::optional<std::string>& bundleIdentifier);

    SuggestionSettingsModel& suggestionSettings() { return *suggestionSettings_; }
    const SuggestionConfiguration& configuration() const { return configuration_; }
    bool isUnitTestHost() const { return isUnitTestHost_; }
    // This application's own bundle identifier, when the bundle has one.
    const std::optional<std::string>& ownBundleIdentifier() const { return ownBundleIdentifier_; }

private:
    void wireSubscriptions();

    AppContext& context_;
    platform::SubscriptionSet cancellables_;
    SuggestionConfiguration configuration_;
    std::optional<std::string> ownBundleIdentifier_;
    bool isUnitTestHost_ = false;

    std::unique_ptr<SuggestionSettingsModel> suggestionSettings_;
};

}  // namespace dravel
