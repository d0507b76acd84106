#pragma once

// Whether the pipeline may suggest at all, and whether screen context may be
// captured: the settings in force, Low Power Mode, the permissions, the
// application and web domain of the focus, terminals and the field itself.
// Turns predictions off with the reason the user sees, and back on when
// nothing forbids them any more. Main thread.

#include "Dravel/context/ContextInterfaces.h"
#include "Dravel/focus/FocusTrackingModel.h"
#include "Dravel/input/PermissionManager.h"
#include "Dravel/input/PowerMonitors.h"
#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/settings/SuggestionSettingsSnapshot.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/log/Logger.h"

#include <optional>
#include <string>

namespace dravel {

// What turning predictions off and on needs of the pipeline around it. The
// coordinator implements it.
class SuggestionAvailabilityHost {
public:
    virtual ~SuggestionAvailabilityHost() = default;
    virtual const SuggestionPipelinePhase& phase() const = 0;
    virtual void setPhase(SuggestionPipelinePhase phase) = 0;
    // A suggestion is on screen or tracked.
    virtual bool hasShownSuggestion() const = 0;
    // The overlay forgets the key it was told about last.
    virtual void forgetOverlayInput() = 0;
    // Ends all work and state of the pipeline and hides the suggestion with
    // `reason`; the screen context stops too when `stopsVisualContext`.
    virtual void shutDownPipeline(const std::string& reason, bool stopsVisualContext) = 0;
};

class SuggestionAvailabilityGate {
public:
    // The services the gate reads. References must outlive it.
    struct Services {
        SuggestionFocusProviding& focusModel;
        SuggestionPermissionProviding& permissions;
        SuggestionLowPowerModeProviding& lowPowerMode;
        platform::UserDefaults& userDefaults;
    };

    SuggestionAvailabilityGate(Services services, SuggestionAvailabilityHost& host);

    void useSettings(const SuggestionSettingsSnapshot& settings) { settings_ = settings; }

    // Why no suggestion may be made for the focus; none when one may.
    std::optional<std::string> disableReason(const FocusSnapshot& snapshot) const;
    // Whether the screen around the focus may be captured.
    bool allowsVisualContext(const FocusSnapshot& snapshot) const;
    // Whether the screen context survives predictions turning off with
    // `whileDisabledWith` (a field that cannot be read, but may be seen).
    bool shouldKeepVisualContext(const std::string& whileDisabledWith, const FocusSnapshot& snapshot) const;
    // What the screen-context capture works with for the selected engine.
    VisualContextConfiguration visualContextConfiguration() const;

    // Turns predictions off, or back on when nothing forbids them.
    void reevaluatePredictionAvailability();
    void disablePredictions(const std::string& reason, bool preservingVisualContext);

private:
    bool isAlreadyDisabled(const std::string& reason) const;

    Services s_;
    SuggestionAvailabilityHost& host_;
    SuggestionSettingsSnapshot settings_;
    platform::Logger log_;
};

}  // namespace dravel
