#include "Platform/sim/SimInputSources.h"

namespace dravel::sim {

SimInputSources::SimInputSources() : current_(latinLayout()) {}

platform::Subscription SimInputSources::observeSelectedKeyboardInputSourceChanged(std::function<void()> handler) {
    return changed_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

void SimInputSources::select(std::optional<platform::KeyboardInputSource> source) {
    current_ = std::move(source);
    changed_.send(true);
}

platform::KeyboardInputSource SimInputSources::latinLayout() {
    return {"com.apple.keylayout.US", std::string(platform::kTISTypeKeyboardLayout), std::nullopt};
}

platform::KeyboardInputSource SimInputSources::inputMethod(std::string mode) {
    return {"com.apple.inputmethod.Kotoeri", std::string(platform::kTISTypeKeyboardInputMode), std::move(mode)};
}

bool SimInputSources::composes() const {
    if (!current_ || current_->type == platform::kTISTypeKeyboardLayout) return false;
    return current_->inputModeID != "com.apple.inputmethod.Roman";
}

}  // namespace dravel::sim
