#include "UITestSupport.h"

#include "Platform/ui/Layout.h"

namespace dravel::platform::ui::testing {

using LayoutEngineTest = UITestBase;

TEST_F(LayoutEngineTest, StackWithPaddingAndSpacingFitsTheWindowToItsContent) {
    WindowConfig config;
    config.style = WindowStyle::borderless;
    config.fitsContentHeight = true;
    auto w = show(VStack(VStackProps{HorizontalAlignment::leading, 10.0},
                         Rectangle().frame(100, 20).accessibilityIdentifier("a"),
                         Rectangle().frame(50, 30).accessibilityIdentifier("b"))
                      .padding(16)
                      .frame(340, std::nullopt, Alignment::topLeading()),
                  Rect(0, 500, 340, 10), config);
    EXPECT_EQ(must(Query::id("a")).frame(), Rect(16, 16, 100, 20));
    EXPECT_EQ(must(Query::id("b")).frame(), Rect(16, 46, 50, 30));
    // 16 + 20 + 10 + 30 + 16, and the top edge (510) stays where it was.
    EXPECT_EQ(w->contentRect(), Rect(0, 418, 340, 92));
}

TEST_F(LayoutEngineTest, SpacerPushesTrailingViewToTheEdgeAndFramesAlignContent) {
    struct Case {
        HorizontalAlignment alignment;
        double expectedX;
    };
    for (auto c : {Case{HorizontalAlignment::leading, 0}, Case{HorizontalAlignment::center, 100},
                   Case{HorizontalAlignment::trailing, 200}}) {
        auto w = show(VStack(VStackProps{HorizontalAlignment::center, 0.0},
                             HStack(Rectangle().frame(40, 20).accessibilityIdentifier("left"), Spacer(),
                                    Rectangle().frame(30, 20).accessibilityIdentifier("right")),
                             Rectangle().frame(100, 10).accessibilityIdentifier("boxed")
                                 .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = {c.alignment}})),
                      Rect(0, 0, 300, 30), WindowConfig{.style = WindowStyle::borderless});
        EXPECT_EQ(must(Query::id("left")).frame().minX(), 0);
        EXPECT_EQ(must(Query::id("right")).frame().maxX(), 300);
        EXPECT_EQ(must(Query::id("boxed")).frame().minX(), c.expectedX);
    }
}

TEST_F(LayoutEngineTest, FlexibleSiblingsShareTheRoomAfterFixedOnes) {
    auto w = show(HStack(HStackProps{VerticalAlignment::center, 0.0}, Rectangle().frame(60, 10),
                         Rectangle().accessibilityIdentifier("x"), Rectangle().accessibilityIdentifier("y")),
                  Rect(0, 0, 260, 10), WindowConfig{.style = WindowStyle::borderless});
    EXPECT_EQ(must(Query::id("x")).frame(), Rect(60, 0, 100, 10));
    EXPECT_EQ(must(Query::id("y")).frame(), Rect(160, 0, 100, 10));
}

// A text beside a spacer takes the width it needs, while there is room,
// before the spacer takes what is left: a card's subtitle does not wrap
// with room to spare.
TEST_F(LayoutEngineTest, ATextBesideASpacerTakesTheWidthItNeeds) {
    const std::string tagline = "Keep your settings, or start from defaults";
    const double needed = ui.measurer().measure(tagline, Font::system(12), std::nullopt, 1).size.width;
    auto w = show(HStack(HStackProps{VerticalAlignment::center, 14.0}, Rectangle().frame(38, 38),
                         VStack(VStackProps{HorizontalAlignment::leading, 2.0}, Text("Custom"),
                                Text(tagline).font(Font::system(12)).accessibilityIdentifier("tagline")),
                         Spacer(0), Rectangle().frame(19, 19))
                      .frame(38 + 14 + needed + 14 + 14 + 19 + 20, std::nullopt, Alignment::topLeading()),
                  Rect(0, 0, 38 + 14 + needed + 14 + 14 + 19 + 20, 100), WindowConfig{.style = WindowStyle::borderless});
    const NodeRef text = must(Query::id("tagline"));
    EXPECT_EQ(text.node()->lineCount, 1);
    EXPECT_GE(text.frame().width() + 0.5, needed);
}

