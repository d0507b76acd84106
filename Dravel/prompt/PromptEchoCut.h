#pragma once

#include <string>
#include <string_view>

namespace dravel {

// Cuts a generated text before the first echo of the prompt's scaffolding
// (the openings of the context sections and of the surface line anywhere,
// "Writing style:" and "Written by " at the start of a line). A text without
// an echo comes back unchanged; a cut text loses its trailing white space.
std::string trimmingEchoedPromptLines(std::string_view text);

}  // namespace dravel
