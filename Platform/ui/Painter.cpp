#include "Platform/ui/Painter.h"

#include "Platform/fonts/Bitmap.h"
#include "Platform/ui/Canvas.h"
#include "Platform/ui/ControlGeometry.h"
#include "Platform/ui/FocusOrder.h"
#include "Platform/ui/Layout.h"
#include "Platform/ui/MonotoneCurve.h"
#include "Platform/ui/PaintDigest.h"
#include "Platform/ui/PaintSource.h"
#include "Platform/ui/PangoTextMeasurer.h"
#include "Platform/ui/SvgArtwork.h"
#include "Platform/ui/SymbolIcons.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace dravel::platform::ui {


namespace {

// How far a node's own painting may reach past its frame: text ink beyond
// its line box, a form's boxes around its rows.
constexpr double kPaintMargin = 8;
// How far the focus ring stands off its control, and how wide it is drawn.
constexpr double kFocusRingOutset = 2;
constexpr double kFocusRingWidth = 3;
// The least distance between two tick marks of a slider that are drawn.
constexpr double kMinTickSpacing = 6;

// The device pixels `user` covers within the clip, before rounding.
Rect exactDeviceBounds(cairo_t* cr, Rect user) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const Rect visible = user.intersection(Rect(x0, y0, x1 - x0, y1 - y0));
    if (visible.isNull() || visible.isEmpty()) return Rect::null();
    double xs[4] = {visible.minX(), visible.maxX(), visible.minX(), visible.maxX()};
    double ys[4] = {visible.minY(), visible.minY(), visible.maxY(), visible.maxY()};
    double left = infinity, top = infinity, right = -infinity, bottom = -infinity;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        left = std::min(left, xs[i]);
        right = std::max(right, xs[i]);
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    return Rect(left, top, right - left, bottom - top);
}

Rect roundedOut(Rect r) {
    if (r.isNull()) return r;
    const double left = std::floor(r.minX()), top = std::floor(r.minY());
    return Rect(left, top, std::ceil(r.maxX()) - left, std::ceil(r.maxY()) - top);
}

// How far scrolled content fades out towards an edge it goes on past.
constexpr double kScrollEdgeFade = 14;

// The edges of a scroll view that its content goes on past: before the
// start (scrolled away from the top, or the leading edge) and past the end.
struct ScrollEdges {
    bool start = false, end = false;
    bool any() const { return start || end; }
};

ScrollEdges scrollEdges(const Node& n) {
    if (n.kind != NodeKind::scrollView || n.children.empty()) return {};
    const Rect view = n.contentRect, content = n.children[0].rect;
    if (view.isNull() || content.isNull()) return {};
    if (n.scrollAxis == ScrollAxis::horizontal)
        return {content.minX() < view.minX() - 0.5, content.maxX() > view.maxX() + 0.5};
    return {content.minY() < view.minY() - 0.5, content.maxY() > view.maxY() + 0.5};
}

// Nodes whose content is only their own drawing, with no child drawn as a node.
bool paintsNoChildren(NodeKind kind) {
    switch (kind) {
    case NodeKind::text: case NodeKind::link: case NodeKind::symbol: case NodeKind::image: case NodeKind::label:
    case NodeKind::divider: case NodeKind::shape: case NodeKind::progress: case NodeKind::toggle:
    case NodeKind::slider: case NodeKind::picker: case NodeKind::textField: case NodeKind::secureField:
    case NodeKind::chart: case NodeKind::canvas:
        return true;
    default: return false;
    }
}

// Nodes that paint nothing themselves, only their children.
bool onlyHoldsChildren(NodeKind kind) {
    switch (kind) {
    case NodeKind::empty: case NodeKind::component: case NodeKind::vstack: case NodeKind::hstack:
    case NodeKind::zstack: case NodeKind::group: case NodeKind::forEach: case NodeKind::scrollView:
    case NodeKind::flow: case NodeKind::grid: case NodeKind::absolute: case NodeKind::spacer:
        return true;
    default: return false;
    }
}


class Painter final : public Canvas {
public:
    Painter(cairo_t* cr, UIRuntime& runtime, const ViewHost& host, std::vector<PaintedNode>* survey = nullptr)
        : cr_(cr), runtime_(runtime), host_(host), survey_(survey) {}

    ColorScheme scheme() const override { return scheme_; }
    void fill(const Shape& s, Rect r, const Paint& p) override {
        if (!paintsOwn_) return;
        shapePath(cr_, s, r);
        setPaint(cr_, p, r, scheme_, tint_, alpha_);
        cairo_fill(cr_);
    }
    using Canvas::stroke;
    void stroke(const Shape& s, Rect r, const Paint& p, const StrokeStyle& style) override {
        if (!paintsOwn_) return;
        const double width = style.lineWidth;
        shapePath(cr_, s, r.insetBy(width / 2, width / 2));
        setPaint(cr_, p, r, scheme_, tint_, alpha_);
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, lineCap(style.lineCap));
        cairo_set_line_join(cr_, lineJoin(style.lineJoin));
        cairo_set_miter_limit(cr_, style.miterLimit);
        // cairo puts the whole context into an error state for a pattern it
        // cannot draw, so only a drawable pattern reaches it.
        if (style.hasDrawableDash())
            cairo_set_dash(cr_, style.dash.data(), static_cast<int>(style.dash.size()), style.dashPhase);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr_, 10);
    }
    void line(Point a, Point b, const Paint& p, double width) override {
        if (!paintsOwn_) return;
        cairo_move_to(cr_, a.x, a.y);
        cairo_line_to(cr_, b.x, b.y);
        setPaint(cr_, p, Rect(a.x, a.y, b.x - a.x, b.y - a.y), scheme_, tint_, alpha_);
        cairo_set_line_width(cr_, width);
        cairo_stroke(cr_);
    }
    Size drawText(std::string_view text, Point origin, const Font& font, const Paint& paint) override {
        return text_(text, Rect(origin.x, origin.y, 0, 0), font, paint, std::nullopt, 1, HorizontalAlignment::leading);
    }
    Size measureText(std::string_view text, const Font& font) override {
        return runtime_.measurer().measure(text, font, std::nullopt, 1).size;
    }

    void draw(const Node& n, double alpha);

