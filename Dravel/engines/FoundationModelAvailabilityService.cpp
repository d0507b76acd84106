#include "Dravel/engines/FoundationModelAvailabilityService.h"

namespace dravel {

FoundationModelAvailabilityState SystemAvailabilityProvider::stateFor(
    const platform::SystemModelAvailability& availability) {
    using R = platform::SystemModelUnavailableReason;
    if (availability.isAvailable) return FoundationModelAvailabilityState::available();
    switch (availability.reason) {
        case R::deviceNotEligible:
            return FoundationModelAvailabilityState::unavailable("This Mac is not eligible for Apple Intelligence.");
        case R::appleIntelligenceNotEnabled:
            return FoundationModelAvailabilityState::unavailable("Apple Intelligence is turned off in System Settings.");
        case R::modelNotReady:
            return FoundationModelAvailabilityState::unavailable(
                "The Apple on-device model is still preparing or downloading.");
        case R::unknown: break;
    }
    return FoundationModelAvailabilityState::unavailable(
        "The Apple on-device model is unavailable for an unknown reason.");
}

FoundationModelAvailabilityState SystemAvailabilityProvider::availability() const {
    return stateFor(model_.availability());
}

void SystemAvailabilityProvider::observe(std::function<void(const FoundationModelAvailabilityState&)> onChange) {
    // The model's notice comes on the main thread; the state is read afresh
    // there, so changes close together may arrive as one report.
    observations_.insert(model_.observeAvailability([this, onChange = std::move(onChange)] {
        onChange(availability());
    }));
}

FoundationModelAvailabilityService::FoundationModelAvailabilityService(
    std::unique_ptr<FoundationModelAvailabilityProviding> provider, platform::Logger logger)
    : provider_(provider ? std::move(provider) : std::make_unique<UnsupportedAvailabilityProvider>()),
      logger_(std::move(logger)),
      state_(provider_->availability()) {
    provider_->observe(
        lifetime_.bind([this](const FoundationModelAvailabilityState& state) { state_.set(state); }));
}

FoundationModelAvailabilityService::~FoundationModelAvailabilityService() { lifetime_.invalidate(); }

void FoundationModelAvailabilityService::refresh() {
    FoundationModelAvailabilityState previous = state_.get();
    state_.set(provider_->currentAvailability());
    const auto& now = state_.get();
    if (!(now == previous)) {
        logger_.info("Foundation model availability changed: " +
                     (now.isAvailable ? std::string("Apple Intelligence is available.") : now.message));
    }
}

}  // namespace dravel
