#include "Platform/x11/X11Window.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/WindowChrome.h"

#include <cairo-xcb.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dravel::platform::x11 {

namespace {

// ICCCM's WM_NORMAL_HINTS flags, its gravity and WM_STATE values.
constexpr std::uint32_t kHintUserPosition = 1u << 0;  // USPosition
constexpr std::uint32_t kHintPosition = 1u << 2;      // PPosition
constexpr std::uint32_t kHintMinSize = 1u << 4;
constexpr std::uint32_t kHintMaxSize = 1u << 5;
constexpr std::uint32_t kHintGravity = 1u << 9;  // PWinGravity
constexpr std::uint32_t kStaticGravity = 10;
constexpr std::uint32_t kIconicState = 3;

// The Motif hints' flags, functions and decorations, which window managers
// read for what to draw around a window and which of its buttons to offer.
constexpr std::uint32_t kMotifFunctions = 1u << 0, kMotifDecorations = 1u << 1;
constexpr std::uint32_t kFunctionResize = 1u << 1, kFunctionMove = 1u << 2, kFunctionMinimize = 1u << 3,
                        kFunctionMaximize = 1u << 4, kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorBorder = 1u << 1, kDecorResizeHandle = 1u << 2, kDecorTitle = 1u << 3,
                        kDecorMenu = 1u << 4, kDecorMinimize = 1u << 5, kDecorMaximize = 1u << 6;

struct SizeHints {
    std::uint32_t flags = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    std::int32_t widthIncrement = 0, heightIncrement = 0;
    std::int32_t minAspect[2] = {0, 0}, maxAspect[2] = {0, 0};
    std::int32_t baseWidth = 0, baseHeight = 0;
    std::uint32_t gravity = 0;
};

void setProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                 std::uint32_t count, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, format, count, data);
}

}  // namespace

X11Window::X11Window(X11Connection& connection, X11ScreenList& screens, X11Keyboard& keyboard,
                     ui::Renderer& renderer, ui::Window& window, X11CompositorWatch& compositor,
                     X11ImageGrabber& grabber)
    : connection_(connection), screens_(screens), keyboard_(keyboard), renderer_(renderer), window_(window),
      compositor_(compositor), grabber_(grabber), input_(window) {
    create();
}

X11Window::~X11Window() {
    if (surface_) cairo_surface_destroy(surface_);
    if (buffer_) cairo_surface_destroy(buffer_);
    if (!connection_.isLost()) {
        if (gc_ != XCB_NONE) xcb_free_gc(connection_.xcb(), gc_);
        xcb_destroy_window(connection_.xcb(), id_);
        if (colormap_ != XCB_NONE) xcb_free_colormap(connection_.xcb(), colormap_);
        connection_.flush();
    }
}