private:
    Size text_(std::string_view text, Rect r, const Font& font, const Paint& paint, std::optional<double> width,
               int lines, HorizontalAlignment align) {
        if (!paintsOwn_) return {};
        PangoLayout* layout = makeLayout(cr_, text, font, width, lines, align);
        setPaint(cr_, paint, r, scheme_, tint_, alpha_);
        cairo_move_to(cr_, r.minX(), r.minY());
        pango_cairo_show_layout(cr_, layout);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        return {double(logical.width), double(logical.height)};
    }
    // A text of styled pieces: the pieces without a colour of their own in
    // `paint`, the others in theirs (dimmed by `dim` and the opacity).
    void runs(const std::vector<TextRun>& pieces, Rect r, const Font& font, const Paint& paint,
              std::optional<double> width, int lines, HorizontalAlignment align, double dim) {
        if (!paintsOwn_) return;
        std::vector<std::optional<RGBA>> colors;
        for (const auto& piece : pieces) {
            if (!piece.foreground) {
                colors.emplace_back();
                continue;
            }
            RGBA c = resolve(*piece.foreground, scheme_, tint_);
            c.a *= dim * alpha_;
            colors.push_back(c);
        }
        // Code sits on a faint wash of the text colour.
        RGBA wash = resolve(Paint::primary(), scheme_, tint_);
        wash.a = 0.1 * dim * alpha_;
        PangoLayout* layout = makeRunsLayout(cr_, pieces, font, width, lines, align, colors, wash);
        setPaint(cr_, paint, r, scheme_, tint_, alpha_);
        cairo_move_to(cr_, r.minX(), r.minY());
        pango_cairo_show_layout(cr_, layout);
        g_object_unref(layout);
    }
    void centeredText(std::string_view text, Rect r, const Font& font, const Paint& paint) {
        if (!paintsOwn_) return;
        Size s = measureText(text, font);
        text_(text, Rect(r.midX() - s.width / 2, r.midY() - s.height / 2, 0, 0), font, paint, std::nullopt, 1,
              HorizontalAlignment::leading);
    }
    void symbol(std::string_view name, Rect r, const Font&, const Paint& paint) {
        if (std::string_view icon = SymbolIcons::iconFor(name); !icon.empty()) {
            RGBA c = resolve(paint, scheme_, tint_);
            c.a *= alpha_;
            if (SvgArtwork::drawTinted(cr_, SymbolIcons::iconPath(SvgArtwork::resourceFolder(), icon), r, c)) return;
        }
        // A name without an icon: the symbol's initials in a rounded outline.
        stroke(Shape::roundedRectangle(2), r.insetBy(1, 1), paint, 1);
        std::string initials;
        bool next = true;
        for (char c : name) {
            if (next && std::isalpha(static_cast<unsigned char>(c)) && initials.size() < 2) initials += c;
            next = c == '.';
        }
        Font f = Font::system(std::max(5.0, r.height() * 0.45), FontWeight::semibold);
        centeredText(initials, r, f, paint);
    }
    // The tint as the fill behind a title of colour `label`.
    Paint readableTint(const RGBA& label) const {
        const RGBA tint = resolve(Paint::tint(), scheme_, tint_);
        const RGBA f = fillBehindLabel(tint, label);
        return Paint(Color::rgb(f.r, f.g, f.b, tint.a));
    }
    void content(const Node& n);
    void image(const platform::Bitmap& pixels, Rect r);
    void drawForm(const Node& n);
    void drawChart(const Node& n);
    // Whether `n` is the focused field with its whole text selected, and
    // what marks selected text.
    bool selectsAllText(const Node& n) const {
        return host_.focusedControl() == n.identity && host_.selectsAllText();
    }
    static Paint selectionPaint() { return Paint(Color::accent().opacity(0.3)); }
    // Where the node's own painting goes, and whether it is painted (or, in
    // a survey, recorded) this time.
    void beginOwnPainting(const Node& n, Rect shadowBounds);
    // The ring around the control that has the keyboard focus, or around
    // a rectangle in a shape.
    void focusRing(const Node& n);
    void focusRing(Rect around, const Shape& shape);
    // The nearest focus ring area around `control` (0: none); whether the
    // control's ring goes round it; whether the focused control's ring goes
    // round `area`.
    std::uint64_t focusRingAreaOf(std::uint64_t control) const;
    bool ringsItsArea(std::uint64_t control) const;
    bool focusedAreaIs(std::uint64_t area) const;

    cairo_t* cr_;
    UIRuntime& runtime_;
    const ViewHost& host_;
    std::vector<PaintedNode>* survey_;
    bool paintsOwn_ = true;
    // In a survey: the node whose content is being drawn, and the path of
    // child positions that leads to it (what sits above what).
    const Node* parent_ = nullptr;
    std::uint64_t path_ = 0;
    ColorScheme scheme_ = ColorScheme::light;
    Color tint_ = Color::accent();
    double alpha_ = 1;
};

