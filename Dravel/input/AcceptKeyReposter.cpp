#include "Dravel/input/AcceptKeyReposter.h"

namespace dravel {

void AcceptKeyReposter::repostAcceptKey(const HeldAcceptPress& press) {
    auto down = events_.createKeyboardEvent(nullptr, press.keyCode, true);
    auto up = events_.createKeyboardEvent(nullptr, press.keyCode, false);
    if (!down || !up) return;
    for (platform::Event* event : {&*down, &*up}) {
        event->setIntegerValueField(platform::EventField::eventSourceUserData,
                                    InputSuppressionController::syntheticEventMarker());
        event->setFlags(static_cast<platform::EventFlags>(press.modifierFlags));
    }
    suppression_.registerSyntheticInsertion(1);
    events_.post(platform::EventTapLocation::hid, *down);
    events_.post(platform::EventTapLocation::hid, *up);
}

}  // namespace dravel
