#include "Platform/ui/Layout.h"
#include "Platform/fonts/Bitmap.h"

#include "Platform/ui/TextMeasurer.h"
#include "Platform/ui/UIRuntime.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dravel::platform::ui {

namespace {
double along(Size s, bool h) { return h ? s.width : s.height; }
double across(Size s, bool h) { return h ? s.height : s.width; }
Proposal makeProposal(std::optional<double> a, std::optional<double> c, bool h) {
    return h ? Proposal{a, c} : Proposal{c, a};
}
bool isFinite(const std::optional<double>& v) { return v && std::isfinite(*v); }
double finiteOr(const std::optional<double>& v, double fallback) { return isFinite(v) ? *v : fallback; }
// Flexible dimension: the proposal when given (infinity included), else the ideal.
double flex(const std::optional<double>& v, double ideal) { return v ? *v : ideal; }

double alignOffset(HorizontalAlignment a, double room, double size) {
    switch (a) {
    case HorizontalAlignment::leading: return 0;
    case HorizontalAlignment::center: return (room - size) / 2;
    case HorizontalAlignment::trailing: return room - size;
    }
    return 0;
}
double alignOffset(VerticalAlignment a, double room, double size) {
    switch (a) {
    case VerticalAlignment::top: return 0;
    case VerticalAlignment::bottom: return room - size;
    default: return (room - size) / 2;
    }
}
Rect aligned(Size s, Rect r, Alignment a) {
    return Rect(r.minX() + alignOffset(a.horizontal, r.width(), s.width),
                r.minY() + alignOffset(a.vertical, r.height(), s.height), s.width, s.height);
}
Size clampInfinite(Size s, Rect r) {
    return {std::isfinite(s.width) ? s.width : r.width(), std::isfinite(s.height) ? s.height : r.height()};
}
bool isLayoutModifier(const Modifier& m) {
    return std::holds_alternative<mod::Padding>(m) || std::holds_alternative<mod::Frame>(m) ||
           std::holds_alternative<mod::FlexFrame>(m) || std::holds_alternative<mod::FixedSize>(m) ||
           std::holds_alternative<mod::Background>(m) || std::holds_alternative<mod::Overlay>(m);
}
bool hasLayoutModifiers(const Node& n) {
    return std::any_of(n.modifiers.begin(), n.modifiers.end(), isLayoutModifier);
}
double priorityOf(const Node& n) {
    auto* p = n.findModifier<mod::LayoutPriority>();
    return p ? p->value : 0;
}
}  // namespace

Size LayoutEngine::switchSize(ControlSize s) {
    switch (s) {
    case ControlSize::mini: return {26, 15};
    case ControlSize::small: return {32, 18};
    default: return {38, 22};
    }
}

double LayoutEngine::buttonPadding(ControlSize s) {
    switch (s) {
    case ControlSize::mini: return 4;
    case ControlSize::small: return 6;
    case ControlSize::large: return 12;
    default: return 8;
    }
}

double LayoutEngine::controlHeight(ControlSize s) {
    switch (s) {
    case ControlSize::mini: return 15;
    case ControlSize::small: return 18;
    case ControlSize::large: return 28;
    case ControlSize::extraLarge: return 34;
    default: return 22;
    }
}

LayoutEngine::LayoutEngine(UIRuntime& runtime) : runtime_(runtime), text_(runtime.measurer()) {}

static void clearCaches(Node& n) {
    n.cacheCount = 0;
    for (auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m)) clearCaches(*b->node);
        else if (auto* o = std::get_if<mod::Overlay>(&m)) clearCaches(*o->node);
    }
    for (auto& c : n.children) clearCaches(c);
}

Size LayoutEngine::layoutRoot(Node& root, std::optional<double> width, std::optional<double> height) {
    clearCaches(root);
    Size s = sizeThatFits(root, {width, height});
    Rect room(0, 0, width.value_or(s.width), height.value_or(s.height));
    s = clampInfinite(s, room);
    place(root, aligned(s, room, Alignment::center()));
    return room.size;
}

Size LayoutEngine::sizeThatFits(Node& n, Proposal p) {
    for (int i = 0; i < n.cacheCount; ++i)
        if (n.cache[i].w == p.width && n.cache[i].h == p.height) return n.cache[i].size;
    Size s = measureLayer(n, p, n.modifiers.size());
    auto& slot = n.cache[n.cacheCount < 4 ? n.cacheCount++ : 3];
    slot = {p.width, p.height, s};
    return s;
}

void LayoutEngine::place(Node& n, Rect r) {
    n.rect = r;
    n.identifiedRect = Rect::null();
    n.focusRingAreaRect = Rect::null();
    placeLayer(n, r, n.modifiers.size());
}