void X11Window::create() {
    xcb_connection_t* c = connection_.xcb();
    scale_ = screens_.scale();
    const unsigned style = window_.styleMask();
    const bool titled = (style & ui::WindowStyle::titled) != 0;
    overrideRedirect_ = window_.isNonActivating() || (window_.isPanel() && !titled && !window_.isPopover());
    framed_ = !overrideRedirect_ && titled;
    popover_ = !overrideRedirect_ && window_.isPopover();
    xcb_visualtype_t* visual = connection_.rootVisual();
    std::uint8_t depth = connection_.screen()->root_depth;
    // Panels and popovers draw their own rounded shapes: what they leave
    // clear shows what lies behind.
    if ((overrideRedirect_ || popover_) && connection_.argbVisual()) {
        visual = connection_.argbVisual();
        depth = 32;
        argb_ = true;
        colormap_ = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, connection_.root(), visual->visual_id);
        backdrop_ = std::make_unique<X11PanelBackdrop>(grabber_, connection_.root(), connection_.screen()->width_in_pixels,
                                                       connection_.screen()->height_in_pixels);
    }
    id_ = xcb_generate_id(c);
    const Rect pixels = screens_.pixelsFromFrame(shownRect());
    appliedPixels_ = pixels;
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                 XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE |
                                 XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Value order follows the mask bits: border pixel, override-redirect,
    // event mask, colormap.
    std::uint32_t mask = XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    std::vector<std::uint32_t> values{0, overrideRedirect_ ? 1u : 0u, events};
    if (colormap_ != XCB_NONE) {
        mask |= XCB_CW_COLORMAP;
        values.push_back(colormap_);
    }
    xcb_create_window(c, depth, id_, connection_.root(), static_cast<std::int16_t>(pixels.minX()),
                      static_cast<std::int16_t>(pixels.minY()),
                      static_cast<std::uint16_t>(std::max(1.0, pixels.width())),
                      static_cast<std::uint16_t>(std::max(1.0, pixels.height())), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      visual->visual_id, mask, values.data());

    // Who the window belongs to and how it closes.
    const char wmClass[] = "dravel\0Dravel";
    setProperty(c, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    const xcb_atom_t protocols[] = {connection_.atom("WM_DELETE_WINDOW")};
    setProperty(c, id_, connection_.atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, protocols);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    setProperty(c, id_, connection_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (!overrideRedirect_) applyFrameRequest();
    // WM_HINTS: whether the window takes the keyboard when the manager offers it.
    const std::uint32_t wmHints[9] = {1 /* InputHint */, window_.canBecomeKey() && !overrideRedirect_ ? 1u : 0u};
    setProperty(c, id_, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    surface_ = cairo_xcb_surface_create(c, id_, visual, static_cast<int>(std::max(1.0, pixels.width())),
                                        static_cast<int>(std::max(1.0, pixels.height())));
    connection_.keepDrawingDevice(cairo_surface_get_device(surface_));
    resizeBuffers(static_cast<int>(std::max(1.0, pixels.width())), static_cast<int>(std::max(1.0, pixels.height())));
    applyTitle();
    applySizeHints();
    applyInputShape();
}

void X11Window::applyFrameRequest() {
    xcb_connection_t* c = connection_.xcb();
    const unsigned style = window_.styleMask();
    const bool sheet = window_.sheetParent() != nullptr;
    // What the window manager draws around the window and the buttons it
    // offers: a titled window gets the desktop's own title bar and frame;
    // a popover none.
    std::uint32_t motif[5] = {kMotifFunctions | kMotifDecorations, kFunctionMove, 0, 0, 0};
    if (framed_) {
        motif[2] = kDecorBorder | kDecorTitle | kDecorMenu;
        if (style & ui::WindowStyle::closable || sheet) motif[1] |= kFunctionClose;
        if (style & ui::WindowStyle::miniaturizable) {
            motif[1] |= kFunctionMinimize;
            motif[2] |= kDecorMinimize;
        }
        if (style & ui::WindowStyle::resizable) {
            motif[1] |= kFunctionResize | kFunctionMaximize;
            motif[2] |= kDecorResizeHandle | kDecorMaximize;
        }
    }
    setProperty(c, id_, connection_.atom("_MOTIF_WM_HINTS"), connection_.atom("_MOTIF_WM_HINTS"), 32, 5, motif);
    const xcb_atom_t type = connection_.atom(sheet || popover_       ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                             : window_.isPanel()     ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                                                     : "_NET_WM_WINDOW_TYPE_NORMAL");
    setProperty(c, id_, connection_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    std::vector<xcb_atom_t> states;
    if (window_.level() > ui::WindowLevel::normal) states.push_back(connection_.atom("_NET_WM_STATE_ABOVE"));
    if (sheet) states.push_back(connection_.atom("_NET_WM_STATE_MODAL"));
    if (sheet || popover_) {
        states.push_back(connection_.atom("_NET_WM_STATE_SKIP_TASKBAR"));
        states.push_back(connection_.atom("_NET_WM_STATE_SKIP_PAGER"));
    }
    if (!states.empty())
        setProperty(c, id_, connection_.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                    static_cast<std::uint32_t>(states.size()), states.data());
}

void X11Window::setTransientFor(xcb_window_t owner) {
    if (owner == transientFor_ || owner == XCB_NONE) return;
    transientFor_ = owner;
    setProperty(connection_.xcb(), id_, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
}

std::string X11Window::shownTitle() const {
    // Every window the desktop lists says whose it is: a sheet or pop-up
    // without a title of its own takes its owner's, else the program's name.
    for (const ui::Window* w = &window_; w; w = w->sheetParent() ? w->sheetParent() : w->popoverOwner())
        if (!w->title().empty()) return w->title();
    return "Dravel";
}

Rect X11Window::shownRect() const { return framed_ ? window_.contentRect() : window_.frame(); }

void X11Window::applyTitle() {
    const std::string title = shownTitle();
    // Written only when it changed: each write notifies the window itself.
    if (appliedTitle_ == title) return;
    appliedTitle_ = title;
    xcb_connection_t* c = connection_.xcb();
    const auto size = static_cast<std::uint32_t>(appliedTitle_->size());
    setProperty(c, id_, connection_.atom("_NET_WM_NAME"), connection_.atom("UTF8_STRING"), 8, size,
                appliedTitle_->data());
    setProperty(c, id_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, size, appliedTitle_->data());
}

void X11Window::applySizeHints() {
    if (overrideRedirect_) return;
    SizeHints hints;
    // The position is the program's (a popover's at what opened it, which
    // the manager must keep), and it names where the window itself goes,
    // not its frame: the content stays put when the manager frames it.
    hints.flags = kHintPosition | kHintMinSize | kHintGravity | (popover_ ? kHintUserPosition : 0);
    hints.gravity = kStaticGravity;
    const Size minSize = window_.minSize();
    const Size minimum =
        framed_ ? Size{minSize.width, std::max(0.0, minSize.height - ui::Window::titleBarHeight)} : minSize;
    hints.minWidth = static_cast<std::int32_t>(std::ceil(minimum.width * scale_));
    hints.minHeight = static_cast<std::int32_t>(std::ceil(minimum.height * scale_));
    if (!(window_.styleMask() & ui::WindowStyle::resizable)) {
        // A window that the user cannot resize keeps the size it has.
        hints.flags |= kHintMinSize | kHintMaxSize;
        hints.minWidth = hints.maxWidth = static_cast<std::int32_t>(appliedPixels_.width());
        hints.minHeight = hints.maxHeight = static_cast<std::int32_t>(appliedPixels_.height());
    }
    // Sent only when they change: a window that fits its content resizes
    // with every step, its limits with it.
    std::vector<std::uint32_t> words(sizeof hints / 4);
    std::memcpy(words.data(), &hints, sizeof hints);
    if (words == appliedHints_) return;
    appliedHints_ = std::move(words);
    setProperty(connection_.xcb(), id_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                static_cast<std::uint32_t>(appliedHints_.size()), appliedHints_.data());
}

void X11Window::applyInputShape() {
    const bool clickThrough = window_.ignoresMouseEvents();
    if (appliedClickThrough_ == clickThrough) return;
    appliedClickThrough_ = clickThrough;
    xcb_connection_t* c = connection_.xcb();
    if (clickThrough) {
        // An empty input shape: every click falls through to what lies below.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0, 0,
                             nullptr);
    } else {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id_, 0, 0, XCB_NONE);
    }
}

void X11Window::resizeBuffers(int width, int height) {
    if (buffer_) cairo_surface_destroy(buffer_);
    buffer_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    bufferValid_ = false;
    if (surface_) cairo_xcb_surface_set_size(surface_, width, height);
}

void X11Window::applyGeometry(Rect pixels) {
    appliedPixels_ = pixels;
    // The limits first: a manager holds a window that the person cannot
    // resize to the size its hints name.
    applySizeHints();
    const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(pixels.minX())),
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(pixels.minY())),
                                    static_cast<std::uint32_t>(std::max(1.0, pixels.width())),
                                    static_cast<std::uint32_t>(std::max(1.0, pixels.height()))};
    xcb_configure_window(connection_.xcb(), id_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    const int width = static_cast<int>(std::max(1.0, pixels.width()));
    const int height = static_cast<int>(std::max(1.0, pixels.height()));
    if (width != cairo_image_surface_get_width(buffer_) || height != cairo_image_surface_get_height(buffer_))
        resizeBuffers(width, height);
}

