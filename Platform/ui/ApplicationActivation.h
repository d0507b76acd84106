#pragma once

// The application's activation policy and activation: regular (a Dock icon
// and an application menu), accessory (menu-bar only) or prohibited, and
// activating the application in front of the others.

#include "Platform/runloop/Published.h"

namespace dravel::platform::ui {

enum class ActivationPolicy { regular, accessory, prohibited };

class ApplicationActivation {
public:
    explicit ApplicationActivation(ActivationPolicy initial = ActivationPolicy::accessory) : policy_(initial) {}

    ActivationPolicy activationPolicy() const { return policy_.get(); }
    void setActivationPolicy(ActivationPolicy policy) {
        ++policyChanges_;
        policy_.set(policy);
    }
    Published<ActivationPolicy>& policy() { return policy_; }
    // How often the policy was set.
    int policyChangeCount() const { return policyChanges_; }

    // Brings the application to the front, ignoring other applications.
    void activate() {
        ++activations_;
        active_.set(true);
    }
    void deactivate() { active_.set(false); }
    bool isActive() const { return active_.get(); }
    int activationCount() const { return activations_; }

private:
    Published<ActivationPolicy> policy_;
    Published<bool> active_{false};
    int policyChanges_ = 0;
    int activations_ = 0;
};

}  // namespace dravel::platform::ui
