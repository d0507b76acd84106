// What a translucent panel (the ghost text's) costs without a compositing
// manager, on a private Xvfb: reading the screen beneath the panel and
// drawing its picture over it, the work added to each showing, move or
// redraw of the panel. The picture is a line of faint text the size of a
// ghost panel.

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/x11/X11Connection.h"
#include "Platform/x11/X11ImageGrabber.h"
#include "Platform/x11/X11PanelBackdrop.h"

#include "tests/support/desktop/XvfbSession.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace dravel;
using namespace dravel::platform;

struct Display {
    dravel::testing::XvfbSession session;
    ManualClock clock;
    RunLoop loop{clock};
    std::unique_ptr<x11::X11Connection> connection;
    cairo_surface_t* picture = nullptr;

    Display() {
        if (!session.ready()) {
            std::fprintf(stderr, "no X server: %s\n", session.error().c_str());
            std::abort();
        }
        auto opened = x11::X11Connection::open(loop);
        if (!opened) std::abort();
        connection = std::move(*opened);
        // A white window under the panel, as a text field's background.
        xcb_connection_t* c = connection->xcb();
        const xcb_window_t field = xcb_generate_id(c);
        const std::uint32_t values[] = {connection->screen()->white_pixel};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, field, connection->root(), 50, 50, 800, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        xcb_map_window(c, field);
        connection->flush();
        sync(c);
        picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cairo_t* cr = cairo_create(picture);
        cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14.7);
        cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, 0.45);
        cairo_move_to(cr, 0, 16);
        cairo_show_text(cr, "sunny and warm today, with a light breeze");
        cairo_destroy(cr);
        cairo_surface_flush(picture);
    }
    ~Display() {
        cairo_surface_destroy(picture);
        connection.reset();
    }
    // One round trip: the server has done what was sent before.
    static void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    static constexpr int kWidth = 420;
    static constexpr int kHeight = 22;
};

Display& display() {
    static Display* d = new Display();
    return *d;
}

// Reading the screen beneath the panel and drawing the picture over it: what
// a showing, move or redraw adds without a compositor.
void BM_BackdropCaptureAndCompose(benchmark::State& state) {
    Display& d = display();
    x11::X11ImageGrabber grabber(*d.connection, state.range(0) != 0);
    x11::X11PanelBackdrop backdrop(grabber, d.connection->root(), d.connection->screen()->width_in_pixels,
                                   d.connection->screen()->height_in_pixels);
    int x = 100;
    for (auto _ : state) {
        backdrop.capture(Rect(x, 100, Display::kWidth, Display::kHeight));
        benchmark::DoNotOptimize(backdrop.compose(d.picture, 1.0));
        x = x == 100 ? 108 : 100;  // as the ghost advances by a character
    }
    state.SetLabel(state.range(0) ? "shared memory" : "GetImage");
}
BENCHMARK(BM_BackdropCaptureAndCompose)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Drawing over the last capture again: a fade-in step.
void BM_BackdropComposeOnly(benchmark::State& state) {
    Display& d = display();
    x11::X11ImageGrabber grabber(*d.connection, true);
    x11::X11PanelBackdrop backdrop(grabber, d.connection->root(), d.connection->screen()->width_in_pixels,
                                   d.connection->screen()->height_in_pixels);
    backdrop.capture(Rect(100, 100, Display::kWidth, Display::kHeight));
    double alpha = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(backdrop.compose(d.picture, alpha));
        alpha = alpha >= 1 ? 0.1 : alpha + 0.1;
    }
}
BENCHMARK(BM_BackdropComposeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