void Painter::draw(const Node& n, double alpha) {
    if (n.kind == NodeKind::empty || n.resolved.inMenu || n.rect.isNull()) return;
    for (const auto& m : n.modifiers)
        if (std::holds_alternative<mod::Hidden>(m)) return;
    const double savedAlpha = alpha_;
    const ColorScheme savedScheme = scheme_;
    const Color savedTint = tint_;
    cairo_save(cr_);
    alpha_ = alpha;
    scheme_ = n.resolved.scheme;
    tint_ = n.resolved.tint;
    const bool savedPaintsOwn = paintsOwn_;
    const Node* savedParent = parent_;
    const std::uint64_t savedPath = path_;
    if (survey_) {
        const Node* first = parent_ ? parent_->children.data() : nullptr;
        const bool child = first && &n >= first && &n < first + parent_->children.size();
        path_ = mixIdentity(path_, child ? static_cast<std::uint64_t>(&n - first) : ~0ull);
    }
    Rect shadowBounds = Rect::null();
    // Outer modifiers first.
    for (std::size_t i = n.modifiers.size(); i-- > 0;) {
        const Modifier& m = n.modifiers[i];
        if (auto* o = std::get_if<mod::Opacity>(&m)) alpha_ *= o->value;
        else if (auto* off = std::get_if<mod::Offset>(&m)) cairo_translate(cr_, off->x, off->y);
        else if (auto* sc = std::get_if<mod::Scale>(&m)) {
            double ax = n.rect.minX() + sc->anchor.x * n.rect.width(), ay = n.rect.minY() + sc->anchor.y * n.rect.height();
            cairo_translate(cr_, ax, ay);
            cairo_scale(cr_, std::max(sc->x, 1e-3), std::max(sc->y, 1e-3));
            cairo_translate(cr_, -ax, -ay);
        } else if (auto* rot = std::get_if<mod::Rotation>(&m)) {
            double ax = n.rect.minX() + rot->anchor.x * n.rect.width(), ay = n.rect.minY() + rot->anchor.y * n.rect.height();
            cairo_translate(cr_, ax, ay);
            cairo_rotate(cr_, rot->degrees * M_PI / 180);
            cairo_translate(cr_, -ax, -ay);
        } else if (auto* clip = std::get_if<mod::Clip>(&m)) {
            shapePath(cr_, clip->shape, n.rect);
            cairo_clip(cr_);
        } else if (auto* sh = std::get_if<mod::ShadowMod>(&m)) {
            if (survey_) {
                shadowBounds = shadowBounds.united(
                    exactDeviceBounds(cr_, n.rect.offsetBy(sh->x, sh->y).insetBy(-sh->radius - 1, -sh->radius - 1)));
                continue;
            }
            RGBA c = resolve(sh->color, scheme_);
            for (int k = 3; k >= 1; --k) {
                double spread = sh->radius * k / 3;
                shapePath(cr_, Shape::roundedRectangle(spread + 4), n.rect.offsetBy(sh->x, sh->y).insetBy(-spread, -spread));
                cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha_ / 4);
                cairo_fill(cr_);
            }
        } else if (auto* bg = std::get_if<mod::Background>(&m)) {
            draw(*bg->node, alpha_);
        }
    }
    beginOwnPainting(n, shadowBounds);
    parent_ = &n;
    if (alpha_ > 0) content(n);
    paintsOwn_ = savedPaintsOwn;
    parent_ = savedParent;
    for (std::size_t i = 0; i < n.modifiers.size(); ++i)
        if (auto* ov = std::get_if<mod::Overlay>(&n.modifiers[i])) draw(*ov->node, alpha_);
    if (host_.showsFocusRing()) {
        if (host_.focusedControl() == n.identity && !ringsItsArea(n.identity)) focusRing(n);
        else if (auto* area = n.findModifier<mod::FocusRingArea>(); area && focusedAreaIs(n.identity))
            focusRing(n.focusRingAreaRect.isNull() ? n.rect : n.focusRingAreaRect, area->shape);
    }
    cairo_restore(cr_);
    path_ = savedPath;
    alpha_ = savedAlpha;
    scheme_ = savedScheme;
    tint_ = savedTint;
}

std::uint64_t Painter::focusRingAreaOf(std::uint64_t control) const {
    for (std::uint64_t id = host_.parentOf(control); id != 0; id = host_.parentOf(id)) {
        const Node* n = host_.node(id);
        if (n && n->findModifier<mod::FocusRingArea>()) return id;
    }
    return 0;
}

bool Painter::ringsItsArea(std::uint64_t control) const {
    const Node* n = host_.node(control);
    return n && n->findModifier<mod::FocusRingOnArea>() && focusRingAreaOf(control) != 0;
}

bool Painter::focusedAreaIs(std::uint64_t area) const {
    const auto focused = host_.focusedControl();
    return focused && ringsItsArea(*focused) && focusRingAreaOf(*focused) == area;
}

void Painter::focusRing(const Node& n) {
    const Shape shape = n.kind == NodeKind::toggle && n.resolved.toggleStyle != ToggleStyle::checkbox
                            ? Shape::capsule()
                            : Shape::roundedRectangle(6);
    focusRing(ControlGeometry::focusRing(n, runtime_.measurer()), shape);
}

void Painter::focusRing(Rect around, const Shape& shape) {
    const Rect ring = around.insetBy(-kFocusRingOutset, -kFocusRingOutset);
    if (ring.isNull() || ring.isEmpty()) return;
    if (survey_) {
        const Rect bounds = roundedOut(exactDeviceBounds(cr_, ring.insetBy(-kFocusRingWidth, -kFocusRingWidth)));
        if (bounds.isNull()) return;
        PaintDigest digest;
        digest.add(std::uint64_t{0x72696e67});
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) digest.add(v);
        digest.add(ring);
        digest.add(shape);
        digest.add(scheme_);
        survey_->push_back({bounds, digest.value()});
        return;
    }
    RGBA c = resolve(Paint(Color::accent()), scheme_, tint_);
    c.a = 0.65;
    shapePath(cr_, shape, ring);
    setColor(cr_, c);
    cairo_set_line_width(cr_, kFocusRingWidth);
    cairo_stroke(cr_);
}