Size LayoutEngine::measureLayer(Node& n, Proposal p, std::size_t k) {
    while (k > 0 && !isLayoutModifier(n.modifiers[k - 1])) --k;
    if (k == 0) return measureContent(n, p);
    const Modifier& m = n.modifiers[k - 1];
    if (auto* pad = std::get_if<mod::Padding>(&m)) {
        double l = (pad->edges & EdgeSet(Edge::leading)) ? pad->amount : 0;
        double t = (pad->edges & EdgeSet(Edge::trailing)) ? pad->amount : 0;
        double top = (pad->edges & EdgeSet(Edge::top)) ? pad->amount : 0;
        double b = (pad->edges & EdgeSet(Edge::bottom)) ? pad->amount : 0;
        Proposal cp{p.width ? std::optional(std::max(0.0, *p.width - l - t)) : std::nullopt,
                    p.height ? std::optional(std::max(0.0, *p.height - top - b)) : std::nullopt};
        Size s = measureLayer(n, cp, k - 1);
        return {s.width + l + t, s.height + top + b};
    }
    if (auto* f = std::get_if<mod::Frame>(&m)) {
        Proposal cp{f->width ? f->width : p.width, f->height ? f->height : p.height};
        Size s = (f->width && f->height) ? Size{} : measureLayer(n, cp, k - 1);
        return {f->width.value_or(s.width), f->height.value_or(s.height)};
    }
    if (auto* f = std::get_if<mod::FlexFrame>(&m)) {
        auto dim = [](std::optional<double> proposed, std::optional<double> mn, std::optional<double> ideal,
                      std::optional<double> mx) {
            std::optional<double> q = proposed ? proposed : ideal;
            if (q) {
                if (mn && *mn > *q) q = *mn;
                if (mx && *mx < *q) q = *mx;
            }
            return q;
        };
        Proposal cp{dim(p.width, f->minWidth, f->idealWidth, f->maxWidth),
                    dim(p.height, f->minHeight, f->idealHeight, f->maxHeight)};
        Size s = measureLayer(n, cp, k - 1);
        auto result = [](double child, std::optional<double> q, std::optional<double> mn, std::optional<double> mx) {
            double r = child;
            if (mn) r = std::max(*mn, q ? std::min(r, *q) : r);
            if (mx) r = std::min(*mx, q ? std::max(r, *q) : r);
            return r;
        };
        return {result(s.width, cp.width, f->minWidth, f->maxWidth),
                result(s.height, cp.height, f->minHeight, f->maxHeight)};
    }
    if (auto* fs = std::get_if<mod::FixedSize>(&m)) {
        return measureLayer(n, {fs->horizontal ? std::nullopt : p.width, fs->vertical ? std::nullopt : p.height},
                            k - 1);
    }
    return measureLayer(n, p, k - 1);
}

void LayoutEngine::placeLayer(Node& n, Rect r, std::size_t k) {
    while (k > 0 && !isLayoutModifier(n.modifiers[k - 1])) {
        if (std::holds_alternative<mod::Identifier>(n.modifiers[k - 1])) n.identifiedRect = r;
        else if (std::holds_alternative<mod::FocusRingArea>(n.modifiers[k - 1])) n.focusRingAreaRect = r;
        --k;
    }
    if (k == 0) {
        n.contentRect = r;
        placeContent(n, r);
        return;
    }
    Modifier& m = n.modifiers[k - 1];
    if (auto* pad = std::get_if<mod::Padding>(&m)) {
        double l = (pad->edges & EdgeSet(Edge::leading)) ? pad->amount : 0;
        double t = (pad->edges & EdgeSet(Edge::trailing)) ? pad->amount : 0;
        double top = (pad->edges & EdgeSet(Edge::top)) ? pad->amount : 0;
        double b = (pad->edges & EdgeSet(Edge::bottom)) ? pad->amount : 0;
        placeLayer(n, Rect(r.minX() + l, r.minY() + top, std::max(0.0, r.width() - l - t),
                           std::max(0.0, r.height() - top - b)), k - 1);
    } else if (auto* f = std::get_if<mod::Frame>(&m)) {
        Size s = measureLayer(n, {r.width(), r.height()}, k - 1);
        if (f->width) s.width = std::min(s.width, r.width());
        if (f->height) s.height = std::min(s.height, r.height());
        s = clampInfinite(s, r);
        placeLayer(n, aligned(s, r, f->alignment), k - 1);
    } else if (auto* ff = std::get_if<mod::FlexFrame>(&m)) {
        Size s = clampInfinite(measureLayer(n, {r.width(), r.height()}, k - 1), r);
        s.width = std::min(s.width, r.width());
        s.height = std::min(s.height, r.height());
        placeLayer(n, aligned(s, r, ff->alignment), k - 1);
    } else if (auto* fs = std::get_if<mod::FixedSize>(&m)) {
        Size s = measureLayer(n, {fs->horizontal ? std::nullopt : std::optional(r.width()),
                                  fs->vertical ? std::nullopt : std::optional(r.height())},
                              k - 1);
        placeLayer(n, aligned(clampInfinite(s, r), r, Alignment::center()), k - 1);
    } else if (auto* bg = std::get_if<mod::Background>(&m)) {
        placeLayer(n, r, k - 1);
        Size s = clampInfinite(sizeThatFits(*bg->node, {r.width(), r.height()}), r);
        place(*bg->node, aligned(s, r, bg->alignment));
    } else if (auto* ov = std::get_if<mod::Overlay>(&m)) {
        placeLayer(n, r, k - 1);
        Size s = clampInfinite(sizeThatFits(*ov->node, {r.width(), r.height()}), r);
        place(*ov->node, aligned(s, r, ov->alignment));
    } else {
        placeLayer(n, r, k - 1);
    }
}

