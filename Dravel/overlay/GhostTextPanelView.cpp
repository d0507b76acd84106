#include "Dravel/overlay/GhostTextPanelView.h"

#include <cmath>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"

namespace dravel {

using platform::Color;

const platform::Font& GhostTextPanelView::keycapFont() {
    static const platform::Font font =
        *platform::FontCatalog::shared().systemFont(10, platform::FontWeight::medium());
    return font;
}

double GhostTextPanelView::keycapWidth(std::string_view label) {
    return std::ceil(platform::TextLine::width(label, keycapFont())) + 10;
}

GhostTextPanelView::KeycapColors GhostTextPanelView::keycapColors(bool dark) {
    if (dark) return {Color::gray(0.18), Color::gray(0.3), Color::gray(0.65)};
    return {Color::gray(0.95), Color::gray(0.8), Color::gray(0.45)};
}

void GhostTextPanelView::draw(platform::Canvas& canvas, double panelHeight) const {
    if (!content_ || !canvas.isValid()) return;
    const Content& c = *content_;
    auto toCanvas = [&](double x, double y) {
        return Point{x - c.panelOrigin.x, panelHeight - (y - c.panelOrigin.y)};
    };
    for (const auto& row : c.layout.rows) {
        if (row.text.empty()) continue;
        const platform::TextLine line(row.text, c.layout.font);
        canvas.drawLine(line, toCanvas(row.penX, row.baselineY), c.textColor);
    }
    if (!c.keycapLabel || !c.layout.keycapFrame) return;
    const Rect frame = *c.layout.keycapFrame;
    const Point topLeft = toCanvas(frame.minX(), frame.maxY());
    const Rect box(topLeft.x, topLeft.y, frame.width(), frame.height());
    const KeycapColors colors = keycapColors(c.isDarkAppearance);
    // A 1 pt border inside the frame, 0.5 pt in from its edge; the corners
    // are rounded by leaving their outermost pixels to the fill only.
    const Rect inner = box.insetBy(0.5, 0.5);
    canvas.fillRect(inner.insetBy(1, 0), colors.border);
    canvas.fillRect(inner.insetBy(0, 1), colors.border);
    canvas.fillRect(inner.insetBy(1, 1), colors.fill);
    const platform::TextLine label(*c.keycapLabel, keycapFont());
    const double labelHeight = label.ascent() + label.descent();
    const double x = box.midX() - label.width() / 2;
    const double baseline = box.midY() - labelHeight / 2 + label.ascent();
    canvas.drawLine(label, Point{x, baseline}, colors.label);
}

const std::vector<GhostTextColorPreset>& GhostTextColorPreset::presets() {
    static const std::vector<GhostTextColorPreset> list{
        {"automatic", "Automatic", std::nullopt}, {"blue", "Blue", "3B82F6"},     {"green", "Green", "22C55E"},
        {"purple", "Purple", "A855F7"},           {"orange", "Orange", "F97316"}, {"pink", "Pink", "EC4899"},
        {"red", "Red", "EF4444"},                 {"yellow", "Yellow", "EAB308"}, {"teal", "Teal", "14B8A6"},
        {"cyan", "Cyan", "06B6D4"},               {"indigo", "Indigo", "6366F1"}, {"white", "White", "FFFFFF"},
    };
    return list;
}

GhostTextColorPreset GhostTextColorPreset::preset(const std::optional<std::string>& hex) {
    const auto& list = presets();
    if (!hex) return list.front();
    const std::string wanted = platform::text::uppercased(platform::text::trimmingWhitespace(*hex));
    for (const auto& p : list)
        if (p.hex && platform::text::uppercased(*p.hex) == wanted) return p;
    return list.front();
}

std::optional<Color> colorFromHexString(std::string_view text) {
    std::string_view s = platform::text::trimmingWhitespace(text);
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() != 6) return std::nullopt;
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            const char ch = s[static_cast<std::size_t>(i * 2 + j)];
            int d = 0;
            if (ch >= '0' && ch <= '9') d = ch - '0';
            else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
            else return std::nullopt;
            v = v * 16 + d;
        }
        values[i] = v;
    }
    return Color{values[0] / 255.0, values[1] / 255.0, values[2] / 255.0, 1};
}

}  // namespace dravel
