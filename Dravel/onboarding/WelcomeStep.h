#pragma once

#include "Platform/foundation/Geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace dravel {

// The six steps of the welcome flow, in their fixed order.
enum class WelcomeStep { welcome = 0, permissions = 1, templateStep = 2, personalize = 3, keybind = 4, done = 5 };

inline constexpr std::array kAllWelcomeSteps{WelcomeStep::welcome,     WelcomeStep::permissions,
                                             WelcomeStep::templateStep, WelcomeStep::personalize,
                                             WelcomeStep::keybind,     WelcomeStep::done};

constexpr std::int64_t rawValue(WelcomeStep step) { return static_cast<std::int64_t>(step); }
// The step of a raw value 0 to 5; none otherwise.
std::optional<WelcomeStep> welcomeStep(std::int64_t rawValue);
std::optional<WelcomeStep> previous(WelcomeStep step);
std::optional<WelcomeStep> next(WelcomeStep step);
// The content size the window takes for the step (every step is 640 wide).
platform::Size preferredWindowSize(WelcomeStep step);
// The steps that show progress pips: every step but the first and the last.
std::span<const WelcomeStep> progressSteps();
// The step's 1-based position among the progress steps; none for the others.
std::optional<int> progressPosition(WelcomeStep step);
const char* toString(WelcomeStep step);

}  // namespace dravel