void Painter::beginOwnPainting(const Node& n, Rect shadowBounds) {
    const Rect exact = exactDeviceBounds(cr_, n.rect.united(n.contentRect).insetBy(-kPaintMargin, -kPaintMargin));
    if (!survey_) {
        paintsOwn_ = !exact.isNull();
        return;
    }
    paintsOwn_ = false;
    // A container that paints nothing itself leaves no trace, unless it
    // clips its children (the clip's shape is its own) or casts a shadow.
    const ScrollEdges edges = scrollEdges(n);
    if (onlyHoldsChildren(n.kind) && shadowBounds.isNull() && !n.findModifier<mod::Clip>() && !edges.any()) return;
    const Rect bounds = roundedOut(exact.united(shadowBounds));
    if (bounds.isNull()) return;
    PaintDigest digest;
    digest.add(PaintDigest::of(n));
    if (FocusOrder::isTextField(n)) digest.add(selectsAllText(n));
    // What the node draws under: where (the matrix, and the part the clip
    // leaves), how opaque, and in which colours.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) digest.add(v);
    digest.add(exact);
    if (edges.any()) digest.add(std::uint64_t{edges.start ? 1u : 0u} | (edges.end ? 2u : 0u));
    digest.add(alpha_);
    digest.add(scheme_);
    digest.add(tint_);
    digest.add(path_);
    // A custom drawing reads what it likes: it counts as changed every time.
    static std::uint64_t customDrawings = 0;
    if (n.kind == NodeKind::canvas) digest.add(++customDrawings);
    survey_->push_back({bounds, digest.value()});
}

// The bitmap's RGBA bytes (premultiplied) as cairo's native-endian ARGB,
// scaled into the rectangle.
void Painter::image(const platform::Bitmap& pixels, Rect r) {
    if (pixels.isEmpty() || r.width() <= 0 || r.height() <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels.width, pixels.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint8_t* p = pixels.pixel(x, y);
            const std::uint32_t argb = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) |
                                       (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
            std::memcpy(data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, &argb, 4);
        }
    cairo_surface_mark_dirty(s);
    cairo_save(cr_);
    cairo_translate(cr_, r.minX(), r.minY());
    cairo_scale(cr_, r.width() / pixels.width, r.height() / pixels.height);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_restore(cr_);
    cairo_surface_destroy(s);
}

