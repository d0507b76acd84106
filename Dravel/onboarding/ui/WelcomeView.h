#pragma once

#include "Dravel/onboarding/ui/WelcomeServices.h"

#include "Platform/ui/Node.h"

namespace dravel {

class LocalKeyEventMonitors;
class WelcomeFlowModel;

// The welcome window's content: the progress pips on the middle steps, one
// step at a time sliding in the direction of the move, and the Back/Continue
// bar of the middle steps. The flow model decides; this draws it.
struct WelcomeView {
    static constexpr const char* stepIdentifierPrefix = "onboarding.step.";

    WelcomeFlowModel& flow;
    WelcomeServices& services;
    LocalKeyEventMonitors& keyMonitors;

    platform::ui::Node body() const;
    // The permissions step used while the permission half supplies none.
    static platform::ui::Node fallbackPermissionStep(PermissionManager& permissions);
};

}  // namespace dravel
