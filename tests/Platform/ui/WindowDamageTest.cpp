// A window repainted only where its node tree changed holds, byte for byte,
// the picture a whole repaint of the same tree gives.

#include "tests/Platform/ui/UITestSupport.h"

#include "Platform/runloop/Published.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/WindowDamage.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace dravel::platform::ui {
namespace {

struct Model {
    Published<std::string> title{std::string("Title")};
    Published<bool> red{false};
    Published<double> barHeight{10.0};
    Published<bool> noteShown{true};
    Published<bool> extraRow{false};
    Published<bool> faded{false};
    Published<bool> swapped{false};
};

Node damageTestView(Model& model) {
    return View("DamageTestView", [&model](ViewContext& ctx) {
        auto on = ctx.state("on", false);
        auto hovered = ctx.state("hovered", false);
        std::vector<int> rows;
        for (int i = 0; i < 30; ++i) rows.push_back(i);
        std::vector<Node> formRows;
        formRows.push_back(Toggle("In the form", on.binding()));
        if (ctx.read(model.extraRow)) formRows.push_back(Text("An added row"));
        formRows.push_back(Text("Below the rows"));
        return VStack(
                   Text(ctx.read(model.title)).font(Font::title2()),
                   HStack(Circle().fill(ctx.read(model.red) ? Paint(Color::red_()) : Paint(Color::blue_())).frame(20, 20),
                          Text("Colour")),
                   Text("Hover me")
                       .padding(4)
                       .background(hovered.get() ? Paint(Color::accent()) : Paint(Color::clear()))
                       .onHover([hovered](bool inside) { hovered.set(inside); }),
                   Rectangle().fill(Paint(Color::gray())).frame(120, ctx.read(model.barHeight)),
                   If(ctx.read(model.noteShown), Text("A note that goes away")),
                   Text("Faded").opacity(ctx.read(model.faded) ? 0.3 : 1),
                   // Two squares one above the other, kept by their names.
                   ZStack(ForEach(ctx.read(model.swapped) ? std::vector<int>{1, 0} : std::vector<int>{0, 1},
                                  [](int i) { return i; },
                                  [](int i) {
                                      return Rectangle()
                                          .fill(i == 0 ? Paint(Color::green_()) : Paint(Color::orange()))
                                          .frame(30, 30)
                                          .offset(i * 10, 0);
                                  })),
                   Form(Section("Section", std::move(formRows))).frame(std::nullopt, 130),
                   ScrollView(VStack(ForEach(rows, [](int i) { return i; },
                                             [](int i) { return Text("Row " + std::to_string(i)); })))
                       .frame(std::nullopt, 110)
                       .accessibilityIdentifier("scroller"),
                   Text("Last"))
            .padding(10);
    });
}

class WindowDamageTest : public testing::UITestBase {
protected:
    Renderer renderer{ui};
    Model model;
};

// The window's picture as X11Window keeps it: a buffer repainted where the
// tree changed.
struct DamagedPicture {
    cairo_surface_t* buffer;
    WindowDamage damage;
    DamagedPicture(const Window& w, double scale)
        : buffer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(w.frame().width() * scale)),
                                            static_cast<int>(std::ceil(w.frame().height() * scale)))) {}
    ~DamagedPicture() { cairo_surface_destroy(buffer); }
    int width() const { return cairo_image_surface_get_width(buffer); }
    int height() const { return cairo_image_surface_get_height(buffer); }
    // The pixels where they differ from `whole`: none is a match.
    int differingPixels(const Bitmap& whole) const {
        if (whole.width != width() || whole.height != height()) return -1;
        const int stride = cairo_image_surface_get_stride(buffer);
        const unsigned char* data = cairo_image_surface_get_data(buffer);
        int differing = 0;
        for (int y = 0; y < height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
            for (int x = 0; x < width(); ++x) differing += row[x] != whole.at(x, y);
        }
        return differing;
    }
};

TEST_F(WindowDamageTest, ARepaintOfTheChangedPartsMatchesAWholeRepaint) {
    struct Change {
        std::string name;
        std::function<void()> apply;
        bool local;  // repaints a part of the window only
    };
    const std::vector<Change> changes = {
        {"text", [&] { model.title.set("A longer title than before"); }, true},
        {"colour", [&] { model.red.set(true); }, true},
        {"hover", [&] { ASSERT_TRUE(must(Query::withText("Hover me")).hover(true)); }, true},
        {"toggle", [&] { ASSERT_TRUE(must(Query::ofKind(NodeKind::toggle)).toggle()); }, true},
        {"opacity", [&] { model.faded.set(true); }, true},
        {"order", [&] { model.swapped.set(true); }, true},
        {"a node grows and moves the ones below", [&] { model.barHeight.set(34); }, false},
        {"a node removed", [&] { model.noteShown.set(false); }, false},
        {"a form row added", [&] { model.extraRow.set(true); }, false},
        {"scroll", [&] { ASSERT_TRUE(must(Query::id("scroller")).scroll({0, 60})); }, true},
        {"nothing", [] {}, true},
    };
    for (double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Model fresh;
        model.title.set(*fresh.title);
        model.red.set(false);
        model.barHeight.set(10);
        model.noteShown.set(true);
        model.extraRow.set(false);
        model.faded.set(false);
        model.swapped.set(false);
        auto w = show(damageTestView(model), Rect(100, 100, 320, 560),
                      WindowConfig{.title = "Damage", .style = WindowStyle::titled});
        DamagedPicture picture(*w, scale);
        ASSERT_EQ(picture.damage.repaint(renderer, picture.buffer, *w, scale).size(), 1u);
        const double wholeArea = picture.width() * picture.height();
        for (const auto& change : changes) {
            SCOPED_TRACE(change.name);
            change.apply();
            ui.flush();
            const auto& rects = picture.damage.repaint(renderer, picture.buffer, *w, scale);
            EXPECT_FALSE(w->needsDisplay());
            double area = 0;
            for (const Rect& r : rects) area += r.width() * r.height();
            if (change.local) {
                EXPECT_LT(area, wholeArea / 4);
            }
            if (change.name == "nothing") {
                EXPECT_TRUE(rects.empty());
            } else {
                EXPECT_GT(area, 0);
            }
            auto whole = renderer.drawWindow(*w, scale);
            ASSERT_TRUE(whole);
            EXPECT_EQ(picture.differingPixels(*whole), 0);
        }
    }
}

}  // namespace
}  // namespace dravel::platform::ui