TEST_F(LayoutEngineTest, APopUpButtonGivesWayToTheButtonsBesideIt) {
    std::string model = "long";
    auto w = show(HStack(HStackProps{.spacing = 6},
                         Picker<std::string>("Model", Binding<std::string>{[&] { return model; }, [](const std::string&) {}},
                                             {Text("gemma-4-E4B-it-with-a-very-long-quantisation.i1-Q4_K_M.gguf")
                                                  .tag(std::string("long"))})
                             .pickerStyle(PickerStyle::menu)
                             .labelsHidden()
                             .maxWidth(infinity, Alignment::leading())
                             .accessibilityIdentifier("picker"),
                         Button(Symbol("folder"), [] {}).accessibilityIdentifier("folder"),
                         Button(Symbol("arrow.clockwise"), [] {}).accessibilityIdentifier("refresh"))
                      .frame(260, 30),
                  Rect(0, 0, 260, 30));
    const Rect row(0, 0, 260, 30);
    for (const char* id : {"picker", "folder", "refresh"}) {
        const Rect f = must(Query::id(id)).frame();
        EXPECT_TRUE(row.contains(f)) << id << " at " << f.minX() << "+" << f.width();
    }
    EXPECT_LT(must(Query::id("picker")).frame().maxX(), must(Query::id("folder")).frame().minX());
}

TEST_F(LayoutEngineTest, TextIsMeasuredTruncatedAndWrapped) {
    const std::string sentence = "The quick brown fox jumps over the lazy dog";
    auto w = show(VStack(VStackProps{HorizontalAlignment::leading, 0.0},
                         Text("Hi").accessibilityIdentifier("short"),
                         Text(sentence).lineLimit(1).accessibilityIdentifier("cut"),
                         Text(sentence).accessibilityIdentifier("wrapped"))
                      .frame(120, std::nullopt),
                  Rect(0, 0, 120, 300), WindowConfig{.style = WindowStyle::borderless});
    auto shortText = must(Query::id("short"));
    EXPECT_GT(shortText.frame().width(), 5);
    EXPECT_LT(shortText.frame().width(), 30);
    EXPECT_FALSE(shortText.isTruncated());

    auto cut = must(Query::id("cut"));
    EXPECT_TRUE(cut.isTruncated());
    EXPECT_TRUE(cut.text().ends_with("\u2026")) << cut.text();
    EXPECT_TRUE(sentence.starts_with(cut.text().substr(0, cut.text().size() - 3)));
    EXPECT_LE(cut.frame().width(), 120);

    auto wrapped = must(Query::id("wrapped"));
    EXPECT_FALSE(wrapped.isTruncated());
    EXPECT_LE(wrapped.frame().width(), 120);
    EXPECT_GE(wrapped.node()->lineCount, 3);
    EXPECT_GT(wrapped.frame().height(), 2.5 * shortText.frame().height());
    EXPECT_EQ(wrapped.text(), sentence);
}

// A settings row: a label whose description wraps and keeps its height
// (fixed vertically), a spacer and a switch, with another row under it.
TEST_F(LayoutEngineTest, AWrappingDescriptionFixedVerticallyTakesTheRoomOfItsLines) {
    const std::string description = "Show new suggestions before you finish a word. Turn off to wait for a space.";
    auto row = [&](std::string id) {
        return HStack(HStackProps{VerticalAlignment::center, 10.0},
                      VStack(VStackProps{HorizontalAlignment::leading, 2.0}, Text("Title"),
                             Text(description)
                                 .font(Font::caption())
                                 .lineLimit(std::nullopt)
                                 .fixedSize(false, true)
                                 .accessibilityIdentifier(id)),
                      Spacer(), Toggle("On", Binding<bool>::constant(true)).labelsHidden());
    };
    auto w = show(VStack(VStackProps{HorizontalAlignment::leading, 0.0}, row("first"), row("second"))
                      .frame(220, std::nullopt, Alignment::topLeading()),
                  Rect(0, 0, 220, 400), WindowConfig{.style = WindowStyle::borderless});
    auto first = must(Query::id("first"));
    EXPECT_FALSE(first.isTruncated());
    EXPECT_GE(first.node()->lineCount, 2);
    EXPECT_LE(first.frame().maxX(), 220);
    // The next row starts below every line of the description.
    const double oneLine = ui.measurer().measure("X", Font::caption(), std::nullopt, 1).size.height;
    EXPECT_GT(first.frame().height(), (first.node()->lineCount - 0.5) * oneLine);
    EXPECT_GE(must(Query::id("second")).frame().minY(), first.frame().maxY());
}