void LayoutEngine::collectMembers(Node& n, std::vector<Node*>& out, int axisHint) {
    for (auto& c : n.children) {
        if (c.kind == NodeKind::empty && c.modifiers.empty()) continue;
        const bool transparent =
            (c.kind == NodeKind::group || c.kind == NodeKind::forEach || c.kind == NodeKind::component) &&
            !hasLayoutModifiers(c);
        if (transparent) {
            collectMembers(c, out, axisHint);
            continue;
        }
        if (c.kind == NodeKind::spacer || c.kind == NodeKind::divider) c.step = axisHint;
        out.push_back(&c);
    }
}

void LayoutEngine::allocate(const std::vector<Node*>& members, double total, std::optional<double> cross,
                            bool h, double spacing, std::vector<Size>& sizes) {
    const std::size_t count = members.size();
    sizes.assign(count, Size{});
    double remaining = total - spacing * double(count > 0 ? count - 1 : 0);
    std::vector<double> minA(count), flexA(count), prio(count);
    for (std::size_t i = 0; i < count; ++i) {
        minA[i] = along(sizeThatFits(*members[i], makeProposal(0.0, cross, h)), h);
        double maxA = along(sizeThatFits(*members[i], makeProposal(infinity, cross, h)), h);
        flexA[i] = maxA - minA[i];
        prio[i] = priorityOf(*members[i]);
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (prio[a] != prio[b]) return prio[a] > prio[b];
        return flexA[a] < flexA[b];
    });
    std::size_t i = 0;
    while (i < count) {
        // One priority group at a time; lower groups keep at least their minimum.
        std::size_t j = i;
        while (j < count && prio[order[j]] == prio[order[i]]) ++j;
        double reserved = 0;
        for (std::size_t k = j; k < count; ++k) reserved += minA[order[k]];
        double room = remaining - reserved;
        // Members that take any room they are given (spacers, views framed
        // to an infinite width) come last and keep only their minimum while
        // the others share the room: a text beside a spacer gets the width
        // it needs before the spacer takes what is left.
        const std::size_t firstGreedy = static_cast<std::size_t>(
            std::find_if(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j),
                         [&](std::size_t m) { return std::isinf(flexA[m]); }) -
            order.begin());
        double greedyMinimum = 0;
        for (std::size_t k = firstGreedy; k < j; ++k) greedyMinimum += minA[order[k]];
        for (std::size_t k = i; k < j; ++k) {
            const double held = k < firstGreedy ? greedyMinimum : 0;
            const double left = double((k < firstGreedy ? firstGreedy : j) - k);
            double share = std::max(0.0, (room - held) / left);
            Size s = sizeThatFits(*members[order[k]], makeProposal(share, cross, h));
            sizes[order[k]] = s;
            room -= along(s, h);
            remaining -= along(s, h);
        }
        i = j;
    }
}

Size LayoutEngine::measureStack(Node& n, Proposal p, bool h) {
    std::vector<Node*> members;
    collectMembers(n, members, h ? 1 : 2);
    if (members.empty()) return {};
    const double spacing = std::isnan(n.spacing) ? 8 : n.spacing;
    std::optional<double> a = h ? p.width : p.height;
    std::optional<double> c = h ? p.height : p.width;
    double sumAlong = spacing * double(members.size() - 1), maxCross = 0;
    std::vector<Size> sizes;
    if (!isFinite(a)) {
        for (auto* m : members) sizes.push_back(sizeThatFits(*m, makeProposal(a, c, h)));
    } else {
        allocate(members, *a, c, h, spacing, sizes);
    }
    for (auto& s : sizes) {
        sumAlong += along(s, h);
        maxCross = std::max(maxCross, across(s, h));
    }
    // Members aligned by their baselines are shifted against each other; the
    // row is as tall as the highest part above the common baseline and the
    // deepest part below it.
    if (h && (n.alignment.vertical == VerticalAlignment::firstTextBaseline ||
              n.alignment.vertical == VerticalAlignment::lastTextBaseline)) {
        double above = 0, below = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const double baseline = baselineOf(*members[i], sizes[i]);
            above = std::max(above, baseline);
            below = std::max(below, sizes[i].height - baseline);
        }
        maxCross = std::max(maxCross, above + below);
    }
    return h ? Size{sumAlong, maxCross} : Size{maxCross, sumAlong};
}

double LayoutEngine::baselineOf(Node& n, Size size) {
    switch (n.kind) {
    case NodeKind::text:
    case NodeKind::link:
    case NodeKind::label: {
        auto m = text_.measure("X", n.resolved.font, std::nullopt, 1);
        double pad = 0;
        // Top padding of the node's own layers moves the baseline down.
        for (auto& mod : n.modifiers)
            if (auto* p = std::get_if<mod::Padding>(&mod); p && (p->edges & EdgeSet(Edge::top))) pad += p->amount;
        return pad + m.firstBaseline;
    }
    case NodeKind::hstack:
    case NodeKind::vstack:
    case NodeKind::component:
        if (!n.children.empty()) return baselineOf(n.children[0], size);
        return size.height;
    case NodeKind::button: {
        if (isBareButtonStyle(n.resolved.buttonStyle))
            return n.children.empty() ? size.height : baselineOf(n.children[0], size);
        [[fallthrough]];
    }
    case NodeKind::picker:
    case NodeKind::menu:
    case NodeKind::toggle:
    case NodeKind::textField:
    case NodeKind::secureField: {
        // A control draws its one line of text centred in its height.
        auto m = text_.measure("X", n.resolved.font, std::nullopt, 1);
        return (size.height - m.size.height) / 2 + m.firstBaseline;
    }
    default: return size.height;
    }
}