bool X11Window::windowManagerRuns() {
    xcb_connection_t* c = connection_.xcb();
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), connection_.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return runs;
}

void X11Window::sync() {
    if (window_.isClosed()) return;
    xcb_connection_t* c = connection_.xcb();
    if (screens_.scale() != scale_) {
        // The desktop's scale changed: drawn again at the new one.
        scale_ = screens_.scale();
        bufferValid_ = false;
    }
    applyTitle();
    applyInputShape();
    const Rect pixels = screens_.pixelsFromFrame(shownRect());
    const bool shouldShow = window_.isVisible() && !window_.isMiniaturized();
    const bool settled = !window_.host() || !window_.host()->hasPendingWork();
    const bool moved = pixels != appliedPixels_;
    const bool captured = usesBackdrop() && shouldShow &&
                          (moved || !mapped_ || ((window_.needsDisplay() || !bufferValid_) && settled) ||
                           !backdrop_->hasCapture());
    // What lies beneath the panel's new place or picture, read before the
    // panel moves there.
    if (captured) backdrop_->capture(pixels);
    if (moved) applyGeometry(pixels);
    applySizeHints();
    if (shouldShow && !mapped_) {
        mapped_ = true;
        xcb_map_window(c, id_);
        raise();
    } else if (!shouldShow && mapped_) {
        if (window_.isMiniaturized() && !overrideRedirect_ && windowManagerRuns()) {
            // Iconified by the window manager, as a person would.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id_;
            message.type = connection_.atom("WM_CHANGE_STATE");
            message.data.data32[0] = kIconicState;
            xcb_send_event(c, 0, connection_.root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
        } else {
            xcb_unmap_window(c, id_);
        }
        mapped_ = false;
        focusGiven_ = false;
    }
    // The keyboard goes to a window the program made key, once it shows;
    // panels never take it.
    if (window_.isKey() && viewable_ && !focusGiven_ && !overrideRedirect_ && window_.canBecomeKey()) {
        focusGiven_ = true;
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id_, XCB_CURRENT_TIME);
    } else if (!window_.isKey()) {
        focusGiven_ = false;
    }
    // A tree with re-evaluations still queued is drawn once they are done
    // (they announce themselves with a change of content).
    if ((window_.needsDisplay() || !bufferValid_) && settled) draw();
    // A panel over a new capture shows its picture over it everywhere.
    else if (captured && mapped_) copyToWindow(Rect(0, 0, appliedPixels_.width(), appliedPixels_.height()));
    // A fade changes no pixel of the picture, only how much of it shows.
    if (argb_ && copiedAlpha_ != window_.alpha())
        copyToWindow(Rect(0, 0, appliedPixels_.width(), appliedPixels_.height()));
    connection_.flush();
}

