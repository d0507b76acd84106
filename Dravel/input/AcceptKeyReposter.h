#pragma once

// Gives an accept key that was held back, and then not needed, to the host
// application: posts it again as this program's own synthetic key press, so
// that neither tap takes it a second time.

#include "Dravel/input/HeldAcceptPress.h"
#include "Dravel/input/InputSuppressionController.h"
#include "Platform/events/Events.h"

namespace dravel {

class AcceptKeyReposter final : public AcceptKeyReposting {
public:
    AcceptKeyReposter(platform::EventSystem& events, InputSuppressionController& suppression)
        : events_(events), suppression_(suppression) {}

    void repostAcceptKey(const HeldAcceptPress& press) override;

private:
    platform::EventSystem& events_;
    InputSuppressionController& suppression_;
};

}  // namespace dravel