void LayoutEngine::placeStack(Node& n, Rect r, bool h) {
    std::vector<Node*> members;
    collectMembers(n, members, h ? 1 : 2);
    if (members.empty()) return;
    const double spacing = std::isnan(n.spacing) ? 8 : n.spacing;
    std::vector<Size> sizes;
    allocate(members, h ? r.width() : r.height(), h ? r.height() : r.width(), h, spacing, sizes);
    double maxBaseline = 0;
    std::vector<double> baselines;
    const bool byBaseline = h && (n.alignment.vertical == VerticalAlignment::firstTextBaseline ||
                                  n.alignment.vertical == VerticalAlignment::lastTextBaseline);
    if (byBaseline) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            baselines.push_back(baselineOf(*members[i], sizes[i]));
            maxBaseline = std::max(maxBaseline, baselines.back());
        }
    }
    double pos = h ? r.minX() : r.minY();
    for (std::size_t i = 0; i < members.size(); ++i) {
        Size s = clampInfinite(sizes[i], r);
        Rect mr;
        if (h) {
            double y = byBaseline ? r.minY() + maxBaseline - baselines[i]
                                  : r.minY() + alignOffset(n.alignment.vertical, r.height(), s.height);
            mr = Rect(pos, y, s.width, s.height);
        } else {
            mr = Rect(r.minX() + alignOffset(n.alignment.horizontal, r.width(), s.width), pos, s.width, s.height);
        }
        place(*members[i], mr);
        pos += along(s, h) + spacing;
    }
    unionGroupFrames(n);
}

void LayoutEngine::unionGroupFrames(Node& n) {
    for (auto& c : n.children) {
        const bool transparent =
            (c.kind == NodeKind::group || c.kind == NodeKind::forEach || c.kind == NodeKind::component) &&
            !hasLayoutModifiers(c);
        if (!transparent) continue;
        unionGroupFrames(c);
        Rect u = Rect::null();
        for (auto& g : c.children)
            if (!g.rect.isNull()) u = u.united(g.rect);
        c.rect = u;
        c.contentRect = u;
    }
}

Size LayoutEngine::measureZStack(Node& n, Proposal p) {
    std::vector<Node*> members;
    collectMembers(n, members, 0);
    Size out;
    for (auto* m : members) {
        Size s = sizeThatFits(*m, p);
        out.width = std::max(out.width, s.width);
        out.height = std::max(out.height, s.height);
    }
    return out;
}

void LayoutEngine::placeZStack(Node& n, Rect r) {
    std::vector<Node*> members;
    collectMembers(n, members, 0);
    for (auto* m : members) {
        Size s = clampInfinite(sizeThatFits(*m, {r.width(), r.height()}), r);
        s.width = std::min(s.width, r.width());
        s.height = std::min(s.height, r.height());
        place(*m, aligned(s, r, n.alignment));
    }
    unionGroupFrames(n);
}

Size LayoutEngine::measureText(Node& n, Proposal p, bool finalPass) {
    const Font& font = n.resolved.font;
    const int lines = n.resolved.lineLimit.value_or(0);
    const std::string& s = n.kind == NodeKind::text || n.kind == NodeKind::link || n.kind == NodeKind::label
                               ? n.text
                               : n.detail;
    const std::vector<TextRun>* runs = n.kind == NodeKind::text && n.behavior && !n.behavior->runs.empty()
                                           ? &n.behavior->runs
                                           : nullptr;
    auto measure = [&](std::optional<double> width) {
        return runs ? text_.measureRuns(*runs, font, width, lines) : text_.measure(s, font, width, lines);
    };
    TextMetrics natural = measure(std::nullopt);
    Size out = natural.size;
    std::string shown;
    bool truncated = false;
    int lineCount = natural.lineCount;
    if (isFinite(p.width) && natural.size.width > *p.width) {
        // A text held to its ideal width is cut to one line where it gets
        // less; one held only to its ideal height wraps. Styled pieces
        // always wrap (within the line limit).
        const auto* fixed = n.findModifier<mod::FixedSize>();
        if (!runs && (lines == 1 || (lines == 0 && !s.empty() && fixed && fixed->horizontal))) {
            shown = text_.truncate(s, font, *p.width, n.resolved.truncation);
            out = text_.measure(shown, font, std::nullopt, 1).size;
            truncated = true;
            lineCount = 1;
        } else {
            TextMetrics wrapped = measure(*p.width);
            out = wrapped.size;
            out.width = std::min(out.width, *p.width);
            truncated = wrapped.truncated;
            lineCount = wrapped.lineCount;
        }
    }
    if (finalPass) {
        n.displayText = truncated && lines == 1 ? shown : s;
        n.truncated = truncated;
        n.lineCount = lineCount;
        n.firstBaseline = natural.firstBaseline;
    }
    return out;
}

