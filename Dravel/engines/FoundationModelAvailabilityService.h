#pragma once

// The one shared, observable answer to whether the on-device model can be
// used: available, or unavailable with a sentence the user can read.

#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"
#include "Platform/systemmodel/SystemLanguageModel.h"

#include <functional>
#include <memory>
#include <string>

namespace dravel {

struct FoundationModelAvailabilityState {
    bool isAvailable = false;
    std::string message;  // when unavailable

    static FoundationModelAvailabilityState available() { return {true, {}}; }
    static FoundationModelAvailabilityState unavailable(std::string why) { return {false, std::move(why)}; }
    friend bool operator==(const FoundationModelAvailabilityState& a, const FoundationModelAvailabilityState& b) {
        return a.isAvailable == b.isAvailable && (a.isAvailable || a.message == b.message);
    }
};

class FoundationModelAvailabilityProviding {
public:
    virtual ~FoundationModelAvailabilityProviding() = default;
    virtual FoundationModelAvailabilityState availability() const = 0;
    virtual FoundationModelAvailabilityState currentAvailability() = 0;
    // Later changes, on the main thread.
    virtual void observe(std::function<void(const FoundationModelAvailabilityState&)> onChange) = 0;
    // The model behind the provider; only the system provider has one.
    virtual platform::SystemLanguageModel* systemModel() { return nullptr; }
};

// Over the system's model object; the same object serves the engine's sessions.
class SystemAvailabilityProvider final : public FoundationModelAvailabilityProviding {
public:
    explicit SystemAvailabilityProvider(platform::SystemLanguageModel& model) : model_(model) {}

    FoundationModelAvailabilityState availability() const override;
    FoundationModelAvailabilityState currentAvailability() override { return availability(); }
    void observe(std::function<void(const FoundationModelAvailabilityState&)> onChange) override;
    platform::SystemLanguageModel* systemModel() override { return &model_; }
    platform::SystemLanguageModel& model() { return model_; }

    static FoundationModelAvailabilityState stateFor(const platform::SystemModelAvailability& availability);

private:
    platform::SystemLanguageModel& model_;
    platform::SubscriptionSet observations_;
};

// For systems that cannot run the model at all.
class UnsupportedAvailabilityProvider final : public FoundationModelAvailabilityProviding {
public:
    static constexpr const char* kMessage = "Apple Intelligence requires macOS 26 or later. Use Open Source on this Mac.";

    FoundationModelAvailabilityState availability() const override { return currentState; }
    FoundationModelAvailabilityState currentAvailability() override { return currentState; }
    void observe(std::function<void(const FoundationModelAvailabilityState&)>) override {}

    FoundationModelAvailabilityState currentState = FoundationModelAvailabilityState::unavailable(kMessage);
};

class FoundationModelAvailabilityService {
public:
    // `provider` absent: the unsupported provider.
    explicit FoundationModelAvailabilityService(std::unique_ptr<FoundationModelAvailabilityProviding> provider,
                                                platform::Logger logger = platform::Logger("com.dravel.runtime"));
    ~FoundationModelAvailabilityService();
    FoundationModelAvailabilityService(const FoundationModelAvailabilityService&) = delete;
    FoundationModelAvailabilityService& operator=(const FoundationModelAvailabilityService&) = delete;

    // Every assignment notifies, also when the value is unchanged.
    const platform::Published<FoundationModelAvailabilityState>& state() const { return state_; }
    platform::Subscription observeState(std::function<void(const FoundationModelAvailabilityState&)> handler,
                                        bool deliverCurrent = true) {
        return state_.subscribe(std::move(handler), deliverCurrent);
    }
    FoundationModelAvailabilityProviding& provider() { return *provider_; }

    void refresh();

private:
    std::unique_ptr<FoundationModelAvailabilityProviding> provider_;
    platform::Logger logger_;
    platform::Published<FoundationModelAvailabilityState> state_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