void Painter::content(const Node& n) {
    if (!paintsOwn_ && paintsNoChildren(n.kind)) return;
    const Rect r = n.contentRect;
    const Font& font = n.resolved.font;
    const Paint& fg = n.resolved.foreground;
    const bool enabled = n.resolved.enabled;
    const double dim = enabled ? 1 : 0.4;
    auto children = [&] {
        for (const auto& c : n.children) draw(c, alpha_);
    };
    switch (n.kind) {
    case NodeKind::text: {
        const int lines = n.resolved.lineLimit.value_or(0);
        if (n.behavior && !n.behavior->runs.empty()) {
            runs(n.behavior->runs, r, font, fg.withOpacity(dim), n.lineCount > 1 ? std::optional(r.width() + 1) : std::nullopt,
                 lines, n.resolved.multilineAlignment, dim);
            break;
        }
        // Text laid out on one line is drawn unwrapped; wrapped text gets a
        // little slack against rounding.
        std::optional<double> width;
        if (n.lineCount > 1 || n.truncated) width = r.width() + 1;
        text_(n.displayText.empty() ? n.text : n.displayText, r, font, fg.withOpacity(dim), width,
              n.truncated && lines == 1 ? 1 : lines, n.resolved.multilineAlignment);
        break;
    }
    case NodeKind::link:
        text_(n.displayText.empty() ? n.text : n.displayText, r, font, Paint::tint().withOpacity(dim), r.width() + 0.5,
              n.resolved.lineLimit.value_or(0), HorizontalAlignment::leading);
        break;
    case NodeKind::symbol: symbol(n.text, r, font, fg.withOpacity(dim)); break;
    case NodeKind::image: {
        if (n.bitmap) {
            image(*n.bitmap, r);
            break;
        }
        // A named image is the SVG of that name among the resources; any
        // other draws as a framed placeholder with the name.
        if (SvgArtwork::draw(cr_, SvgArtwork::resourceFolder() / (n.text + ".svg"), r, alpha_)) break;
        fill(Shape::roundedRectangle(3), r, Paint(Color::gray()).withOpacity(0.25));
        stroke(Shape::roundedRectangle(3), r, Paint(Color::gray()), 1);
        Font f = Font::system(std::max(5.0, std::min(9.0, r.height() / 3)));
        text_(n.text, r.insetBy(2, 2), f, Paint::secondary(), r.width() - 4, 2, HorizontalAlignment::center);
        break;
    }
    case NodeKind::label: {
        double icon = std::ceil(font.pointSize() * 1.2);
        if (n.resolved.labelStyle != LabelStyle::titleOnly)
            symbol(n.detail, Rect(r.minX(), r.midY() - icon / 2, icon, icon), font, fg.withOpacity(dim));
        if (n.resolved.labelStyle != LabelStyle::iconOnly) {
            Size t = measureText(n.text, font);
            double x = n.resolved.labelStyle == LabelStyle::titleOnly ? r.minX() : r.minX() + icon + 6;
            text_(n.text, Rect(x, r.midY() - t.height / 2, 0, 0), font, fg.withOpacity(dim), std::nullopt, 1,
                  HorizontalAlignment::leading);
        }
        break;
    }
    case NodeKind::divider: fill(Shape::rectangle(), r, Paint(Color::separator())); break;
    case NodeKind::shape:
        if (n.fillPaint) fill(n.shape, r, *n.fillPaint);
        if (n.strokePaint) stroke(n.shape, r, *n.strokePaint, n.strokeStyle);
        if (!n.fillPaint && !n.strokePaint) fill(n.shape, r, fg);
        break;
    case NodeKind::progress:
        if (n.progressStyle == ProgressStyle::linear) {
            Rect track(r.minX(), r.maxY() - 6, r.width(), 6);
            fill(Shape::capsule(), track, Paint(Color::gray()).withOpacity(0.3));
            double f = n.fraction ? std::clamp(*n.fraction, 0.0, 1.0) : 0.3;
            if (f > 0) fill(Shape::capsule(), Rect(track.minX(), track.minY(), track.width() * f, 6), Paint::tint());
            if (!n.detail.empty()) text_(n.detail, r, font, fg, r.width(), 1, HorizontalAlignment::leading);
        } else {
            double cx = r.midX(), cy = r.midY(), rad = std::min(r.width(), r.height()) / 2;
            for (int i = 0; i < 8; ++i) {
                double a = i * M_PI / 4;
                line({cx + std::cos(a) * rad * 0.45, cy + std::sin(a) * rad * 0.45},
                     {cx + std::cos(a) * rad * 0.9, cy + std::sin(a) * rad * 0.9},
                     Paint(Color::gray()).withOpacity(0.3 + 0.08 * i), std::max(1.5, rad / 6));
            }
            if (n.fraction) {
                cairo_new_path(cr_);
                cairo_arc(cr_, cx, cy, rad * 0.9, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::clamp(*n.fraction, 0.0, 1.0));
                setPaint(cr_, Paint::tint(), r, scheme_, tint_, alpha_);
                cairo_set_line_width(cr_, 2);
                cairo_stroke(cr_);
            }
        }
        break;
    case NodeKind::button: {
        ButtonStyle style = n.resolved.buttonStyle;
        if (style == ButtonStyle::bordered || style == ButtonStyle::automatic) {
            fill(Shape::roundedRectangle(5), r, Paint(Color::named(Color::Semantic::controlBackground)).withOpacity(dim));
            stroke(Shape::roundedRectangle(5), r, Paint(Color::gray()).withOpacity(0.5), 1);
        } else if (style == ButtonStyle::borderedProminent) {
            // The tint, dark enough for the title on it to read.
            const RGBA label =
                n.children.empty() ? RGBA{1, 1, 1, 1} : resolve(n.children[0].resolved.foreground, scheme_, tint_);
            fill(Shape::roundedRectangle(5), r, readableTint(label).withOpacity(dim));
        }
        children();
        break;
    }
    case NodeKind::toggle: {
        const bool on = n.behavior && n.behavior->isOn.get && n.behavior->isOn.get();
        const Rect c = ControlGeometry::toggleControl(n);
        bool showLabel = !n.resolved.labelsHidden && !n.text.empty();
        if (n.resolved.toggleStyle == ToggleStyle::checkbox) {
            fill(Shape::roundedRectangle(3), c, on ? Paint::tint().withOpacity(dim) : Paint(Color::white()));
            stroke(Shape::roundedRectangle(3), c, Paint(Color::gray()), 1);
            if (on) centeredText("\u2713", c, Font::system(11, FontWeight::bold), Paint(Color::white()));
            if (showLabel) {
                Size t = measureText(n.text, font);
                text_(n.text, Rect(c.maxX() + 6, r.midY() - t.height / 2, 0, 0), font, fg.withOpacity(dim),
                      std::nullopt, 1, HorizontalAlignment::leading);
            }
        } else if (n.resolved.toggleStyle == ToggleStyle::button) {
            fill(Shape::roundedRectangle(5), r,
                 on ? readableTint(RGBA{1, 1, 1, 1}) : Paint(Color::named(Color::Semantic::controlBackground)));
            stroke(Shape::roundedRectangle(5), r, Paint(Color::gray()).withOpacity(0.5), 1);
            centeredText(n.text, r, font, on ? Paint(Color::white()) : fg);
        } else {
            fill(Shape::capsule(), c, on ? Paint::tint().withOpacity(dim) : Paint(Color::gray()).withOpacity(0.35 * dim));
            double k = c.height() - 4;
            Rect knob(on ? c.maxX() - k - 2 : c.minX() + 2, c.minY() + 2, k, k);
            fill(Shape::circle(), knob, Paint(Color::white()));
            stroke(Shape::circle(), knob, Paint(Color::gray()).withOpacity(0.4), 0.5);
            if (showLabel) {
                Size t = measureText(n.text, font);
                text_(n.text, Rect(r.minX(), r.midY() - t.height / 2, 0, 0), font, fg.withOpacity(dim), std::nullopt,
                      1, HorizontalAlignment::leading);
            }
        }
        break;
    }
    case NodeKind::slider: {
        double v = n.behavior && n.behavior->number.get ? n.behavior->number.get() : n.lower;
        double f = n.upper > n.lower ? std::clamp((v - n.lower) / (n.upper - n.lower), 0.0, 1.0) : 0;
        double y = r.minY() + 10;
        Rect track(r.minX() + 8, y - 2, std::max(0.0, r.width() - 16), 4);
        fill(Shape::capsule(), track, Paint(Color::gray()).withOpacity(0.3));
        fill(Shape::capsule(), Rect(track.minX(), track.minY(), track.width() * f, 4), Paint::tint().withOpacity(dim));
        if (n.behavior && !n.behavior->ticks.empty()) {
            // Ticks closer than a few points would run into one bar: every
            // k-th is drawn, k dividing the intervals so that the marks stay
            // evenly spaced and both ends keep theirs.
            const auto& ticks = n.behavior->ticks;
            const std::size_t intervals = ticks.size() - 1;
            std::size_t stride = 1;
            if (intervals > 0)
                while (stride < intervals &&
                       (intervals % stride != 0 || track.width() * double(stride) / double(intervals) < kMinTickSpacing))
                    ++stride;
            for (std::size_t i = 0; i < ticks.size(); i += stride) {
                double tf = n.upper > n.lower ? (ticks[i] - n.lower) / (n.upper - n.lower) : 0;
                double x = track.minX() + track.width() * tf;
                line({x, r.minY() + 20}, {x, r.minY() + 26}, Paint(Color::gray()), 1);
            }
        }
        Rect knob(track.minX() + track.width() * f - 8, y - 8, 16, 16);
        fill(Shape::circle(), knob, Paint(Color::white()));
        stroke(Shape::circle(), knob, Paint(Color::gray()).withOpacity(0.6), 1);
        break;
    }
    case NodeKind::picker: {
        std::string selected;
        AnyValue sel = n.behavior && n.behavior->selection.get ? n.behavior->selection.get() : AnyValue();
        for (const auto& o : n.children)
            if (auto t = o.tagValue(); t && *t == sel) selected = o.kind == NodeKind::label ? o.text : (o.children.empty() ? o.text : o.children[0].text);
        const Rect c = ControlGeometry::pickerControl(n, runtime_.measurer());
        if (!n.resolved.labelsHidden && !n.text.empty()) {
            Size t = measureText(n.text, font);
            text_(n.text, Rect(r.minX(), r.midY() - t.height / 2, 0, 0), font, fg.withOpacity(dim), std::nullopt, 1,
                  HorizontalAlignment::leading);
        }
        if (n.resolved.pickerStyle == PickerStyle::segmented) {
            fill(Shape::roundedRectangle(5), c, Paint(Color::gray()).withOpacity(0.15));
            for (const auto& [child, seg] : ControlGeometry::pickerOptions(n, runtime_.measurer())) {
                const Node& o = n.children[child];
                if (auto t = o.tagValue(); t && *t == sel)
                    // The selected segment stands out from the track; in
                    // dark appearance a lighter grey, so light text stays readable.
                    fill(Shape::roundedRectangle(4), seg.insetBy(1, 1),
                         Paint(n.resolved.scheme == ColorScheme::dark ? Color::rgb(0.39, 0.39, 0.41) : Color::white()));
                centeredText(o.text, seg, font, fg.withOpacity(dim));
            }
        } else if (n.resolved.pickerStyle == PickerStyle::radioGroup || n.resolved.pickerStyle == PickerStyle::inline_) {
            for (const auto& [child, row] : ControlGeometry::pickerOptions(n, runtime_.measurer())) {
                const Node& o = n.children[child];
                Size t = measureText(o.text, font);
                const double h = row.height();
                Rect dot(row.minX(), row.minY() + (h - 14) / 2, 14, 14);
                auto tag = o.tagValue();
                bool on = tag && *tag == sel;
                fill(Shape::circle(), dot, on ? Paint::tint() : Paint(Color::white()));
                stroke(Shape::circle(), dot, Paint(Color::gray()), 1);
                if (on) fill(Shape::circle(), dot.insetBy(4.5, 4.5), Paint(Color::white()));
                text_(o.text, Rect(row.minX() + 22, row.minY() + (h - t.height) / 2, 0, 0), font, fg.withOpacity(dim),
                      std::nullopt, 1, HorizontalAlignment::leading);
            }
        } else {
            fill(Shape::roundedRectangle(5), c, Paint(Color::named(Color::Semantic::controlBackground)).withOpacity(dim));
            stroke(Shape::roundedRectangle(5), c, Paint(Color::gray()).withOpacity(0.5), 1);
            Size t = measureText(selected, font);
            text_(selected, Rect(c.minX() + 8, c.midY() - t.height / 2, 0, 0), font, fg.withOpacity(dim), c.width() - 30,
                  1, HorizontalAlignment::leading);
            centeredText("\u21D5", Rect(c.maxX() - 20, c.minY(), 16, c.height()), font, Paint::tint());
        }
        break;
    }
    case NodeKind::menu: {
        if (n.resolved.menuStyle != MenuStyle::borderlessButton) {
            fill(Shape::roundedRectangle(5), r, Paint(Color::named(Color::Semantic::controlBackground)).withOpacity(dim));
            stroke(Shape::roundedRectangle(5), r, Paint(Color::gray()).withOpacity(0.5), 1);
        }
        if (!n.children.empty()) draw(n.children[0], alpha_);
        if (n.resolved.menuIndicatorVisible)
            centeredText("\u25BE", Rect(r.maxX() - 16, r.minY(), 12, r.height()), font, fg.withOpacity(dim));
        break;
    }
    case NodeKind::textField:
    case NodeKind::secureField: {
        if (n.flag) {
            // A text editor: the text wrapped from the top-left corner.
            const std::string value = n.behavior && n.behavior->text.get ? n.behavior->text.get() : std::string();
            cairo_save(cr_);
            cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
            cairo_clip(cr_);
            if (!value.empty()) {
                if (selectsAllText(n)) {
                    const Size block = runtime_.measurer().measure(value, font, r.width(), 0).size;
                    fill(Shape::rectangle(), Rect(r.minX(), r.minY(), block.width, block.height), selectionPaint());
                }
                text_(value, Rect(r.minX(), r.minY(), 0, 0), font, fg.withOpacity(dim), r.width(), 0,
                      HorizontalAlignment::leading);
            }
            cairo_restore(cr_);
            break;
        }
        if (n.resolved.textFieldStyle != TextFieldStyle::plain) {
            fill(Shape::roundedRectangle(4), r, Paint(Color::named(Color::Semantic::textBackground)));
            stroke(Shape::roundedRectangle(4), r, Paint(Color::gray()).withOpacity(0.6), 1);
        }
        std::string value = n.behavior && n.behavior->text.get ? n.behavior->text.get() : std::string();
        std::string shown;
        bool placeholder = value.empty();
        if (placeholder) shown = n.detail;
        else if (n.kind == NodeKind::secureField) {
            // Never the secret: one bullet per character.
            auto bounds = runtime_.measurer().characterBoundaries(value);
            for (std::size_t i = 1; i < bounds.size(); ++i) shown += "\u2022";
        } else shown = value;
        Size t = measureText(shown.empty() ? "X" : shown, font);
        double pad = n.resolved.textFieldStyle == TextFieldStyle::plain ? 0 : 5;
        cairo_save(cr_);
        cairo_rectangle(cr_, r.minX() + pad, r.minY(), std::max(0.0, r.width() - 2 * pad), r.height());
        cairo_clip(cr_);
        // The text sits at the field's leading edge unless its multiline
        // alignment says otherwise (a numeric field aligns it trailing).
        const double room = std::max(0.0, r.width() - 2 * pad);
        double x = r.minX() + pad;
        if (!shown.empty() && t.width < room) {
            if (n.resolved.multilineAlignment == HorizontalAlignment::trailing) x += room - t.width;
            else if (n.resolved.multilineAlignment == HorizontalAlignment::center) x += (room - t.width) / 2;
        }
        if (!placeholder && selectsAllText(n))
            fill(Shape::rectangle(), Rect(x, r.midY() - t.height / 2, t.width, t.height), selectionPaint());
        text_(shown, Rect(x, r.midY() - t.height / 2, 0, 0), font,
              placeholder ? Paint::tertiary() : fg.withOpacity(dim), std::nullopt, 1, HorizontalAlignment::leading);
        cairo_restore(cr_);
        break;
    }
    case NodeKind::list: {
        fill(Shape::rectangle(), r, Paint(Color::named(Color::Semantic::controlBackground)));
        AnyValue sel = n.behavior && n.behavior->selection.get ? n.behavior->selection.get() : AnyValue();
        cairo_save(cr_);
        cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
        cairo_clip(cr_);
        auto rows = [&](auto& self, const Node& parent) -> void {
            for (const auto& c : parent.children) {
                if (c.kind == NodeKind::forEach || c.kind == NodeKind::group) {
                    self(self, c);
                    continue;
                }
                auto tag = c.tagValue();
                if (tag && sel.hasValue() && *tag == sel && !c.rect.isNull()) {
                    double h = std::max(LayoutEngine::rowHeight(), c.rect.height() + 8);
                    fill(Shape::roundedRectangle(5), Rect(r.minX() + 4, c.rect.midY() - h / 2, r.width() - 8, h),
                         Paint::tint().withOpacity(0.25));
                }
                draw(c, alpha_);
            }
        };
        rows(rows, n);
        cairo_restore(cr_);
        break;
    }
    case NodeKind::scrollView: {
        cairo_save(cr_);
        cairo_rectangle(cr_, r.minX(), r.minY(), r.width(), r.height());
        cairo_clip(cr_);
        const ScrollEdges edges = scrollEdges(n);
        if (survey_ || !edges.any() || r.width() <= 0 || r.height() <= 0) {
            children();
        } else {
            // Content that goes on past an edge fades out towards it, so
            // that it never runs hard against what lies beyond (a fixed
            // header above the scroll view, a bar below it).
            cairo_push_group(cr_);
            children();
            cairo_pop_group_to_source(cr_);
            const bool vertical = n.scrollAxis != ScrollAxis::horizontal;
            const double length = vertical ? r.height() : r.width();
            cairo_pattern_t* mask = vertical ? cairo_pattern_create_linear(0, r.minY(), 0, r.maxY())
                                             : cairo_pattern_create_linear(r.minX(), 0, r.maxX(), 0);
            const double band = std::min(0.5, kScrollEdgeFade / length);
            cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, edges.start ? 0 : 1);
            cairo_pattern_add_color_stop_rgba(mask, band, 0, 0, 0, 1);
            cairo_pattern_add_color_stop_rgba(mask, 1 - band, 0, 0, 0, 1);
            cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, edges.end ? 0 : 1);
            cairo_mask(cr_, mask);
            cairo_pattern_destroy(mask);
        }
        cairo_restore(cr_);
        break;
    }
    case NodeKind::form:
    case NodeKind::section: drawForm(n); break;
    case NodeKind::chart: drawChart(n); break;
    case NodeKind::canvas:
        if (n.behavior && n.behavior->draw) {
            cairo_save(cr_);
            n.behavior->draw(*this, r);
            cairo_restore(cr_);
        }
        break;
    default: children(); break;
    }
}