void X11Window::raise() {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection_.xcb(), id_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void X11Window::draw() {
    if (!bufferValid_) damage_.forget();
    // Only the rectangles where the node tree changed are painted again.
    const std::vector<Rect>& repainted = damage_.repaint(renderer_, buffer_, window_, scale_,
                                                         framed_ ? ui::WindowFrame::byDesktop : ui::WindowFrame::drawn);
    if (repainted.empty()) return;
    bufferValid_ = true;
    ++drawCount_;
    if (argb_) applyBoundingShape();
    if (usesBackdrop()) {
        // Over a capture, the whole picture goes again (the capture may
        // have changed beside the repainted parts).
        const Rect all(0, 0, appliedPixels_.width(), appliedPixels_.height());
        copyToWindow(all);
        if (viewable_) lastCopied_ = all;
        return;
    }
    Rect copied = Rect::null();
    for (const Rect& r : repainted) {
        copyToWindow(r);
        copied = copied.united(r);
    }
    if (viewable_) lastCopied_ = copied;
}

bool X11Window::usesBackdrop() const { return backdrop_ && !compositorRuns(); }

void X11Window::compositorChanged() {
    if (!argb_) return;
    bufferValid_ = false;
    backdrop_->invalidate();
}

void X11Window::applyBoundingShape() {
    // Without a compositing manager the server shows a window's pixels as
    // they are, its clear ones black: the window keeps only the pixels its
    // picture covers. With one, the alpha channel does that.
    xcb_connection_t* c = connection_.xcb();
    if (compositorRuns()) {
        if (boundingShaped_) xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id_, 0, 0, XCB_NONE);
        boundingShaped_ = false;
        return;
    }
    const int width = cairo_image_surface_get_width(buffer_);
    const int height = cairo_image_surface_get_height(buffer_);
    const int stride = cairo_image_surface_get_stride(buffer_);
    const unsigned char* data = cairo_image_surface_get_data(buffer_);
    shapeRuns_.clear();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width;) {
            if ((row[x] >> 24) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && (row[x] >> 24) != 0) ++x;
            shapeRuns_.push_back({static_cast<std::int16_t>(start), static_cast<std::int16_t>(y),
                                  static_cast<std::uint16_t>(x - start), 1});
        }
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_SORTED, id_, 0, 0,
                         static_cast<std::uint32_t>(shapeRuns_.size()), shapeRuns_.data());
    boundingShaped_ = true;
}

