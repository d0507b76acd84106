#include "Dravel/overlay/MirrorOverlayView.h"

#include "Platform/foundation/Text.h"

namespace dravel {

namespace ui = platform::ui;
using ui::Paint;

Paint PopupHUDChrome::backgroundGradient() {
    static const Paint paint = Paint::linearGradient(
        std::vector<ui::Color>{ui::Color::rgb(0.17, 0.17, 0.17), ui::Color::rgb(0.11, 0.11, 0.11)},
        ui::UnitPoint::top(), ui::UnitPoint::bottom());
    return paint;
}
ui::Color PopupHUDChrome::hairline() { return ui::Color::rgb(1, 1, 1, 0.12); }
ui::Color PopupHUDChrome::selectionFill() { return ui::Color::rgb(1, 1, 1, 0.16); }
ui::Color PopupHUDChrome::primaryText() { return ui::Color::rgb(1, 1, 1, 0.95); }
ui::Color PopupHUDChrome::secondaryText() { return ui::Color::rgb(1, 1, 1, 0.5); }

ui::Node PopupHUDChrome::apply(ui::Node content, double r) {
    return std::move(content)
        .background(ui::RoundedRectangle(r, true).fill(backgroundGradient()))
        .overlay(ui::RoundedRectangle(r, true).stroke(Paint(hairline()), 0.5).padding(0.25))
        .clipShape(ui::Shape::roundedRectangle(r, true))
        .preferredColorScheme(ui::ColorScheme::dark);
}

ui::Node GhostKeycap(std::string label, bool dark) {
    const ui::Color text = dark ? ui::Color::rgb(0.65, 0.65, 0.65) : ui::Color::rgb(0.45, 0.45, 0.45);
    const ui::Color fill = dark ? ui::Color::rgb(0.18, 0.18, 0.18) : ui::Color::rgb(0.95, 0.95, 0.95);
    const ui::Color border = dark ? ui::Color::rgb(0.3, 0.3, 0.3) : ui::Color::rgb(0.8, 0.8, 0.8);
    return ui::Text(std::move(label))
        .font(ui::Font::system(10, ui::FontWeight::medium, ui::FontDesign::rounded))
        .foregroundStyle(Paint(text))
        .padding(ui::Edges::horizontal(), 5)
        .padding(ui::Edges::vertical(), 2)
        .background(ui::RoundedRectangle(6, true).fill(Paint(fill)))
        .overlay(ui::RoundedRectangle(6, true).stroke(Paint(border), 1))
        .fixedSize()
        .accessibilityIdentifier("ghost-keycap");
}

ui::Node MirrorOverlayView(const MirrorOverlayViewModel& m) {
    const auto& layout = m.layout;
    auto scaled = [&](ui::Color c, double opacity) {
        c.alpha *= opacity;
        return c;
    };
    ui::Color base = m.isCorrection ? ui::Color::rgb(0.45, 0.85, 0.45)
                                    : (m.customColor ? *m.customColor : ui::Color::rgb(0.85, 0.85, 0.85));
    ui::Font bodyFont = ui::Font::system(layout.fontSize, layout.isBold ? ui::FontWeight::bold : ui::FontWeight::regular);
    if (layout.isItalic) bodyFont = bodyFont.italicized();
    std::vector<ui::Node> texts;
    const bool highlight = !m.isCorrection && !layout.highlightedPrefix.empty() &&
                           layout.suggestionText.starts_with(layout.highlightedPrefix);
    std::string rest = layout.suggestionText;
    if (highlight) {
        ui::Font prefixFont = ui::Font::system(layout.fontSize, layout.isBold ? ui::FontWeight::heavy
                                                                              : ui::FontWeight::semibold);
        if (layout.isItalic) prefixFont = prefixFont.italicized();
        const ui::Color prefixColor = m.customColor ? *m.customColor : PopupHUDChrome::primaryText();
        texts.push_back(ui::Text(layout.highlightedPrefix)
                            .font(prefixFont)
                            .foregroundStyle(Paint(prefixColor))
                            .accessibilityIdentifier("mirror-highlight"));
        rest = layout.suggestionText.substr(layout.highlightedPrefix.size());
    }
    if (!rest.empty())
        texts.push_back(ui::Text(rest).font(bodyFont).foregroundStyle(Paint(scaled(base, m.opacity))));
    std::vector<ui::Node> row;
    row.push_back(ui::HStack(ui::HStackProps{ui::VerticalAlignment::firstTextBaseline, 0.0}, std::move(texts))
                      .lineLimit(1)
                      .accessibilityIdentifier("mirror-text"));
    if (m.keycapLabel) row.push_back(GhostKeycap(*m.keycapLabel, true));
    if (layout.isRightToLeft) std::reverse(row.begin(), row.end());
    auto content = ui::HStack(ui::HStackProps{ui::VerticalAlignment::firstTextBaseline, 6.0}, std::move(row))
                       .padding(ui::Edges::horizontal(), 10)
                       .padding(ui::Edges::vertical(), 4)
                       .frame(ui::mod::FlexFrame{.maxWidth = ui::infinity, .maxHeight = ui::infinity});
    return PopupHUDChrome::apply(std::move(content), 10).accessibilityIdentifier("mirror-card");
}

}  // namespace dravel