void Painter::drawForm(const Node& n) {
    const bool grouped = n.kind == NodeKind::form || n.resolved.inForm;
    const Font caption = Font::caption();
    auto collect = [](auto& self, const Node& parent, std::vector<const Node*>& out) -> void {
        for (const auto& c : parent.children) {
            if ((c.kind == NodeKind::group || c.kind == NodeKind::forEach || c.kind == NodeKind::component) &&
                c.modifiers.empty()) {
                self(self, c, out);
                continue;
            }
            if (c.kind != NodeKind::empty) out.push_back(&c);
        }
    };
    std::vector<const Node*> members;
    collect(collect, n, members);
    auto box = [&](const std::vector<const Node*>& rows) {
        if (!grouped || rows.empty()) return;
        Rect u = Rect::null();
        for (auto* row : rows)
            if (!row->rect.isNull()) u = u.united(row->rect);
        if (u.isNull()) return;
        double left = n.contentRect.minX() + (n.kind == NodeKind::form ? LayoutEngine::formInset : 0);
        double right = n.contentRect.maxX() - (n.kind == NodeKind::form ? LayoutEngine::formInset : 0);
        Rect b(left, u.minY() - 6, right - left, u.height() + 12);
        // Rows are at least the minimum row height; widen the box to cover them.
        fill(Shape::roundedRectangle(6), b, Paint(Color::named(Color::Semantic::controlBackground)));
        stroke(Shape::roundedRectangle(6), b, Paint(Color::separator()), 1);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            double y = (rows[i - 1]->rect.maxY() + rows[i]->rect.minY()) / 2;
            line({left + 10, y}, {right - 10, y}, Paint(Color::separator()), 1);
        }
    };
    if (n.kind == NodeKind::section) {
        if (!n.text.empty()) {
            double x = n.contentRect.minX();
            text_(n.text, Rect(x, n.contentRect.minY(), 0, 0), grouped ? caption.weighted(FontWeight::semibold) : caption,
                  Paint::secondary(), std::nullopt, 1, HorizontalAlignment::leading);
        }
        box(members);
    } else {
        std::vector<const Node*> loose;
        for (auto* m : members) {
            if (m->kind == NodeKind::section) {
                box(loose);
                loose.clear();
            } else {
                loose.push_back(m);
            }
        }
        box(loose);
    }
    for (auto* m : members) draw(*m, alpha_);
}