void X11Window::copyToWindow(Rect area) {
    if (!bufferValid_ || !viewable_) return;
    lastCopied_ = area;
    copiedAlpha_ = window_.alpha();
    // Without a compositing manager a translucent panel shows its picture
    // over what lies beneath it, opaque.
    cairo_surface_t* composed = usesBackdrop() ? backdrop_->compose(buffer_, window_.alpha()) : nullptr;
    cairo_surface_t* source = composed ? composed : buffer_;
    if (putImage(area, source)) return;
    cairo_t* cr = cairo_create(surface_);
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, source, 0, 0);
    if (!composed && argb_ && window_.alpha() < 1) {
        // The picture at the window's opacity, over nothing.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_paint_with_alpha(cr, window_.alpha());
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
}

bool X11Window::putImage(Rect area, cairo_surface_t* source) {
    // Only the changed rectangle travels to the server, as rows of the
    // buffer: cairo would send the whole buffer for any part of it. Where the
    // server's pixels are not the buffer's (another byte order or pixel
    // size) or the window is translucent, cairo converts.
    xcb_connection_t* c = connection_.xcb();
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (source == buffer_ && argb_ && window_.alpha() < 1))
        return false;
    const std::uint8_t depth = argb_ ? 32 : connection_.screen()->root_depth;
    bool thirtyTwoBits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) thirtyTwoBits = it.data->bits_per_pixel == 32;
    if (!thirtyTwoBits || (depth != 24 && depth != 32)) return false;
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    const int x0 = std::clamp(static_cast<int>(area.minX()), 0, width);
    const int y0 = std::clamp(static_cast<int>(area.minY()), 0, height);
    const int x1 = std::clamp(static_cast<int>(std::ceil(area.maxX())), x0, width);
    const int y1 = std::clamp(static_cast<int>(std::ceil(area.maxY())), y0, height);
    if (x1 == x0 || y1 == y0) return true;
    if (gc_ == XCB_NONE) {
        gc_ = xcb_generate_id(c);
        xcb_create_gc(c, gc_, id_, 0, nullptr);
    }
    const int stride = cairo_image_surface_get_stride(source);
    const unsigned char* data = cairo_image_surface_get_data(source);
    const std::size_t rowBytes = static_cast<std::size_t>(x1 - x0) * 4;
    // Requests stay within the server's limit: as many rows as fit.
    const std::size_t limit = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int rowsPerRequest = std::max(1, static_cast<int>(limit / rowBytes));
    for (int y = y0; y < y1; y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, y1 - y);
        rows_.resize(rowBytes * rows);
        for (int r = 0; r < rows; ++r)
            std::memcpy(rows_.data() + rowBytes * r, data + static_cast<std::size_t>(y + r) * stride + x0 * 4,
                        rowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, gc_, static_cast<std::uint16_t>(x1 - x0),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y),
                      0, depth, static_cast<std::uint32_t>(rows_.size()), rows_.data());
    }
    return true;
}

Point X11Window::framePoint(double x, double y) const {
    // The X window of a framed window holds its content only: the title bar
    // the window's frame counts lies in the manager's frame above it.
    const double titleBar = framed_ ? ui::WindowChrome::titleBarHeight(window_) : 0;
    return Point{x / scale_, y / scale_ + titleBar};
}

void X11Window::configured(const xcb_configure_notify_event_t& event) {
    Rect pixels(event.x, event.y, event.width, event.height);
    const bool synthetic = (event.response_type & 0x80) != 0;
    if (!overrideRedirect_ && !synthetic) {
        // A frame of the window manager's may hold the window: where it
        // lies on the root window.
        xcb_connection_t* c = connection_.xcb();
        auto* reply = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id_, connection_.root(), 0, 0), nullptr);
        if (reply) {
            pixels = Rect(reply->dst_x, reply->dst_y, event.width, event.height);
            std::free(reply);
        }
    }
    if (pixels == appliedPixels_) return;
    const bool resized = pixels.size != appliedPixels_.size;
    appliedPixels_ = pixels;
    if (resized) resizeBuffers(static_cast<int>(pixels.width()), static_cast<int>(pixels.height()));
    // Moved or resized from outside (the person, the window manager): the
    // window takes the new frame, and whoever saves it sees it.
    if (framed_) window_.setContentRect(screens_.frameFromPixels(pixels));
    else window_.setFrame(screens_.frameFromPixels(pixels));
    appliedPixels_ = screens_.pixelsFromFrame(shownRect());
    if (appliedPixels_ != pixels) applyGeometry(appliedPixels_);
}

