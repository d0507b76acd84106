#pragma once

#include "Platform/inputsource/InputSources.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Lifetime.h"

#include <array>
#include <memory>
#include <string_view>

namespace dravel {

// Input-mode identifiers of input methods that type plain letters.
inline constexpr std::array<std::string_view, 1> nonComposingInputModeIDs{"com.apple.inputmethod.Roman"};

// Whether a composing input method is selected, following the system's
// selected-input-source notification. Main thread only.
class KeyboardInputSourceMonitor {
public:
    // `logger` is the application logger ("com.dravel.app").
    KeyboardInputSourceMonitor(platform::InputSources& inputSources, platform::Logger logger);
    ~KeyboardInputSourceMonitor();

    bool isComposingIMEActive() const { return composing_; }
    void handleInputSourceChanged();
    void refreshComposingState();

    // A provider for the inserter that reads this monitor while it exists.
    std::function<bool()> composingProvider() const;

private:
    platform::InputSources& inputSources_;
    platform::Logger logger_;
    bool composing_ = false;
    platform::Subscription observer_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