void Painter::drawChart(const Node& n) {
    if (!n.behavior) return;
    const auto& marks = n.behavior->marks;
    const auto& cfg = n.behavior->chart;
    Rect r = n.contentRect;
    const Font axisFont = Font::system(9);
    double yLo = cfg.yLower.value_or(0), yHi = cfg.yUpper.value_or(1);
    if (!cfg.yUpper)
        for (const auto& m : marks) yHi = std::max(yHi, m.y);
    if (yHi <= yLo) yHi = yLo + 1;
    double xLo = 0, xHi = 1;
    if (!marks.empty()) {
        xLo = xHi = marks.front().x;
        for (const auto& m : marks) {
            xLo = std::min(xLo, m.x);
            xHi = std::max(xHi, m.x);
        }
        if (xHi <= xLo) xHi = xLo + 1;
    }
    double axisW = cfg.yAxisHidden ? 0 : 28;
    double axisH = cfg.xAxisHidden ? 0 : 14;
    Rect plot(r.minX() + (cfg.yAxisLeading ? axisW : 0), r.minY() + 4, std::max(1.0, r.width() - axisW), std::max(1.0, r.height() - axisH - 4));
    auto px = [&](double x) { return plot.minX() + (x - xLo) / (xHi - xLo) * plot.width(); };
    auto py = [&](double y) { return plot.maxY() - (std::clamp(y, yLo, yHi) - yLo) / (yHi - yLo) * plot.height(); };
    if (!cfg.yAxisHidden) {
        int ticks = std::max(2, cfg.yTickCount);
        for (int i = 0; i < ticks; ++i) {
            double v = yLo + (yHi - yLo) * i / (ticks - 1);
            double y = py(v);
            line({plot.minX(), y}, {plot.maxX(), y}, Paint(Color::separator()), 0.5);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", std::round(v * 10) / 10);
            Size t = measureText(buf, axisFont);
            text_(buf, Rect(r.minX(), y - t.height / 2, 0, 0), axisFont, Paint::secondary(), std::nullopt, 1,
                  HorizontalAlignment::leading);
        }
    }
    if (!cfg.xAxisHidden && !marks.empty()) {
        auto label = [&](double x) {
            std::time_t t = static_cast<std::time_t>(x);
            std::tm tm{};
            gmtime_r(&t, &tm);
            char buf[16];
            std::strftime(buf, sizeof buf, cfg.xIsDate ? "%H:%M:%S" : "%S", &tm);
            if (!cfg.xIsDate) std::snprintf(buf, sizeof buf, "%g", x);
            return std::string(buf);
        };
        text_(label(xLo), Rect(plot.minX(), plot.maxY() + 2, 0, 0), axisFont, Paint::secondary(), std::nullopt, 1, HorizontalAlignment::leading);
        std::string hi = label(xHi);
        text_(hi, Rect(plot.maxX() - measureText(hi, axisFont).width, plot.maxY() + 2, 0, 0), axisFont, Paint::secondary(),
              std::nullopt, 1, HorizontalAlignment::leading);
    }
    // Marks grouped by kind and series, in order; a new series starts a new piece.
    auto paintFor = [&](const ChartMark& m) { return Paint(m.color.value_or(n.resolved.tint)).withOpacity(m.opacity); };
    for (auto kind : {ChartMark::Kind::area, ChartMark::Kind::line}) {
        std::size_t i = 0;
        while (i < marks.size()) {
            if (marks[i].kind != kind) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j + 1 < marks.size() && marks[j + 1].kind == kind && marks[j + 1].series == marks[i].series) ++j;
            // Only marks of this kind and series, contiguous.
            cairo_new_path(cr_);
            cairo_move_to(cr_, px(marks[i].x), py(marks[i].y));
            if (cfg.interpolation == ChartInterpolation::monotone && j > i + 1) {
                std::vector<Point> piecePoints;
                piecePoints.reserve(j - i + 1);
                for (std::size_t k = i; k <= j; ++k) piecePoints.push_back({px(marks[k].x), py(marks[k].y)});
                for (const auto& c : monotoneCubicPieces(piecePoints))
                    cairo_curve_to(cr_, c.control1.x, c.control1.y, c.control2.x, c.control2.y, c.to.x, c.to.y);
            } else {
                for (std::size_t k = i + 1; k <= j; ++k) cairo_line_to(cr_, px(marks[k].x), py(marks[k].y));
            }
            if (kind == ChartMark::Kind::area) {
                cairo_line_to(cr_, px(marks[j].x), py(yLo));
                cairo_line_to(cr_, px(marks[i].x), py(yLo));
                cairo_close_path(cr_);
                setPaint(cr_, paintFor(marks[i]), plot, scheme_, tint_, alpha_);
                cairo_fill(cr_);
            } else {
                setPaint(cr_, paintFor(marks[i]), plot, scheme_, tint_, alpha_);
                cairo_set_line_width(cr_, 1.5);
                if (i == j) {
                    cairo_arc(cr_, px(marks[i].x), py(marks[i].y), 1.5, 0, 2 * M_PI);
                    cairo_fill(cr_);
                } else {
                    cairo_stroke(cr_);
                }
            }
            i = j + 1;
        }
    }
    for (const auto& m : marks) {
        if (m.kind == ChartMark::Kind::point) fill(Shape::circle(), Rect(px(m.x) - 2, py(m.y) - 2, 4, 4), paintFor(m));
        if (m.kind == ChartMark::Kind::bar) fill(Shape::rectangle(), Rect(px(m.x) - 3, py(m.y), 6, py(yLo) - py(m.y)), paintFor(m));
        if (m.kind == ChartMark::Kind::rule) line({plot.minX(), py(m.y)}, {plot.maxX(), py(m.y)}, paintFor(m), 1);
    }
}

}  // namespace

void paintNode(cairo_t* cr, UIRuntime& runtime, const ViewHost& host, const Node& node, double alpha) {
    Painter painter(cr, runtime, host);
    painter.draw(node, alpha);
}

void surveyNode(cairo_t* cr, UIRuntime& runtime, const ViewHost& host, const Node& node, double alpha,
                std::vector<PaintedNode>& out) {
    Painter painter(cr, runtime, host, &out);
    painter.draw(node, alpha);
}

Rect deviceBounds(cairo_t* cr, Rect user) { return roundedOut(exactDeviceBounds(cr, user)); }

}  // namespace dravel::platform::ui