void X11Window::pressed(const xcb_button_press_event_t& event) {
    const Point at = framePoint(event.event_x, event.event_y);
    switch (event.detail) {
    case 1:
        if (input_.pointerPressed(at) == ui::WindowInput::Outcome::startWindowDrag) {
            dragStart_ = Point{static_cast<double>(event.root_x), static_cast<double>(event.root_y)};
            dragOrigin_ = appliedPixels_.origin;
        }
        break;
    case 3: input_.pointerPressed(at, ui::WindowInput::Button::secondary); break;
    // The wheel: a notch scrolls by a few lines.
    case 4: input_.scrolled(at, Point{0, -40}); break;
    case 5: input_.scrolled(at, Point{0, 40}); break;
    case 6: input_.scrolled(at, Point{-40, 0}); break;
    case 7: input_.scrolled(at, Point{40, 0}); break;
    default: break;
    }
}

void X11Window::released(const xcb_button_release_event_t& event) {
    if (event.detail != 1) return;
    if (dragStart_) {
        dragStart_.reset();
        return;
    }
    input_.pointerReleased(framePoint(event.event_x, event.event_y));
}

void X11Window::moved(const xcb_motion_notify_event_t& event) {
    if (dragStart_) {
        const Rect target(dragOrigin_.x + event.root_x - dragStart_->x, dragOrigin_.y + event.root_y - dragStart_->y,
                          appliedPixels_.width(), appliedPixels_.height());
        window_.setFrame(screens_.frameFromPixels(target));
        return;
    }
    input_.pointerMoved(framePoint(event.event_x, event.event_y));
}

void X11Window::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        copyToWindow(Rect(e.x, e.y, e.width, e.height));
        break;
    }
    case XCB_MAP_NOTIFY:
        // The server follows with exposures of what now shows: the picture
        // goes to the window then, once.
        viewable_ = true;
        if (window_.isMiniaturized()) window_.deminiaturize();
        break;
    case XCB_UNMAP_NOTIFY: viewable_ = false; break;
    case XCB_CONFIGURE_NOTIFY: configured(reinterpret_cast<const xcb_configure_notify_event_t&>(event)); break;
    case XCB_CLIENT_MESSAGE: {
        const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (e.type != connection_.atom("WM_PROTOCOLS") || e.data.data32[0] != connection_.atom("WM_DELETE_WINDOW"))
            break;
        // The frame's close button: a closable window closes, a sheet or
        // popover goes as Escape sends it.
        if (window_.styleMask() & ui::WindowStyle::closable) window_.close();
        else window_.cancelOperation(ui::CancelReason::escape);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.atom != connection_.atom("WM_STATE") || e.state != XCB_PROPERTY_NEW_VALUE) break;
        xcb_connection_t* c = connection_.xcb();
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, id_, e.atom, e.atom, 0, 2), nullptr);
        if (reply && xcb_get_property_value_length(reply) >= 4 &&
            *static_cast<const std::uint32_t*>(xcb_get_property_value(reply)) == kIconicState &&
            !window_.isMiniaturized()) {
            // Iconified through the window manager: the window is miniaturised.
            mapped_ = false;
            window_.miniaturize();
        }
        std::free(reply);
        break;
    }
    case XCB_BUTTON_PRESS: pressed(reinterpret_cast<const xcb_button_press_event_t&>(event)); break;
    case XCB_BUTTON_RELEASE: released(reinterpret_cast<const xcb_button_release_event_t&>(event)); break;
    case XCB_MOTION_NOTIFY: moved(reinterpret_cast<const xcb_motion_notify_event_t&>(event)); break;
    case XCB_LEAVE_NOTIFY: input_.pointerLeft(); break;
    case XCB_KEY_PRESS: {
        const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
        if (auto key = keyboard_.press(e.detail, e.state)) input_.keyPressed(*key);
        break;
    }
    case XCB_FOCUS_IN: {
        const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
        if (e.mode != XCB_NOTIFY_MODE_GRAB && e.mode != XCB_NOTIFY_MODE_UNGRAB && !window_.isKey()) {
            focusGiven_ = true;
            window_.makeKey();
        }
        break;
    }
    case XCB_FOCUS_OUT: {
        const auto& e = reinterpret_cast<const xcb_focus_out_event_t&>(event);
        if (e.mode != XCB_NOTIFY_MODE_GRAB && e.mode != XCB_NOTIFY_MODE_UNGRAB && e.detail != XCB_NOTIFY_DETAIL_INFERIOR &&
            window_.isKey())
            window_.resignKey();
        break;
    }
    default: break;
    }
}

}  // namespace dravel::platform::x11
