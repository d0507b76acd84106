#pragma once

#include "Platform/ui/Style.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform::ui {

// One piece of a text made of several styled pieces: the pieces are set one
// after another in one paragraph and wrap together. Each piece takes the
// text's font (size and design) with its own weight and slant, and its own
// colour where it names one (else the text's foreground). A piece of code
// is set in the monospaced design on a faint background.
struct TextRun {
    std::string text;
    std::optional<FontWeight> weight;
    bool italic = false;
    std::optional<Paint> foreground;
    bool code = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// The pieces' texts joined, as the text reads.
std::string joinedText(const std::vector<TextRun>& runs);
// The font of one piece inside a text set in `base`.
Font runFont(const TextRun& run, const Font& base);
// The pieces of a text written with inline Markdown code spans: text between
// backquotes ("a `/` query") becomes a piece of code, without its quotes.
// A run of N backquotes is closed only by a run of exactly N; one space
// inside each end is dropped when both ends have one and the span is not all
// spaces; a backslash before a backquote keeps it literal outside a span. An
// unclosed run of backquotes stays as typed.
std::vector<TextRun> inlineMarkdownRuns(std::string_view text);

}  // namespace dravel::platform::ui
