#include <gtest/gtest.h>

#include "Dravel/overlay/PixelCaretLocator.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "tests/Dravel/overlay/OverlayTestFonts.h"

namespace dravel {
namespace {

using Line = InkCaretAnalyzer::Line;
using Kind = PixelCaretLocator::LookupKind;

using overlay_testing::font;

PixelCaretLocator::Request request(std::string text = "Hello", Rect run = Rect(100, 100, 200, 20)) {
    PixelCaretLocator::Request r;
    r.focusedInputIdentityKey = 7;
    r.runFrame = run;
    r.paragraphTextBeforeCaret = std::move(text);
    r.spaceAdvance = 4;
    r.trailingInkGap = 0.5;
    r.singleLineCaretHeight = 16;
    r.verticalPadding = 1;
    r.font = font();
    return r;
}

// A strip with one dark line of ink 10 px high, columns 10 ... right.
HostPixelCapture::Capture strip(const Rect& region, int right) {
    HostPixelCapture::Capture c;
    c.scale = 1;
    c.region = region;
    c.bitmap.width = static_cast<int>(region.width());
    c.bitmap.height = static_cast<int>(region.height());
    c.bitmap.bytes.assign(static_cast<std::size_t>(c.bitmap.width * c.bitmap.height * 4), 255);
    for (int y = 6; y < 16; ++y)
        for (int x = 10; x <= right; ++x) {
            auto* p = &c.bitmap.bytes[static_cast<std::size_t>((y * c.bitmap.width + x) * 4)];
            p[0] = p[1] = p[2] = 0;
        }
    return c;
}

struct Fixture {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    bool permitted = true;
    int captures = 0;
    std::optional<std::string> failWith;
    PixelCaretLocator locator{loop,
                              [this](const Rect& region) -> std::expected<HostPixelCapture::Capture, std::string> {
                                  ++captures;
                                  if (failWith) return std::unexpected(*failWith);
                                  return strip(region, 60);
                              },
                              [this] { return permitted; }};
};

TEST(PixelCaretLocatorTest, KeysSeparateLinesCaretPositionAndText) {
    auto end = request();
    auto mid = end;
    mid.caretIsMidLine = true;
    EXPECT_EQ(*PixelCaretLocator::lineKey(end), "7|100,120,20");
    EXPECT_NE(*PixelCaretLocator::cacheKey(end), *PixelCaretLocator::cacheKey(mid));
    auto typed = request("Hello!");
    EXPECT_NE(*PixelCaretLocator::cacheKey(end), *PixelCaretLocator::cacheKey(typed));
    EXPECT_FALSE(PixelCaretLocator::lineKey(request("x", Rect(NAN, 0, 10, 10))));
}

TEST(PixelCaretLocatorTest, SizeAndPermissionRules) {
    Fixture f;
    int calls = 0;
    f.locator.requestMeasurement(request("a", Rect(100, 100, 8, 20)), [&](const auto& m) {
        ++calls;
        EXPECT_FALSE(m);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.locator.cachedMeasurement(request("a", Rect(100, 100, 8, 20))).kind, Kind::failed);
    // Without the permission nothing is recorded, and the key captures once it is granted.
    f.permitted = false;
    f.locator.requestMeasurement(request(), [&](const auto& m) {
        ++calls;
        EXPECT_FALSE(m);
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(f.locator.cachedMeasurement(request()).kind, Kind::none);
    f.permitted = true;
    f.locator.requestMeasurement(request());
    EXPECT_EQ(f.locator.cachedMeasurement(request()).kind, Kind::capturing);
    f.loop.drain();
    EXPECT_EQ(f.captures, 1);
    EXPECT_EQ(f.locator.cachedMeasurement(request()).kind, Kind::measured);
}

TEST(PixelCaretLocatorTest, WaitersJoinOneCaptureInOrder) {
    Fixture f;
    std::vector<int> order;
    f.locator.requestMeasurement(request(), [&](const auto& m) { order.push_back(m ? 1 : -1); });
    f.locator.requestMeasurement(request(), [&](const auto& m) { order.push_back(m ? 2 : -2); });
    f.loop.drain();
    EXPECT_EQ(f.captures, 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // A measured key calls back at once.
    bool immediate = false;
    f.locator.requestMeasurement(request(), [&](const auto& m) { immediate = m.has_value(); });
    EXPECT_TRUE(immediate);
}

TEST(PixelCaretLocatorTest, SingleLineEndCaretFollowsTheInk) {
    Fixture f;
    std::optional<PixelCaretLocator::Measurement> result;
    f.locator.requestMeasurement(request(), [&](const auto& m) { result = m; });
    f.loop.drain();
    ASSERT_TRUE(result);
    // Region starts 6 pt left of the run; ink ends at column 60.
    EXPECT_DOUBLE_EQ(result->caretRect.minX(), 94 + 61 + 0.5);
    EXPECT_EQ(result->lineCount, 1);
    ASSERT_TRUE(result->lineInkWidth);
}

TEST(PixelCaretLocatorTest, FailuresAreLoggedOutcomesAndTheTableIsBounded) {
    Fixture f;
    f.failWith = "boom";
    for (int i = 0; i < 100; ++i) f.locator.requestMeasurement(request("t" + std::to_string(i)));
    f.loop.drain();
    EXPECT_EQ(f.locator.cachedMeasurement(request("t99")).kind, Kind::failed);
    EXPECT_LE(f.locator.unresolvedCount(), static_cast<std::size_t>(PixelCaretLocator::unresolvedLimit));
    // A failed key tries again on the next request.
    f.failWith.reset();
    f.locator.requestMeasurement(request("t99"));
    f.loop.drain();
    EXPECT_EQ(f.locator.cachedMeasurement(request("t99")).kind, Kind::measured);
}

TEST(PixelCaretLocatorTest, CarriesTheLatestCaptureForward) {
    Fixture f;
    f.locator.requestMeasurement(request("Hello"));
    f.loop.drain();
    const auto base = *f.locator.cachedMeasurement(request("Hello")).measurement;
    auto moved = f.locator.carriedForwardMeasurement(request("Hello w"));
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->caretRect.minX() - base.caretRect.minX(), platform::TextLine::width(" w", font()), 1e-9);
    EXPECT_EQ(f.locator.cachedMeasurement(request("Hello w")).kind, Kind::measured);
    EXPECT_FALSE(f.locator.carriedForwardMeasurement(request("Hello\nx")));
    EXPECT_FALSE(f.locator.carriedForwardMeasurement(request("Other")));
    // The line key ignores the run's width: a wider run frame lets 48 characters move on.
    const Rect wide(100, 100, 700, 20);
    EXPECT_TRUE(f.locator.carriedForwardMeasurement(request("Hello" + std::string(48, 'i'), wide)));
    EXPECT_FALSE(f.locator.carriedForwardMeasurement(request("Hello" + std::string(49, 'i'), wide)));
    // Past the run's right edge by more than two spaces and a point: refused.
    EXPECT_FALSE(f.locator.carriedForwardMeasurement(request("Hello" + std::string(48, 'i'))));
}

TEST(PixelCaretLocatorTest, CaretAfterAFinalLineBreakIsMeasuredFromTheCapturedRegion) {
    auto r = request("one\n");
    r.singleLineCaretHeight.reset();
    r.runFrame = Rect(100, 100, 200, 40);
    r.siblingLinePitch = 20;
    Line ink{2, 14, 10, 60, 12, std::nullopt, std::nullopt};
    // The region captured starts 2 pt further left than the one asked for.
    const Rect region(92, 99, 214, 42);
    auto m = PixelCaretLocator::measurement({ink}, std::nullopt, r, 1, region);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lineIndex, 1);
    EXPECT_DOUBLE_EQ(m->caretRect.minX(), 92 + 10);
    EXPECT_FALSE(m->baselineOffsetFromTop);
}

TEST(PixelCaretLocatorTest, TrailingInkGap) {
    EXPECT_FALSE(PixelCaretLocator::trailingInkGap("   ", font()));
    EXPECT_FALSE(PixelCaretLocator::trailingInkGap("ok 😀", font()));
    const auto gap = PixelCaretLocator::trailingInkGap("word  ", font());
    if (gap) {
        EXPECT_GE(*gap, 0);
        EXPECT_LE(*gap, 1.5);
    }
}

}  // namespace
}  // namespace dravel