// A symbol beside a title and a description, aligned on the first baseline:
// the symbol's baseline (its bottom) sits lower than the title's, so the
// text moves down, and the row grows to hold it.
TEST_F(LayoutEngineTest, ABaselineAlignedRowHoldsItsShiftedMembers) {
    auto w = show(VStack(VStackProps{HorizontalAlignment::leading, 0.0},
                         HStack(HStackProps{VerticalAlignment::firstTextBaseline, 10.0},
                                Symbol("power").font(Font::system(20)).accessibilityIdentifier("symbol"),
                                VStack(VStackProps{HorizontalAlignment::leading, 2.0}, Text("Title"),
                                       Text("Description").font(Font::caption()).accessibilityIdentifier("text")))
                             .accessibilityIdentifier("row"),
                         Rectangle().frame(50, 10).accessibilityIdentifier("below"))
                      .frame(300, std::nullopt, Alignment::topLeading()),
                  Rect(0, 0, 300, 200), WindowConfig{.style = WindowStyle::borderless});
    const Rect row = must(Query::id("row")).frame();
    EXPECT_GT(must(Query::id("text")).frame().maxY(), must(Query::id("symbol")).frame().maxY() - 12);
    EXPECT_LE(must(Query::id("text")).frame().maxY(), row.maxY() + 0.01);
    EXPECT_LE(must(Query::id("symbol")).frame().maxY(), row.maxY() + 0.01);
    EXPECT_GE(must(Query::id("below")).frame().minY(), must(Query::id("text")).frame().maxY() - 0.01);

    // A control's baseline is that of the line of text it centres, so a
    // label beside a picker shares the picker's text line and the row keeps
    // the picker's height.
    auto controls = show(HStack(HStackProps{VerticalAlignment::firstTextBaseline, 10.0},
                                Text("Engine").accessibilityIdentifier("label"),
                                Picker<int>("Engine", Binding<int>::constant(1), {Text("One").tag(AnyValue(1))})
                                    .labelsHidden()
                                    .accessibilityIdentifier("picker"))
                             .accessibilityIdentifier("controls"),
                         Rect(0, 0, 300, 100), WindowConfig{.style = WindowStyle::borderless});
    const Rect label = must(Query::id("label")).frame(), picker = must(Query::id("picker")).frame();
    EXPECT_DOUBLE_EQ(label.midY(), picker.midY());
    EXPECT_DOUBLE_EQ(must(Query::id("controls")).frame().height(), picker.height());
}

// A row of a tight pane: a description, a spacer and bezelled buttons. The
// buttons keep their titles whole on one line (never "Chan-" over "ge"),
// and the description wraps to give them room; borderless buttons and the
// description alone still give way.
TEST_F(LayoutEngineTest, BezelledButtonsKeepTheirTitlesWholeOnOneLine) {
    const std::string description = "Turn Dravel on or off everywhere without opening its panel.";
    for (double width : {420.0, 260.0, 200.0}) {
        auto w = show(HStack(HStackProps{VerticalAlignment::center, 10.0},
                             Text(description).lineLimit(std::nullopt).fixedSize(false, true)
                                 .accessibilityIdentifier("description"),
                             Spacer(),
                             HStack(HStackProps{VerticalAlignment::center, 8.0},
                                    Text("Ctrl+Shift+D").padding(6).accessibilityIdentifier("keycap"),
                                    Button("Change", [] {}).accessibilityIdentifier("change"),
                                    Button("Clear", [] {}).buttonStyle(ButtonStyle::borderedProminent)
                                        .accessibilityIdentifier("clear")))
                          .frame(width, std::nullopt, Alignment::topLeading()),
                      Rect(0, 0, width, 300), WindowConfig{.style = WindowStyle::borderless});
        for (const char* id : {"change", "clear"}) {
            const NodeRef button = must(Query::id(id));
            const NodeRef title = *button.find(Query::ofKind(NodeKind::text));
            const Size whole = ui.measurer().measure(title.text(), title.font(), std::nullopt, 1).size;
            EXPECT_EQ(title.node()->lineCount, 1) << id << " at " << width;
            EXPECT_FALSE(title.isTruncated()) << id << " at " << width;
            EXPECT_GE(title.frame().width() + 0.5, whole.width) << id << " at " << width;
            EXPECT_GE(button.frame().width(), whole.width + 2 * LayoutEngine::buttonPadding(ControlSize::regular));
        }
        EXPECT_LE(must(Query::id("clear")).frame().maxX(), width + 0.5) << "the row still fits at " << width;
        EXPECT_GE(must(Query::id("description")).node()->lineCount, width < 400 ? 2 : 1);
    }
}

