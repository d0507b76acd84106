#pragma once

// The words that belong to the Mac's desktop rather than Linux's, for the
// checks that the real desktop's texts say what is true there.

#include "Platform/ui/Inspector.h"
#include "Platform/ui/Window.h"

#include <string>
#include <string_view>
#include <vector>

namespace dravel::testing {

// Whether `text` names the Mac, macOS, Apple and its products (Apple
// Intelligence and its Foundation models, Screen Recording, Low Power Mode,
// Reduce Motion, the Applications folder, Quartz's CGEvent taps, the
// workspace, Homebrew, an information file's keys), its settings, menu bar,
// login items, keychain or its modifier-key glyphs.
bool namesTheMac(std::string_view text);

// Every text `window` shows (texts, titles, placeholders, section headers
// and footers, help and accessibility labels) that names the Mac.
std::vector<std::string> macTextsShownIn(const platform::ui::Inspector& inspect, const platform::ui::Window& window);

}  // namespace dravel::testing