Size LayoutEngine::labelledControl(Node& n, Proposal p, Size control) {
    if (n.resolved.labelsHidden || n.text.empty()) return control;
    Size label = text_.measure(n.text, n.resolved.font, std::nullopt, 1).size;
    double height = std::max(label.height, control.height);
    if (n.resolved.inForm) return {flex(p.width, label.width + 16 + control.width), height};
    return {label.width + 8 + control.width, height};
}

Size LayoutEngine::measureContent(Node& n, Proposal p) {
    const Font& font = n.resolved.font;
    switch (n.kind) {
    case NodeKind::empty: return {};
    case NodeKind::component:
        return n.children.empty() ? Size{} : sizeThatFits(n.children[0], p);
    case NodeKind::vstack:
    case NodeKind::group:
    case NodeKind::forEach: return measureStack(n, p, false);
    case NodeKind::hstack: return measureStack(n, p, true);
    case NodeKind::zstack: return measureZStack(n, p);
    case NodeKind::text: return measureText(n, p, false);
    case NodeKind::link: return measureText(n, p, false);
    case NodeKind::symbol: {
        double s = std::ceil(font.pointSize() * 1.2);
        if (n.flag) return {flex(p.width, s), flex(p.height, s)};
        return {s, s};
    }
    case NodeKind::image: {
        Size natural = runtime_.imageSize(n.text).value_or(Size{});
        if (n.bitmap && !n.bitmap->isEmpty()) {
            const double scale = n.bitmap->scale > 0 ? n.bitmap->scale : 1;
            natural = Size{n.bitmap->width / scale, n.bitmap->height / scale};
        }
        if (n.flag) return {flex(p.width, natural.width), flex(p.height, natural.height)};
        return natural;
    }
    case NodeKind::label: {
        double icon = std::ceil(font.pointSize() * 1.2);
        Size t = text_.measure(n.text, font, std::nullopt, 1).size;
        switch (n.resolved.labelStyle) {
        case LabelStyle::iconOnly: return {icon, icon};
        case LabelStyle::titleOnly: return t;
        default: return {icon + 6 + t.width, std::max(icon, t.height)};
        }
    }
    case NodeKind::spacer: {
        double minLength = n.value;
        if (n.step == 1) return {std::max(minLength, flex(p.width, minLength)), 0};
        if (n.step == 2) return {0, std::max(minLength, flex(p.height, minLength))};
        return {flex(p.width, 0), flex(p.height, 0)};
    }
    case NodeKind::divider:
        if (n.step == 1) return {1, flex(p.height, 0)};
        return {flex(p.width, 0), 1};
    case NodeKind::progress: {
        if (n.progressStyle == ProgressStyle::linear) {
            double h = 6;
            if (!n.detail.empty()) h += text_.measure(n.detail, font, std::nullopt, 1).size.height + 4;
            return {flex(p.width, 160), h};
        }
        double s = n.resolved.controlSize == ControlSize::small ? 16
                   : n.resolved.controlSize == ControlSize::mini ? 10
                                                                   : 32;
        return {s, s};
    }
    case NodeKind::shape: return {flex(p.width, 10), flex(p.height, 10)};
    case NodeKind::button: {
        if (n.children.empty()) return {};
        if (isBareButtonStyle(n.resolved.buttonStyle)) return sizeThatFits(n.children[0], p);
        // A bezelled button keeps its title on one line at its full width:
        // it grows with its label where the label is flexible, and its
        // neighbours give way before it shrinks.
        const double padH = buttonPadding(n.resolved.controlSize);
        const double ideal = sizeThatFits(n.children[0], {std::nullopt, p.height}).width;
        Proposal lp{p.width ? std::optional(std::max(*p.width - 2 * padH, ideal)) : std::nullopt, p.height};
        Size l = sizeThatFits(n.children[0], lp);
        return {l.width + 2 * padH, std::max(l.height + 4, controlHeight(n.resolved.controlSize))};
    }
    case NodeKind::toggle: {
        Size control;
        switch (n.resolved.toggleStyle) {
        case ToggleStyle::checkbox: control = {14, 14}; break;
        case ToggleStyle::button: {
            Size t = text_.measure(n.text, font, std::nullopt, 1).size;
            return {t.width + 16, controlHeight(n.resolved.controlSize)};
        }
        default: control = switchSize(n.resolved.controlSize);
        }
        return labelledControl(n, p, control);
    }
    case NodeKind::slider: {
        double h = 20 + (n.behavior && !n.behavior->ticks.empty() ? 8 : 0);
        double w = flex(p.width, 120);
        return {std::isfinite(w) ? std::max(w, 40.0) : w, h};
    }
    case NodeKind::picker: {
        const PickerStyle style = n.resolved.pickerStyle;
        double widest = 0, total = 0, rowsH = 0;
        for (auto& o : n.children) {
            std::string label = o.kind == NodeKind::label || o.kind == NodeKind::text ? o.text : o.text;
            Size t = text_.measure(label, font, std::nullopt, 1).size;
            widest = std::max(widest, t.width);
            total += t.width + 20;
            rowsH += std::max(t.height, 16.0) + 4;
        }
        if (style == PickerStyle::segmented) return labelledControl(n, p, {total, controlHeight(n.resolved.controlSize)});
        if (style == PickerStyle::radioGroup || style == PickerStyle::inline_)
            return labelledControl(n, p, {widest + 22, rowsH});
        // A pop-up button gives way to its neighbours down to a short
        // stub: its chosen option is drawn shortened to fit.
        Size s = labelledControl(n, p, {widest + 34, controlHeight(n.resolved.controlSize)});
        if (isFinite(p.width) && *p.width < s.width) {
            const double stub = s.width - widest + std::min(widest, 40.0);
            s.width = std::max(*p.width, stub);
        }
        return s;
    }
    case NodeKind::menu: {
        Size l = n.children.empty() ? Size{} : sizeThatFits(n.children[0], {std::nullopt, std::nullopt});
        double extra = n.resolved.menuStyle == MenuStyle::borderlessButton ? 14 : 30;
        if (!n.resolved.menuIndicatorVisible) extra -= 14;
        return {l.width + extra, std::max(l.height, controlHeight(n.resolved.controlSize))};
    }
    case NodeKind::textField:
    case NodeKind::secureField: {
        if (n.flag) {
            // A text editor: as wide as offered; as tall as offered where the
            // offer is bounded (the box it is framed in is all editor: its
            // focus ring and its clicks), and never shorter than its wrapped
            // text.
            const double w = isFinite(p.width) ? std::max(*p.width, 40.0) : 200;
            std::string value = n.behavior && n.behavior->text.get ? n.behavior->text.get() : std::string();
            if (value.empty() || value.back() == '\n') value += "X";
            const double textHeight = text_.measure(value, font, w, 0).size.height;
            return {w, isFinite(p.height) ? std::max(*p.height, textHeight) : textHeight};
        }
        double h = n.resolved.textFieldStyle == TextFieldStyle::plain
                       ? text_.measure("Xy", font, std::nullopt, 1).size.height
                       : controlHeight(n.resolved.controlSize);
        double w = flex(p.width, 140);
        return {std::isfinite(w) ? std::max(w, 40.0) : w, h};
    }
    case NodeKind::list: return measureList(n, p, false, {});
    case NodeKind::scrollView: {
        if (n.children.empty()) return {};
        const bool vertical = n.scrollAxis != ScrollAxis::horizontal;
        const bool horizontal = n.scrollAxis != ScrollAxis::vertical;
        Size c = sizeThatFits(n.children[0], {horizontal ? std::nullopt : p.width, vertical ? std::nullopt : p.height});
        return {isFinite(p.width) ? *p.width : c.width, isFinite(p.height) ? *p.height : c.height};
    }
    case NodeKind::form: return measureForm(n, p, false, {});
    case NodeKind::section: return measureForm(n, p, false, {});
    case NodeKind::flow: return measureFlow(n, p, false, {});
    case NodeKind::grid: return measureGrid(n, p, false, {});
    case NodeKind::absolute: {
        Rect u = Rect::null();
        for (auto& c : n.children)
            if (auto* pin = c.findModifier<mod::Pinned>()) u = u.united(pin->frame);
        Size natural = u.isNull() ? Size{} : Size{u.maxX(), u.maxY()};
        return {finiteOr(p.width, natural.width), finiteOr(p.height, natural.height)};
    }
    case NodeKind::chart: return {flex(p.width, 200), flex(p.height, 100)};
    case NodeKind::canvas:
        if (n.behavior && n.behavior->measure) return n.behavior->measure(p.width, p.height);
        return {flex(p.width, 10), flex(p.height, 10)};
    }
    return {};
}

