#pragma once

#include "Platform/runloop/Published.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

inline constexpr std::string_view kTISTypeKeyboardLayout = "TISTypeKeyboardLayout";
inline constexpr std::string_view kTISTypeKeyboardInputMethodModeEnabled = "TISTypeKeyboardInputMethodModeEnabled";
inline constexpr std::string_view kTISTypeKeyboardInputMode = "TISTypeKeyboardInputMode";

// One keyboard input source as the Text Input Sources services describe it.
struct KeyboardInputSource {
    std::string sourceID;
    std::optional<std::string> type;         // the source type; absent when not reported
    std::optional<std::string> inputModeID;  // for input methods, the current mode
    friend bool operator==(const KeyboardInputSource&, const KeyboardInputSource&) = default;
};

class InputSources {
public:
    virtual ~InputSources() = default;
    virtual std::optional<KeyboardInputSource> currentKeyboardInputSource() const = 0;
    // The selected-keyboard-input-source-changed notification, delivered on
    // the main thread.
    virtual Subscription observeSelectedKeyboardInputSourceChanged(std::function<void()> handler) = 0;
};

}  // namespace dravel::platform
