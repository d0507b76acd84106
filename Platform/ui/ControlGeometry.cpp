#include "Platform/ui/ControlGeometry.h"

#include "Platform/ui/Layout.h"
#include "Platform/ui/TextMeasurer.h"

#include <algorithm>

namespace dravel::platform::ui::ControlGeometry {

namespace {

double textWidth(TextMeasurer& measurer, std::string_view text, const Font& font) {
    return measurer.measure(text, font, std::nullopt, 1).size.width;
}

}  // namespace

Rect toggleControl(const Node& n) {
    const Rect r = n.contentRect.isNull() ? n.rect : n.contentRect;
    switch (n.resolved.toggleStyle) {
    case ToggleStyle::checkbox: return Rect(r.minX(), r.midY() - 7, 14, 14);
    case ToggleStyle::button: return r;
    default: {
        const Size control = LayoutEngine::switchSize(n.resolved.controlSize);
        return Rect(r.maxX() - control.width, r.midY() - control.height / 2, control.width, control.height);
    }
    }
}

Rect pickerControl(const Node& n, TextMeasurer& measurer) {
    const Rect r = n.contentRect.isNull() ? n.rect : n.contentRect;
    if (n.resolved.labelsHidden || n.text.empty()) return r;
    const Font& font = n.resolved.font;
    double controlWidth = r.width() - textWidth(measurer, n.text, font) - 8;
    if (n.resolved.pickerStyle == PickerStyle::automatic || n.resolved.pickerStyle == PickerStyle::menu) {
        double widest = 0;
        for (const auto& o : n.children)
            widest = std::max(widest, textWidth(measurer, o.kind == NodeKind::text || o.kind == NodeKind::label
                                                              ? std::string_view(o.text)
                                                              : std::string_view(),
                                                font));
        controlWidth = std::min(controlWidth, widest + 34);
    }
    return Rect(r.maxX() - controlWidth, r.minY(), controlWidth, r.height());
}

Rect focusRing(const Node& n, TextMeasurer& measurer) {
    switch (n.kind) {
    case NodeKind::toggle: return toggleControl(n);
    case NodeKind::picker: return pickerControl(n, measurer);
    default: return n.contentRect.isNull() ? n.rect : n.contentRect;
    }
}

std::vector<OptionArea> pickerOptions(const Node& n, TextMeasurer& measurer) {
    std::vector<OptionArea> out;
    const PickerStyle style = n.resolved.pickerStyle;
    const Rect c = pickerControl(n, measurer);
    const Font& font = n.resolved.font;
    if (style == PickerStyle::segmented) {
        double x = c.minX();
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            const double w = textWidth(measurer, n.children[i].text, font) + 20;
            out.push_back({i, Rect(x, c.minY(), w, c.height())});
            x += w;
        }
    } else if (style == PickerStyle::radioGroup || style == PickerStyle::inline_) {
        double y = c.minY();
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            const Size t = measurer.measure(n.children[i].text, font, std::nullopt, 1).size;
            const double h = std::max(t.height, 16.0) + 4;
            out.push_back({i, Rect(c.minX(), y, std::max(c.width(), t.width + 22), h)});
            y += h;
        }
    }
    return out;
}

}  // namespace dravel::platform::ui::ControlGeometry