Size LayoutEngine::measureList(Node& n, Proposal p, bool doPlace, Rect r) {
    std::vector<Node*> rows;
    collectMembers(n, rows, 2);
    double width = doPlace ? r.width() : 0;
    double y = doPlace ? r.minY() + 4 : 4;
    for (auto* row : rows) {
        Proposal rp{doPlace ? std::optional(std::max(0.0, width - 16))
                            : (isFinite(p.width) ? std::optional(std::max(0.0, *p.width - 16)) : std::nullopt),
                    std::nullopt};
        Size s = sizeThatFits(*row, rp);
        double h = std::max(rowHeight(), s.height + 8);
        if (doPlace) {
            Rect rowRect(r.minX() + 8, y, std::max(0.0, width - 16), h);
            Size clamped{std::min(s.width, rowRect.width()), std::min(s.height, h)};
            place(*row, Rect(rowRect.minX(), rowRect.minY() + (h - clamped.height) / 2, clamped.width, clamped.height));
        } else {
            width = std::max(width, s.width + 16);
        }
        y += h;
    }
    double contentHeight = y - (doPlace ? r.minY() : 0) + 4;
    if (doPlace) {
        unionGroupFrames(n);
        return r.size;
    }
    return {isFinite(p.width) ? *p.width : width, isFinite(p.height) ? *p.height : contentHeight};
}

