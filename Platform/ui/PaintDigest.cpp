#include "Platform/ui/PaintDigest.h"

#include <bit>
#include <functional>

namespace dravel::platform::ui {

std::uint64_t PaintDigest::of(const Node& node) {
    PaintDigest digest;
    digest.addNode(node);
    return digest.value();
}

void PaintDigest::add(double value) { add(std::bit_cast<std::uint64_t>(value == 0 ? 0.0 : value)); }

void PaintDigest::add(std::string_view text) {
    add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(text)));
    add(static_cast<std::uint64_t>(text.size()));
}

void PaintDigest::add(const Rect& rect) {
    if (rect.isNull()) {
        add(std::uint64_t{0x6e756c6c});
        return;
    }
    add(rect.minX());
    add(rect.minY());
    add(rect.width());
    add(rect.height());
}

void PaintDigest::add(const Color& color) {
    add(color.semantic);
    add(color.red);
    add(color.green);
    add(color.blue);
    add(color.alpha);
}

void PaintDigest::add(const Paint& paint) {
    add(paint.kind);
    add(paint.color);
    add(paint.level);
    add(static_cast<std::uint64_t>(paint.stops.size()));
    for (const auto& stop : paint.stops) {
        add(stop.color);
        add(stop.location);
    }
    add(paint.start.x);
    add(paint.start.y);
    add(paint.end.x);
    add(paint.end.y);
    add(paint.startRadius);
    add(paint.endRadius);
    add(paint.material);
    add(paint.opacity);
}

void PaintDigest::add(const Font& font) {
    add(font.style);
    add(font.size);
    add(font.weight);
    add(font.design);
    add(font.italic);
    add(font.monospacedDigit);
}

void PaintDigest::add(const Shape& shape) {
    add(shape.kind);
    add(shape.cornerRadius);
    add(shape.continuous);
}

void PaintDigest::add(const StrokeStyle& style) {
    add(style.lineWidth);
    add(style.lineCap);
    add(style.lineJoin);
    add(style.miterLimit);
    add(static_cast<std::uint64_t>(style.dash.size()));
    for (double d : style.dash) add(d);
    add(style.dashPhase);
}

void PaintDigest::addNode(const Node& n) {
    add(n.kind);
    add(std::string_view(n.text));
    add(std::string_view(n.detail));
    add(std::string_view(n.displayText));
    add(n.truncated);
    add(n.lineCount);
    add(n.value);
    add(n.lower);
    add(n.upper);
    add(n.step);
    add(n.fraction);
    add(n.flag);
    add(n.progressStyle);
    add(n.shape);
    add(n.fillPaint);
    add(n.strokePaint);
    add(n.strokeStyle);
    add(n.rect);
    add(n.contentRect);
    add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(n.bitmap.get())));
    addResolved(n.resolved);
    addModifiers(n);
    addBehavior(n);
    addChildren(n);
}

void PaintDigest::addResolved(const Resolved& r) {
    add(r.font);
    add(r.foreground);
    add(r.tint);
    add(r.scheme);
    add(r.controlSize);
    add(r.lineLimit);
    add(r.truncation);
    add(r.multilineAlignment);
    add(r.buttonStyle);
    add(r.toggleStyle);
    add(r.pickerStyle);
    add(r.textFieldStyle);
    add(r.menuStyle);
    add(r.menuIndicatorVisible);
    add(r.labelStyle);
    add(r.labelsHidden);
    add(r.enabled);
    add(r.inForm);
    add(r.inMenu);
}

// The modifiers that change how a node paints; the matrix, clip and opacity
// they lead to are part of what the painter records beside the digest.
void PaintDigest::addModifiers(const Node& n) {
    for (const auto& m : n.modifiers) {
        if (auto* o = std::get_if<mod::Opacity>(&m)) {
            add(std::uint64_t{1});
            add(o->value);
        } else if (auto* off = std::get_if<mod::Offset>(&m)) {
            add(std::uint64_t{2});
            add(off->x);
            add(off->y);
        } else if (auto* sc = std::get_if<mod::Scale>(&m)) {
            add(std::uint64_t{3});
            add(sc->x);
            add(sc->y);
            add(sc->anchor.x);
            add(sc->anchor.y);
        } else if (auto* rot = std::get_if<mod::Rotation>(&m)) {
            add(std::uint64_t{4});
            add(rot->degrees);
            add(rot->anchor.x);
            add(rot->anchor.y);
        } else if (auto* sh = std::get_if<mod::ShadowMod>(&m)) {
            add(std::uint64_t{5});
            add(sh->color);
            add(sh->radius);
            add(sh->x);
            add(sh->y);
        } else if (auto* clip = std::get_if<mod::Clip>(&m)) {
            add(std::uint64_t{6});
            add(clip->shape);
        } else if (std::holds_alternative<mod::Hidden>(m)) {
            add(std::uint64_t{7});
        } else if (std::holds_alternative<mod::Background>(m)) {
            add(std::uint64_t{8});
        } else if (std::holds_alternative<mod::Overlay>(m)) {
            add(std::uint64_t{9});
        }
    }
}

void PaintDigest::addBehavior(const Node& n) {
    if (!n.behavior) return;
    const NodeBehavior& b = *n.behavior;
    if (b.isOn.get) add(b.isOn.get());
    if (b.number.get) add(b.number.get());
    if (b.text.get) add(std::string_view(b.text.get()));
    for (const auto& run : b.runs) {
        add(std::string_view(run.text));
        add(run.weight);
        add(run.italic);
        add(run.foreground);
        add(run.code);
    }
    for (double t : b.ticks) add(t);
    for (const auto& m : b.marks) {
        add(m.kind);
        add(m.x);
        add(m.y);
        add(static_cast<std::uint64_t>(m.series));
        add(m.color);
        add(m.opacity);
    }
    if (n.kind == NodeKind::chart) {
        const ChartConfig& c = b.chart;
        add(c.yLower);
        add(c.yUpper);
        add(c.interpolation);
        add(c.xAxisHidden);
        add(c.yAxisHidden);
        add(c.xIsDate);
        add(c.yTickCount);
        add(c.yAxisLeading);
    }
}

// What containers draw for their children: a picker their titles and which
// one is chosen, a list the highlight of the chosen row, a form the boxes
// around its rows.
void PaintDigest::addChildren(const Node& n) {
    const bool picker = n.kind == NodeKind::picker, list = n.kind == NodeKind::list;
    if (!picker && !list && n.kind != NodeKind::form && n.kind != NodeKind::section) return;
    AnyValue selection;
    if ((picker || list) && n.behavior && n.behavior->selection.get) selection = n.behavior->selection.get();
    auto chosen = [&](const Node& c) {
        auto tag = c.tagValue();
        return tag && selection.hasValue() && *tag == selection;
    };
    if (picker) {
        for (const auto& c : n.children) {
            add(c.kind);
            add(std::string_view(c.text));
            add(std::string_view(c.children.empty() ? std::string_view() : std::string_view(c.children[0].text)));
            add(chosen(c));
        }
        return;
    }
    auto members = [&](auto& self, const Node& parent) -> void {
        for (const auto& c : parent.children) {
            const bool flattened = c.kind == NodeKind::group || c.kind == NodeKind::forEach ||
                                   (!list && c.kind == NodeKind::component && c.modifiers.empty());
            if (flattened && (list || c.modifiers.empty())) {
                self(self, c);
                continue;
            }
            if (c.kind == NodeKind::empty) continue;
            add(c.kind);
            add(c.rect);
            if (list) add(chosen(c));
        }
    };
    members(members, n);
}

}  // namespace dravel::platform::ui
