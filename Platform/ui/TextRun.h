#pragma once

#include "Platform/ui/Style.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

// One piece of a text made of several styled pieces: the pieces are set one
// after another in one paragraph and wrap together. Each piece takes the
// text's font (size and design) with its own weight and slant, and its own
// colour where it names one (else the text's foreground).
struct TextRun {
    std::string text;
    std::optional<FontWeight> weight;
    bool italic = false;
    std::optional<Paint> foreground;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The pieces' texts joined, as the text reads.
std::string joinedText(const std::vector<TextRun>& runs);
// The font of one piece inside a text set in `base`.
Font runFont(const TextRun& run, const Font& base);

}  // namespace dravel::platform::ui
