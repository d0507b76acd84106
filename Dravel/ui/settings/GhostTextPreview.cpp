#include "Dravel/ui/settings/GhostTextPreview.h"

#include "Platform/ui/Views.h"

#include <algorithm>
#include <cmath>

namespace dravel {

using namespace platform::ui;

Node GhostTextPreview::body() const {
    // An opacity outside 0 to 1 (or not a number) would draw the suggestion
    // stronger than its colour or not at all: it is held to the range.
    const double shown = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    std::vector<TextRun> runs{
        TextRun{typedText, FontWeight::regular, false, Paint::primary()},
        TextRun{ghostText, isBold ? FontWeight::bold : FontWeight::regular, isItalic, Paint(ghostColor.opacity(shown))},
    };
    const Shape box = Shape::roundedRectangle(8);
    Node sample = Text(std::move(runs))
                      .font(Font::system(fontSize))
                      .lineLimit(std::nullopt)
                      .fixedSize(false, true)
                      .maxWidth(infinity, Alignment::leading())
                      .accessibilityHidden();
    return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 0}, std::move(sample))
        .maxWidth(infinity, Alignment::leading())
        .padding(Edges::horizontal(), 12)
        .padding(Edges::vertical(), 10)
        .background(Paint(Color::named(Color::Semantic::textBackground)), box)
        .overlay(RoundedRectangle(8).stroke(Color::separator(), 1))
        .accessibilityLabel(accessibilityText)
        .accessibilityIdentifier(identifier);
}

}  // namespace dravel
