#include "RenderedPixels.h"
#include "UITestSupport.h"

#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/NativeTextView.h"
#include "Platform/ui/Renderer.h"

namespace dravel::platform::ui::testing {

using TextEditorTest = UITestBase;

// At its text's own height (fixed vertically), an editor grows with its
// text.
TEST_F(TextEditorTest, AnEditorWrapsItsTextGrowsDownwardsAndTakesTyping) {
    std::string notes = "one";
    auto w = show(VStack(VStackProps{.alignment = HorizontalAlignment::leading},
                         TextEditor(Binding<std::string>{[&] { return notes; },
                                                         [&](const std::string& v) { notes = v; }})
                             .fixedSize(false, true)
                             .accessibilityIdentifier("notes")),
                  Rect(100, 100, 200, 400));
    const double oneLine = must(Query::id("notes")).frame().height();
    EXPECT_GT(oneLine, 0);
    EXPECT_EQ(must(Query::id("notes")).frame().width(), 200);

    ASSERT_TRUE(must(Query::id("notes")).type(" two"));
    EXPECT_EQ(notes, "one two");
    notes = "first line\nsecond line\n" + std::string(120, 'w');
    w->setContent(VStack(VStackProps{.alignment = HorizontalAlignment::leading},
                         TextEditor(Binding<std::string>{[&] { return notes; },
                                                         [&](const std::string& v) { notes = v; }})
                             .fixedSize(false, true)
                             .accessibilityIdentifier("notes")));
    ui.flush();
    EXPECT_GT(must(Query::id("notes")).frame().height(), 4 * oneLine) << "two lines and a wrapped paragraph";
    EXPECT_EQ(must(Query::id("notes")).frame().width(), 200);

    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 1);
    ASSERT_TRUE(bitmap);
    const auto area = areaInWindowPicture(*w, must(Query::id("notes")).frame(), 1, *bitmap);
    EXPECT_GT(inkPixels(*bitmap, area, commonColour(*bitmap, area)), area.height());

    ASSERT_TRUE(must(Query::id("notes")).clear());
    EXPECT_EQ(notes, "");
}

// Framed in a box of a least height, as a settings pane frames its notes
// (inside a scroll view, which offers no height), the editor is the whole box:
// its focus ring goes round the box, and a click anywhere in it reaches it.
TEST_F(TextEditorTest, AnEditorFramedToALeastHeightFillsItsFrame) {
    std::string notes = "one line";
    auto w = show(ScrollView(VStack(VStackProps{.alignment = HorizontalAlignment::leading},
                                    TextEditor(Binding<std::string>{[&] { return notes; },
                                                                    [&](const std::string& v) { notes = v; }})
                                        .accessibilityIdentifier("notes")
                                        .frame(mod::FlexFrame{.maxWidth = infinity,
                                                              .minHeight = 220,
                                                              .alignment = Alignment::topLeading()}))),
                  Rect(100, 100, 300, 400));
    EXPECT_EQ(must(Query::id("notes")).frame().height(), 220);
    notes = std::string(3000, 'w');
    w->setContent(ScrollView(VStack(VStackProps{.alignment = HorizontalAlignment::leading},
                                    TextEditor(Binding<std::string>{[&] { return notes; },
                                                                    [&](const std::string& v) { notes = v; }})
                                        .accessibilityIdentifier("notes")
                                        .frame(mod::FlexFrame{.maxWidth = infinity,
                                                              .minHeight = 220,
                                                              .alignment = Alignment::topLeading()}))));
    ui.flush();
    EXPECT_GT(must(Query::id("notes")).frame().height(), 220) << "a longer text than the box still shows whole";
}

// A host that keeps what happens to the views it makes.
class RecordingTextViewHost final : public NativeTextViewHost {
public:
    struct Record {
        int made = 0;
        int destroyed = 0;
        bool focused = false;
        Rect frame = Rect::null();
        std::string identifier;
    };
    std::unique_ptr<NativeTextView> makeTextView(Window*, const NativeTextViewConfiguration& c) override {
        ++record.made;
        record.identifier = c.accessibilityIdentifier;
        return std::make_unique<View>(record);
    }
    Record record;

private:
    class View final : public NativeTextView {
    public:
        explicit View(Record& r) : r_(r) {}
        ~View() override { ++r_.destroyed; }
        std::string text() const override { return {}; }
        void setScreenFrame(Rect frame) override { r_.frame = frame; }
        void focus() override { r_.focused = true; }
        void resignFocus() override { r_.focused = false; }
        bool isFocused() const override { return r_.focused; }
        void draw(Canvas&, Rect) const override {}

    private:
        Record& r_;
    };
};

TEST_F(TextEditorTest, APlatformTextViewIsMadeOnceFollowsItsFrameAndLeavesTheFocusToOtherControls) {
    RecordingTextViewHost host;
    ui.setNativeTextViewHost(&host);
    bool shown = true;
    auto w = show(View("Pane", [&](ViewContext&) {
                      return shown ? NativeTextEditor({.accessibilityIdentifier = "live", .accessibilityLabel = "Live input"})
                                         .frame(200, 120)
                                   : Text("gone");
                  }),
                  Rect(100, 100, 300, 200));
    auto live = must(Query::id("live"));
    EXPECT_EQ(live.accessibilityLabel(), "Live input");
    EXPECT_EQ(host.record.identifier, "live");
    EXPECT_EQ(host.record.frame, live.screenFrame());

    ASSERT_TRUE(live.click());
    EXPECT_TRUE(host.record.focused);
    EXPECT_EQ(KeyboardFocus::of(*w).focusedIdentifier(), std::optional<std::string>("live"));
    w->setContentRect(Rect(150, 120, 320, 220));
    ui.flush();
    EXPECT_EQ(host.record.made, 1) << "kept across layouts";
    EXPECT_EQ(host.record.frame, must(Query::id("live")).screenFrame());

    KeyboardFocus::of(*w).focus("notes");
    EXPECT_FALSE(host.record.focused);

    shown = false;
    w->host()->invalidateAll();
    ui.flush();
    EXPECT_EQ(host.record.destroyed, 1);
    ui.setNativeTextViewHost(nullptr);
}

}  // namespace dravel::platform::ui::testing
