#pragma once

#include "Platform/fonts/Font.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/sim/TextLayout.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel::sim {

// Lays out a field's text in the face the screen draws it in (the element's
// font by name, else its family, else the system font), with the fonts
// facility's shaping: lines wrap after the last space that fits the width
// (inside a word when none does), and the advances are those of each line
// shaped as a whole, so what Accessibility reports is where the glyphs are
// drawn. Keeps the layout of the last text it was asked about; main thread.
class FontTextLayout final : public TextLayout {
public:
    std::vector<Line> lines(const std::u16string& text, double width, const SimFont& font) const override;
    double advance(const std::u16string& text, long from, long to, const SimFont& font) const override;
    double lineHeight(const SimFont& font) const override;

    // The face a field's font is drawn in.
    static std::optional<platform::Font> face(const SimFont& font);

private:
    struct Cached {
        std::u16string text;
        std::string name;
        std::string family;
        double pointSize = 0;
        double width = 0;
        std::vector<Line> lines;
        std::vector<std::optional<platform::TextLine>> shaped;  // per line, on demand
    };
    bool holds(const std::u16string& text, const SimFont& font) const;
    const platform::TextLine* shapedLine(std::size_t index, const platform::Font& face) const;

    mutable std::optional<Cached> cached_;
};

}  // namespace dravel::sim
