#pragma once

#include "Platform/inputsource/InputSources.h"

namespace dravel::sim {

// The selected keyboard input source of the simulated desktop. Starts with a
// plain Latin layout.
class SimInputSources final : public platform::InputSources {
public:
    SimInputSources();
    std::optional<platform::KeyboardInputSource> currentKeyboardInputSource() const override { return current_; }
    platform::Subscription observeSelectedKeyboardInputSourceChanged(std::function<void()> handler) override;

    // Selects a source (none: no current source) and posts the notification.
    void select(std::optional<platform::KeyboardInputSource> source);
    static platform::KeyboardInputSource latinLayout();
    static platform::KeyboardInputSource inputMethod(std::string mode);
    // Whether typed keys go into marked text: an input method in a mode
    // other than its Roman-letter mode.
    bool composes() const;

private:
    std::optional<platform::KeyboardInputSource> current_;
    platform::PassthroughSubject<bool> changed_;
};

}  // namespace dravel::sim
