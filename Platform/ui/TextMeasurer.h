#pragma once

#include "Platform/ui/Style.h"
#include "Platform/ui/TextRun.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform::ui {

struct TextMetrics {
    Size size;
    int lineCount = 0;
    bool truncated = false;  // more lines than the limit
    double firstBaseline = 0;
};

// Measures text for layout. The layout pass depends only on this interface,
// so the text engine behind it can change.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // `width`: wrap at this width (none: one line per paragraph).
    // `lineLimit`: at most this many lines (0: no limit).
    virtual TextMetrics measure(std::string_view text, const Font& font, std::optional<double> width,
                                int lineLimit) = 0;
    // The same for a text of styled pieces set in `font`; by default
    // measured as the joined text in `font` alone.
    virtual TextMetrics measureRuns(const std::vector<TextRun>& runs, const Font& font, std::optional<double> width,
                                    int lineLimit) {
        return measure(joinedText(runs), font, width, lineLimit);
    }
    // The text as shown on one line of `width`, shortened with "…" where
    // `mode` says when it does not fit.
    virtual std::string truncate(std::string_view text, const Font& font, double width, TruncationMode mode) = 0;
    // Byte offsets where a user-perceived character starts (and the end).
    virtual std::vector<std::size_t> characterBoundaries(std::string_view text) = 0;
};

}  // namespace dravel::platform::ui
