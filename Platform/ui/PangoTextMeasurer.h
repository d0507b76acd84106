#pragma once

#include "Platform/ui/TextMeasurer.h"

#include <memory>
#include <string>
#include <unordered_map>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

namespace dravel::platform::ui {

// The font family and description that both measuring and drawing use, so
// drawn text has exactly the measured size. One point is one device unit.
PangoFontDescription* makeFontDescription(const Font& font);
// A layout of `text` in `font`, wrapped at `width` when given, at most
// `lineLimit` lines (0: no limit), ellipsized at the end when cut.
PangoLayout* makeLayout(cairo_t* cr, std::string_view text, const Font& font, std::optional<double> width,
                        int lineLimit, HorizontalAlignment alignment = HorizontalAlignment::leading);
// The same for a text of styled pieces: each piece in its own weight, slant
// and design and, where `colors` gives one for it, its own colour (else the
// cairo source's); pieces of code on `codeBackground` when given.
PangoLayout* makeRunsLayout(cairo_t* cr, const std::vector<TextRun>& runs, const Font& font,
                            std::optional<double> width, int lineLimit, HorizontalAlignment alignment,
                            const std::vector<std::optional<RGBA>>& colors = {},
                            std::optional<RGBA> codeBackground = std::nullopt);

// Text measurement with pango on cairo. Results are cached by text, font,
// width and line limit.
class PangoTextMeasurer final : public TextMeasurer {
public:
    PangoTextMeasurer();
    ~PangoTextMeasurer() override;
    PangoTextMeasurer(const PangoTextMeasurer&) = delete;
    PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

    TextMetrics measure(std::string_view text, const Font& font, std::optional<double> width,
                        int lineLimit) override;
    TextMetrics measureRuns(const std::vector<TextRun>& runs, const Font& font, std::optional<double> width,
                            int lineLimit) override;
    std::string truncate(std::string_view text, const Font& font, double width, TruncationMode mode) override;
    std::vector<std::size_t> characterBoundaries(std::string_view text) override;

    std::size_t cacheSize() const { return cache_.size(); }

private:
    TextMetrics measureUncached(std::string_view text, const Font& font, std::optional<double> width,
                                int lineLimit);
    void appendKeyTail(const Font& font, std::optional<double> width, int lineLimit);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unordered_map<std::string, TextMetrics> cache_;
    // Shortened texts by text, font, width and mode: a layout pass asks
    // again for every truncated text it places.
    std::unordered_map<std::string, std::string> truncations_;
    std::string keyBuffer_;
};

}  // namespace dravel::platform::ui
