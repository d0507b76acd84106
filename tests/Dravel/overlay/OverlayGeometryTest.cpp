#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Dravel/overlay/OverlayGeometry.h"
#include "Dravel/overlay/SuggestionOverlayPresenter.h"

namespace dravel {
namespace {

using Q = CaretGeometryQuality;
using R = CompletionRenderMode::MirrorReason;

SuggestionOverlayGeometry geometry(Q quality, bool endOfLine) {
    SuggestionOverlayGeometry g;
    g.caretRect = Rect(100, 200, 2, 16);
    g.caretQuality = quality;
    g.isCaretAtEndOfLine = endOfLine;
    return g;
}

TEST(CompletionRenderModeTest, DecisionTable) {
    struct Row {
        MirrorPreference preference;
        Q quality;
        bool endOfLine;
        CompletionRenderMode expected;
    } rows[] = {
        {MirrorPreference::automatic, Q::exact, true, CompletionRenderMode::makeInline()},
        {MirrorPreference::automatic, Q::derived, false, CompletionRenderMode::mirror(R::caretMidLine)},
        {MirrorPreference::automatic, Q::estimated, true, CompletionRenderMode::mirror(R::caretGeometryEstimated)},
        {MirrorPreference::automatic, Q::layoutEstimated, true, CompletionRenderMode::mirror(R::caretLayoutEstimated)},
        {MirrorPreference::alwaysInline, Q::layoutEstimated, false, CompletionRenderMode::makeInline()},
        {MirrorPreference::alwaysMirror, Q::exact, true, CompletionRenderMode::mirror(R::userPreference)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CompletionRenderMode::choose(geometry(row.quality, row.endOfLine), row.preference), row.expected)
            << row.expected.toString();
    EXPECT_EQ(CompletionRenderMode::mirror(R::caretMidLine).toString(), "mirror(caretMidLine)");
    EXPECT_EQ(parseMirrorReason("userPreference"), R::userPreference);
    EXPECT_FALSE(parseMirrorReason("nope"));
    EXPECT_EQ(parseMirrorPreference("bogus").value_or(MirrorPreference::automatic), MirrorPreference::automatic);
}

TEST(SuggestionOverlayGeometryTest, EqualityIsExactAndNaNNeverEqual) {
    auto a = geometry(Q::exact, true);
    auto b = a;
    EXPECT_EQ(a, b);
    b.isCaretLineVerticallyUncalibrated = true;
    EXPECT_NE(a, b);
    b = a;
    b.focusChangeSequence = 9;
    EXPECT_NE(a, b);
    b = a;
    b.elementFrameRect = Rect(0, 0, 10, 10);
    EXPECT_NE(a, b);
    a.observedCharWidth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);
}

TEST(SuggestionOverlayGeometryTest, ReplacingCaretClearsPixelFieldsOnly) {
    auto g = geometry(Q::derived, true);
    g.pixelBaselineOffset = 12;
    g.pixelLineInkWidth = 80;
    g.isCaretLineVerticallyUncalibrated = true;
    const auto r = g.replacingCaretRect(Rect(120, 200, 2, 16));
    EXPECT_FALSE(r.pixelBaselineOffset);
    EXPECT_FALSE(r.pixelLineInkWidth);
    EXPECT_EQ(r.caretQuality, Q::derived);
    EXPECT_TRUE(r.isCaretLineVerticallyUncalibrated);
    EXPECT_EQ(r.caretRect, Rect(120, 200, 2, 16));
}

TEST(OverlayStateTest, IdleAndModeDistinguish) {
    OverlayState idle;
    EXPECT_EQ(idle, OverlayState::hidden("Overlay idle."));
    const auto g = geometry(Q::exact, true);
    EXPECT_NE(OverlayState::visible("a", g, CompletionRenderMode::makeInline()),
              OverlayState::visible("a", g, CompletionRenderMode::mirror(R::caretMidLine)));
    EXPECT_NE(OverlayState::visible("a", g, CompletionRenderMode::mirror(R::userPreference)),
              OverlayState::visible("a", g, CompletionRenderMode::mirror(R::caretMidLine)));
    EXPECT_NE(SuggestionPipelinePhase::disabled("a"), SuggestionPipelinePhase::disabled("b"));
    EXPECT_EQ(SuggestionPipelinePhase::idle(), SuggestionPipelinePhase::idle());
}

class RecordingOverlay final : public SuggestionOverlayControlling {
public:
    const OverlayState& state() const override { return state_; }
    void setOnStateChange(std::function<void(const OverlayState&)>) override {}
    void showSuggestion(const std::string& text, const SuggestionOverlayGeometry&) override { shown.push_back(text); }
    void hide(const std::string& reason) override { hidden.push_back(reason); }
    void prewarm(const FocusedInputContext&) override {}
    bool advanceInline(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> heldPresentationText() const override { return std::nullopt; }
    std::vector<std::string> shown, hidden;
    OverlayState state_;
};

TEST(SuggestionOverlayPresenterTest, FiltersBlankAndIdenticalPresentations) {
    RecordingOverlay overlay;
    SuggestionOverlayPresenter presenter{&overlay};
    const auto g = geometry(Q::exact, true);
    EXPECT_TRUE(presenter.present(" \t\u00a0", g, OverlayState{}));
    ASSERT_EQ(overlay.hidden.size(), 1u);
    EXPECT_EQ(overlay.hidden[0], "Overlay hidden because the suggestion text was empty.");
    EXPECT_TRUE(presenter.present("\n\n", g, OverlayState{}));
    EXPECT_TRUE(presenter.present("  word", g, OverlayState{}));
    EXPECT_EQ(overlay.shown, (std::vector<std::string>{"\n\n", "  word"}));
    const auto visible = OverlayState::visible("word", g, CompletionRenderMode::makeInline());
    EXPECT_FALSE(presenter.present("word", g, visible));
    auto moved = g;
    moved.caretRect.origin.x += 1;
    EXPECT_TRUE(presenter.present("word", moved, visible));
    auto nan = g;
    nan.observedCharWidth = std::nan("");
    EXPECT_TRUE(presenter.present("word", nan, OverlayState::visible("word", nan, CompletionRenderMode::makeInline())));
}

TEST(SuggestionOverlayPresenterTest, CaretDriftTable) {
    auto g = geometry(Q::exact, true);
    g.caretRect = Rect(100, 200, 2, 16);
    struct Row {
        bool rtl;
        double x, y;
        std::optional<double> ms;
        bool moved;
    } rows[] = {
        {false, 100, 206, 10, false}, {false, 100, 206.5, 10, true}, {false, 93, 200, 250, false},
        {false, 93, 200, 301, true},  {false, 93, 200, std::nullopt, true}, {false, 107, 200, 10, true},
        {true, 107, 200, 250, false},
    };
    for (const auto& row : rows) {
        g.isRightToLeft = row.rtl;
        EXPECT_EQ(SuggestionOverlayPresenter::caretDrift(g, row.x, row.y, row.ms).moved, row.moved)
            << row.x << "," << row.y;
    }
}

}  // namespace
}  // namespace dravel