TEST_F(LayoutEngineTest, FlowWrapsItemsIntoRows) {
    std::vector<Node> chips;
    for (int i = 0; i < 5; ++i) chips.push_back(Rectangle().frame(50, 20).accessibilityIdentifier("c" + std::to_string(i)));
    auto w = show(Flow(FlowProps{10, 4}, std::move(chips)).frame(170, std::nullopt, Alignment::topLeading()),
                  Rect(0, 0, 170, 100), WindowConfig{.style = WindowStyle::borderless});
    // Three chips fit in 170 (50 + 10 + 50 + 10 + 50), two go to the next row.
    EXPECT_EQ(must(Query::id("c2")).frame().minY(), must(Query::id("c0")).frame().minY());
    EXPECT_EQ(must(Query::id("c3")).frame().minY(), must(Query::id("c0")).frame().minY() + 24);
    EXPECT_EQ(must(Query::id("c3")).frame().minX(), 0);
}

TEST_F(LayoutEngineTest, FlowOptionsSetRowAlignmentOverflowAndReportedWidth) {
    // Items 50x20, 50x26 and 200x20, 10 apart in rows and between rows.
    const FlowProps byRows{.horizontalSpacing = 10, .verticalSpacing = 10};
    const FlowProps byProposal{.horizontalSpacing = 10,
                               .verticalSpacing = 10,
                               .rowAlignment = VerticalAlignment::top,
                               .overflow = FlowOverflow::overflow,
                               .sizing = FlowSizing::proposedWidth};
    struct Case {
        const char* name;
        FlowProps props;
        std::optional<double> proposedWidth;
        Size size;
        std::optional<double> placedWidth;
        std::vector<Rect> frames;  // relative to the container
    };
    const std::vector<Case> cases{
        {"centred in the row, over-wide item shrunk to the row", byRows, 120, {120, 56}, 120,
         {{0, 3, 50, 20}, {60, 0, 50, 26}, {0, 36, 120, 20}}},
        {"top of the row, over-wide item overflows", byProposal, 120, {120, 56}, 120,
         {{0, 0, 50, 20}, {60, 0, 50, 26}, {0, 36, 200, 20}}},
        {"rows report their own width", byRows, 400, {320, 26}, 320,
         {{0, 3, 50, 20}, {60, 0, 50, 26}, {120, 3, 200, 20}}},
        {"the proposed width is reported as it is", byProposal, 400, {400, 26}, 400,
         {{0, 0, 50, 20}, {60, 0, 50, 26}, {120, 0, 200, 20}}},
        {"an open width keeps one row", byRows, std::nullopt, {320, 26}, std::nullopt, {}},
        // An open width stacks one item per row; the widest row is reported.
        {"an open width stacks one item per row", byProposal, std::nullopt, {200, 86}, std::nullopt, {}},
        {"an infinite width keeps one row and reports it", byProposal, infinity, {320, 26}, 320,
         {{0, 0, 50, 20}, {60, 0, 50, 26}, {120, 0, 200, 20}}},
    };
    LayoutEngine engine(ui);
    for (const auto& c : cases) {
        Node flow = Flow(c.props, {Rectangle().frame(50, 20), Rectangle().frame(50, 26), Rectangle().frame(200, 20)});
        EXPECT_EQ(engine.sizeThatFits(flow, {c.proposedWidth, std::nullopt}), c.size) << c.name;
        if (!c.placedWidth) continue;
        const Rect bounds(10, 20, *c.placedWidth, c.size.height);
        engine.place(flow, bounds);
        ASSERT_EQ(flow.children.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(flow.children[i].rect, c.frames[i].offsetBy(10, 20)) << c.name << " #" << i;
    }
    // No items: the proposed width and no height.
    Node empty = Flow(byProposal, {});
    EXPECT_EQ(engine.sizeThatFits(empty, {150.0, std::nullopt}), (Size{150, 0}));
}

// A grid of equal columns: as many columns as fit at the least width, each
// the same width whatever its item's own, rows as tall as their tallest.
TEST_F(LayoutEngineTest, AGridSharesItsWidthInEqualColumns) {
    struct Case {
        double width;
        int columns;
    };
    for (const Case c : {Case{644, 2}, Case{900, 3}, Case{532, 2}, Case{531, 1}, Case{200, 1}}) {
        std::vector<Node> cards;
        for (int i = 0; i < 6; ++i)
            cards.push_back(Text(std::string(static_cast<std::size_t>(4 + 5 * i), 'x'))
                                .padding(12)
                                .frame(mod::FlexFrame{.maxWidth = infinity, .minHeight = i == 3 ? 70.0 : 40.0})
                                .accessibilityIdentifier("card" + std::to_string(i)));
        auto w = show(Grid(GridProps{.minimumColumnWidth = 260,
                                     .horizontalSpacing = 12,
                                     .verticalSpacing = 12,
                                     .alignment = Alignment::topLeading()},
                           std::move(cards))
                          .accessibilityIdentifier("grid")
                          .frame(c.width, std::nullopt, Alignment::topLeading()),
                      Rect(0, 0, c.width, 600), WindowConfig{.style = WindowStyle::borderless});
        const double column = (c.width - 12.0 * (c.columns - 1)) / c.columns;
        double rowTop = must(Query::id("grid")).frame().minY();
        for (int i = 0; i < 6; ++i) {
            const Rect f = must(Query::id("card" + std::to_string(i))).frame();
            EXPECT_DOUBLE_EQ(f.width(), column) << "card " << i << " at " << c.width;
            EXPECT_DOUBLE_EQ(f.minX(), (i % c.columns) * (column + 12)) << "card " << i << " at " << c.width;
            if (i % c.columns == 0 && i > 0) {
                // Below the tallest card of the row before.
                double tallest = 0;
                for (int k = i - c.columns; k < i; ++k)
                    tallest = std::max(tallest, must(Query::id("card" + std::to_string(k))).frame().height());
                rowTop += tallest + 12;
            }
            EXPECT_DOUBLE_EQ(f.minY(), rowTop) << "card " << i << " at " << c.width;
        }
    }
}

TEST_F(LayoutEngineTest, AbsoluteContainerPinsFramesAndScrollViewMovesContent) {
    auto w = show(VStack(VStackProps{HorizontalAlignment::leading, 0.0},
                         Absolute({Rectangle().pinned(Rect(10, 5, 20, 20)).accessibilityIdentifier("pin")})
                             .frame(100, 40),
                         ScrollView(VStack(VStackProps{HorizontalAlignment::leading, 0.0},
                                           Rectangle().frame(50, 100), Rectangle().frame(50, 100),
                                           Rectangle().frame(50, 100).id(std::string("last"))
                                               .accessibilityIdentifier("last")))
                             .frame(100, 100)),
                  Rect(0, 0, 100, 140), WindowConfig{.style = WindowStyle::borderless});
    EXPECT_EQ(must(Query::id("pin")).frame(), Rect(10, 5, 20, 20));
    EXPECT_EQ(must(Query::id("last")).frame().minY(), 240);
    ASSERT_TRUE(must(Query::id("last")).scroll({0, 1000}));
    // Clamped to the end of the content: 300 of content in a 100-point viewport.
    EXPECT_EQ(must(Query::id("last")).frame().minY(), 40);
}

}  // namespace dravel::platform::ui::testing
