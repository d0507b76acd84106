#include "Dravel/input/KeyboardInputSourceMonitor.h"

#include <algorithm>

namespace dravel {

KeyboardInputSourceMonitor::KeyboardInputSourceMonitor(platform::InputSources& inputSources, platform::Logger logger)
    : inputSources_(inputSources), logger_(std::move(logger)) {
    refreshComposingState();
    observer_ = inputSources_.observeSelectedKeyboardInputSourceChanged(lifetime_.bind([this] { handleInputSourceChanged(); }));
}

KeyboardInputSourceMonitor::~KeyboardInputSourceMonitor() {
    lifetime_.invalidate();
    observer_.cancel();
}

void KeyboardInputSourceMonitor::refreshComposingState() {
    auto source = inputSources_.currentKeyboardInputSource();
    if (!source) {
        composing_ = false;
        return;
    }
    const bool isLayout = source->type && *source->type == platform::kTISTypeKeyboardLayout;
    const bool plainMode =
        source->inputModeID && std::ranges::find(nonComposingInputModeIDs, *source->inputModeID) !=
                                   nonComposingInputModeIDs.end();
    composing_ = !isLayout && !plainMode;
}

void KeyboardInputSourceMonitor::handleInputSourceChanged() {
    const bool before = composing_;
    refreshComposingState();
    if (before == composing_) return;
    logger_.info(std::string("Composing IME active changed to ") + (composing_ ? "true" : "false"));
}

std::function<bool()> KeyboardInputSourceMonitor::composingProvider() const {
    return [this, owner = lifetime_.handle()] { return owner.isAlive() && isComposingIMEActive(); };
}

}  // namespace dravel