Size LayoutEngine::measureForm(Node& n, Proposal p, bool doPlace, Rect r) {
    // A grouped form: sections with a caption header and a rounded box of
    // rows; loose rows form sections of their own. A section outside a form
    // is a plain vertical stack under its header.
    const bool grouped = n.kind == NodeKind::form || n.resolved.inForm;
    const double inset = n.kind == NodeKind::form ? formInset : 0;
    double width = doPlace ? r.width() : (isFinite(p.width) ? *p.width : 0);
    const bool sizing = !doPlace && !isFinite(p.width);
    double y = (doPlace ? r.minY() : 0) + inset;
    const double x0 = (doPlace ? r.minX() : 0) + inset;
    double innerW = std::max(0.0, width - 2 * inset);
    double idealW = 0;
    Font captionFont = Font::caption();

    auto layoutRows = [&](std::vector<Node*>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Node& row = *rows[i];
            if (!grouped) {
                Size s = sizeThatFits(row, {sizing ? std::nullopt : std::optional(innerW), std::nullopt});
                if (doPlace) place(row, Rect(x0, y, std::min(s.width, innerW), s.height));
                idealW = std::max(idealW, s.width);
                y += s.height + (i + 1 < rows.size() ? 8 : 0);
                continue;
            }
            double rowW = std::max(0.0, innerW - 2 * formRowPaddingH);
            Size s = sizeThatFits(row, {sizing ? std::nullopt : std::optional(rowW), std::nullopt});
            double h = std::max(formRowMinHeight, s.height + 12);
            if (doPlace) {
                double w = std::min(s.width, rowW);
                place(row, Rect(x0 + formRowPaddingH, y + (h - s.height) / 2, w, s.height));
            }
            idealW = std::max(idealW, s.width + 2 * formRowPaddingH);
            y += h;
        }
    };

    std::vector<Node*> loose;
    std::vector<Node*> members;
    collectMembers(n, members, 2);
    bool first = true;
    auto flushLoose = [&] {
        if (loose.empty()) return;
        if (!first) y += formSectionGap;
        first = false;
        layoutRows(loose);
        loose.clear();
    };
    if (n.kind == NodeKind::section) {
        if (!n.text.empty()) y += text_.measure(n.text, captionFont, std::nullopt, 1).size.height + 6;
        layoutRows(members);
        if (!n.detail.empty()) y += 6 + text_.measure(n.detail, captionFont, innerW > 0 ? std::optional(innerW) : std::nullopt, 0).size.height;
    } else {
        for (auto* m : members) {
            if (m->kind == NodeKind::section) {
                flushLoose();
                if (!first) y += formSectionGap;
                first = false;
                Size s = sizeThatFits(*m, {sizing ? std::nullopt : std::optional(innerW), std::nullopt});
                if (doPlace) place(*m, Rect(x0, y, innerW, s.height));
                idealW = std::max(idealW, s.width);
                y += s.height;
            } else {
                loose.push_back(m);
            }
        }
        flushLoose();
    }
    y += inset;
    double height = y - (doPlace ? r.minY() : 0);
    if (doPlace) {
        unionGroupFrames(n);
        return r.size;
    }
    double w = isFinite(p.width) ? *p.width : idealW + 2 * inset;
    double h = n.kind == NodeKind::form && isFinite(p.height) ? *p.height : height;
    return {w, h};
}

Size LayoutEngine::measureFlow(Node& n, Proposal p, bool doPlace, Rect r) {
    std::vector<Node*> items;
    collectMembers(n, items, 0);
    const double hs = std::isnan(n.spacing) ? 6 : n.spacing, vs = n.value;
    const bool sizedByProposal = n.flowSizing == FlowSizing::proposedWidth;
    // The row width: the granted width when placing; when measuring, the
    // proposed width, and for an open proposal either no limit (rows as
    // needed) or none at all (one item per row).
    const double maxW = doPlace ? r.width() : sizedByProposal ? p.width.value_or(0) : finiteOr(p.width, infinity);
    const bool clamp = n.flowOverflow == FlowOverflow::clampToRow;
    double x = 0, y = 0, rowH = 0, widest = 0;
    std::vector<std::pair<Node*, Rect>> row;
    auto finishRow = [&] {
        if (doPlace) {
            double rowW = row.empty() ? 0 : row.back().second.maxX();
            double shift = alignOffset(n.alignment.horizontal, r.width(), rowW);
            for (auto& [node, rect] : row)
                place(*node, Rect(r.minX() + shift + rect.minX(),
                                  r.minY() + rect.minY() + alignOffset(n.alignment.vertical, rowH, rect.height()),
                                  rect.width(), rect.height()));
        }
        row.clear();
    };
    for (auto* item : items) {
        Size s = sizeThatFits(*item, {std::nullopt, std::nullopt});
        if (clamp && std::isfinite(maxW)) s.width = std::min(s.width, maxW);
        if (x > 0 && x + s.width > maxW) {
            finishRow();
            y += rowH + vs;
            x = 0;
            rowH = 0;
        }
        row.push_back({item, Rect(x, y, s.width, s.height)});
        x += s.width + hs;
        widest = std::max(widest, x - hs);
        rowH = std::max(rowH, s.height);
    }
    finishRow();
    double height = items.empty() ? 0 : y + rowH;
    if (doPlace) {
        unionGroupFrames(n);
        return r.size;
    }
    // An open or infinite proposal gets the widest row, never 0 or infinity.
    if (sizedByProposal) return {isFinite(p.width) ? maxW : widest, height};
    return {isFinite(p.width) ? std::min(*p.width, std::max(widest, 0.0)) : widest, height};
}

