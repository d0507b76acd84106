#pragma once

// Pixel geometry of a captured strip of text: which pixels are ink, where
// the text lines and their baselines lie, a caret bar at the end of a line,
// the last glyph's right edge and the pitch between lines. Pure functions.
// Rows and columns are pixel indices (row 0 at the top); ranges include
// both ends.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace dravel {

struct InkCaretAnalyzer {
    struct ColumnRange {
        int lower = 0;
        int upper = 0;
        friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
    };

    struct Line {
        int topRow = 0;
        int bottomRow = 0;
        int inkLeftColumn = 0;
        int inkRightColumn = 0;
        int baselineRow = 0;
        std::optional<ColumnRange> caretBarColumns;
        std::optional<int> glyphRightColumn;
        friend bool operator==(const Line&, const Line&) = default;
    };

    struct Measurement {
        std::vector<Line> lines;
        std::optional<double> pitchRows;
        friend bool operator==(const Measurement&, const Measurement&) = default;
    };

    struct TextBand {
        int baselineRow = 0;
        int topRow = 0;
        int inkPixels = 0;
        friend bool operator==(const TextBand&, const TextBand&) = default;
    };

    struct InkMask {
        std::vector<std::uint8_t> ink;  // width x height, row-major
        std::vector<int> rowInk;
    };

    struct CaretBar {
        ColumnRange columns;
        int topRow = 0;
        int bottomRow = 0;
    };

    // Nothing for an empty strip or bytes shorter than width x height x 4.
    static std::optional<Measurement> measure(int width, int height, std::span<const std::uint8_t> bitmap);
    static std::optional<TextBand> textBand(int width, int height, std::span<const std::uint8_t> bitmap);

    // Building blocks.
    static InkMask inkMask(int width, int height, std::span<const std::uint8_t> bitmap);
    static std::vector<int> rowInkCounts(int width, int height, std::span<const std::uint8_t> bitmap);
    static std::optional<CaretBar> stripCaretBar(const std::vector<std::uint8_t>& mask, int width, int height);
    static std::vector<std::pair<int, int>> rowBands(const std::vector<int>& rowInk);
    static std::vector<std::pair<int, int>> mergingCaretRows(std::pair<int, int> caretRows,
                                                             std::vector<std::pair<int, int>> bands);
    static std::optional<Line> analyzeLine(int top, int bottom, const std::vector<std::uint8_t>& mask, int width);
    static std::optional<double> pitchRows(const std::vector<Line>& lines);
};

}  // namespace dravel