Size LayoutEngine::measureGrid(Node& n, Proposal p, bool doPlace, Rect r) {
    std::vector<Node*> items;
    collectMembers(n, items, 0);
    const double hs = std::isnan(n.spacing) ? 8 : n.spacing, vs = n.value;
    const double minimum = std::max(1.0, n.lower);
    // Without a width to fill, the items share one row at the least width.
    const std::size_t count = std::max<std::size_t>(items.size(), 1);
    const double width = doPlace ? r.width()
                         : isFinite(p.width) ? *p.width
                                             : double(count) * minimum + double(count - 1) * hs;
    const std::size_t columns =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::floor((width + hs) / (minimum + hs))));
    const double column = std::max(0.0, (width - double(columns - 1) * hs) / double(columns));
    double y = 0;
    for (std::size_t first = 0; first < items.size(); first += columns) {
        const std::size_t last = std::min(items.size(), first + columns);
        double rowHeight = 0;
        for (std::size_t i = first; i < last; ++i)
            rowHeight = std::max(rowHeight, sizeThatFits(*items[i], {column, std::nullopt}).height);
        if (doPlace) {
            for (std::size_t i = first; i < last; ++i) {
                const Rect cell(r.minX() + double(i - first) * (column + hs), r.minY() + y, column, rowHeight);
                Size s = clampInfinite(sizeThatFits(*items[i], {column, rowHeight}), cell);
                s.width = std::min(s.width, column);
                s.height = std::min(s.height, rowHeight);
                place(*items[i], aligned(s, cell, n.alignment));
            }
        }
        y += rowHeight + (last < items.size() ? vs : 0);
    }
    if (doPlace) {
        unionGroupFrames(n);
        return r.size;
    }
    return {width, y};
}

void LayoutEngine::placeContent(Node& n, Rect r) {
    switch (n.kind) {
    case NodeKind::component:
        if (!n.children.empty()) place(n.children[0], r);
        break;
    case NodeKind::vstack:
    case NodeKind::group:
    case NodeKind::forEach: placeStack(n, r, false); break;
    case NodeKind::hstack: placeStack(n, r, true); break;
    case NodeKind::zstack: placeZStack(n, r); break;
    case NodeKind::text:
    case NodeKind::link: measureText(n, {r.width(), r.height()}, true); break;
    case NodeKind::label: n.displayText = n.text; break;
    case NodeKind::button:
        if (!n.children.empty()) {
            const double padH = isBareButtonStyle(n.resolved.buttonStyle) ? 0 : buttonPadding(n.resolved.controlSize);
            Rect inner(r.minX() + padH, r.minY(), std::max(0.0, r.width() - 2 * padH), r.height());
            Size s = clampInfinite(sizeThatFits(n.children[0], {inner.width(), inner.height()}), inner);
            s.width = std::min(s.width, inner.width());
            s.height = std::min(s.height, inner.height());
            place(n.children[0], aligned(s, inner, Alignment::center()));
        }
        break;
    case NodeKind::menu:
        if (!n.children.empty()) {
            Size s = sizeThatFits(n.children[0], {std::nullopt, std::nullopt});
            s.width = std::min(s.width, r.width());
            place(n.children[0], Rect(r.minX() + (n.resolved.menuStyle == MenuStyle::borderlessButton ? 0 : 8),
                                      r.minY() + (r.height() - s.height) / 2, s.width, s.height));
        }
        break;
    case NodeKind::list: measureList(n, {}, true, r); break;
    case NodeKind::scrollView:
        if (!n.children.empty()) {
            const bool vertical = n.scrollAxis != ScrollAxis::horizontal;
            const bool horizontal = n.scrollAxis != ScrollAxis::vertical;
            Node& c = n.children[0];
            Size s = sizeThatFits(c, {horizontal ? std::nullopt : std::optional(r.width()),
                                      vertical ? std::nullopt : std::optional(r.height())});
            s = clampInfinite(s, r);
            n.scrollOffset.x = std::clamp(n.scrollOffset.x, 0.0, std::max(0.0, s.width - r.width()));
            n.scrollOffset.y = std::clamp(n.scrollOffset.y, 0.0, std::max(0.0, s.height - r.height()));
            double x = r.minX() - n.scrollOffset.x;
            if (!horizontal && s.width < r.width()) x = r.minX() + (r.width() - s.width) / 2;
            place(c, Rect(x, r.minY() - n.scrollOffset.y, s.width, s.height));
        }
        break;
    case NodeKind::form:
    case NodeKind::section: measureForm(n, {}, true, r); break;
    case NodeKind::flow: measureFlow(n, {}, true, r); break;
    case NodeKind::grid: measureGrid(n, {}, true, r); break;
    case NodeKind::absolute:
        for (auto& c : n.children) {
            Rect f = Rect(0, 0, 0, 0);
            if (auto* pin = c.findModifier<mod::Pinned>()) f = pin->frame;
            place(c, f.offsetBy(r.minX(), r.minY()));
        }
        break;
    default: break;
    }
}

}  // namespace dravel::platform::ui
