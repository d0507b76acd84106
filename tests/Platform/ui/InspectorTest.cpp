#include "UITestSupport.h"

#include "Platform/ui/DisplayLink.h"

#include <chrono>

using namespace std::chrono_literals;

namespace dravel::platform::ui::testing {

using InspectorTest = UITestBase;

TEST_F(InspectorTest, DisabledControlsIgnoreClicksAndSayWhy) {
    int clicks = 0;
    bool on = false;
    auto w = show(VStack(Button("Go", [&] { ++clicks; }).disabled(true),
                         VStack(Toggle("Screen context", Binding<bool>{[&] { return on; }, [&](bool v) { on = v; }}))
                             .disabled(true),
                         Button("Enabled", [&] { ++clicks; })));
    auto go = must(Query::withText("Go"));
    EXPECT_FALSE(go.isEnabled());
    auto result = go.click();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), InteractionError::disabled);
    EXPECT_EQ(description(result.error()), "The control is disabled.");
    EXPECT_EQ(must(Query::withText("Screen context")).toggle().error(), InteractionError::disabled);
    EXPECT_FALSE(on);
    EXPECT_EQ(clicks, 0);
    ASSERT_TRUE(must(Query::withText("Enabled")).click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(InspectorTest, PickersMenusListsAndSlidersActThroughTheirBindings) {
    std::string engine = "local";
    double length = 2;
    std::string chosen;
    int selectedRow = 0;
    auto w = show(VStack(
        Picker<std::string>("Engine", Binding<std::string>{[&] { return engine; }, [&](const std::string& v) { engine = v; }},
                            {Text("Local").tag(std::string("local")), Text("Endpoint").tag(std::string("endpoint")),
                             Text("System (Unavailable)").tag(std::string("system")).disabled(true)})
            .accessibilityIdentifier("engine"),
        Menu("Pause", {Button("15 Minutes", [&] { chosen = "15"; }), Button("1 Hour", [&] { chosen = "60"; })})
            .accessibilityIdentifier("pause"),
        Slider(Binding<double>{[&] { return length; }, [&](double v) { length = v; }}, 0, 3, 1, {0, 1, 2, 3})
            .accessibilityIdentifier("length"),
        List(Binding<int>{[&] { return selectedRow; }, [&](int v) { selectedRow = v; }},
             {ForEach(std::vector<int>{1, 2, 3}, [](int i) { return i; },
                      [](int i) { return Text("Row " + std::to_string(i)); })})
            .frame(200, 100)));
    auto picker = must(Query::id("engine"));
    EXPECT_EQ(picker.role(), Role::popUpButton);
    EXPECT_EQ(picker.text(), "Local");
    EXPECT_EQ(picker.options(), (std::vector<std::string>{"Local", "Endpoint", "System (Unavailable)"}));
    ASSERT_TRUE(picker.pick("Endpoint"));
    EXPECT_EQ(engine, "endpoint");
    EXPECT_EQ(picker.pick("System (Unavailable)").error(), InteractionError::disabled);
    EXPECT_EQ(picker.pick("Nope").error(), InteractionError::noSuchOption);
    EXPECT_TRUE(must(Query::withText("Endpoint")).isSelected());
    EXPECT_TRUE(must(Query::withText("Endpoint")).isHidden());  // menu content is not on screen

    auto menu = must(Query::id("pause"));
    EXPECT_EQ(menu.options(), (std::vector<std::string>{"15 Minutes", "1 Hour"}));
    ASSERT_TRUE(menu.pick("1 Hour"));
    EXPECT_EQ(chosen, "60");

    ASSERT_TRUE(must(Query::id("length")).setValue(2.6));
    EXPECT_EQ(length, 3);

    ASSERT_TRUE(must(Query::withText("Row 2")).click());
    EXPECT_EQ(selectedRow, 2);
    EXPECT_TRUE(must(Query::withText("Row 2")).isSelected());
}

TEST_F(InspectorTest, FindsBySymbolRoleTypeAndReadsStyleAndState) {
    auto w = show(View("Status", [](ViewContext&) {
        return HStack(HStackProps{VerticalAlignment::center, 2.0},
                      Symbol("pause.fill").font(Font::system(8, FontWeight::bold)).accessibilityLabel("Dravel paused"),
                      Text("1.2K").font(Font::system(10, FontWeight::medium).withMonospacedDigit())
                          .foregroundStyle(Paint::secondary()).opacity(0.5).help("Words accepted"));
    }));
    auto glyph = must(Query::withSymbol("pause.fill"));
    EXPECT_EQ(glyph.accessibilityLabel(), "Dravel paused");
    EXPECT_EQ(glyph.font().pointSize(), 8);
    EXPECT_EQ(glyph.font().resolvedWeight(), FontWeight::bold);
    EXPECT_TRUE(inspect.find(Query::withText("Dravel paused")).has_value());
    auto count = must(Query::withText("1.2K"));
    EXPECT_EQ(count.role(), Role::staticText);
    EXPECT_EQ(count.opacity(), 0.5);
    EXPECT_EQ(count.helpText(), "Words accepted");
    EXPECT_NEAR(count.foreground().a, 0.5, 1e-9);
    EXPECT_TRUE(count.font().monospacedDigit);
    EXPECT_TRUE(inspect.find(Query::ofType("Status")).has_value());
    EXPECT_EQ(inspect.findAll(Query::withRole(Role::staticText)).size(), 1u);
}

TEST_F(InspectorTest, HoverReachesTheHandlerAndSheetsAreSearchedToo) {
    Published<bool> sheetShown{false};
    bool hovering = false;
    int dismissed = 0;
    auto w = show(View("Root", [&](ViewContext& ctx) {
        ctx.read(sheetShown);
        return VStack(Text("card").onHover([&](bool inside) { hovering = inside; }))
            .sheet(Binding<bool>{[&] { return sheetShown.get(); }, [&](bool v) { sheetShown.set(v); }},
                   View("Sheet", [](ViewContext& sheet) {
                       return Button("Done", sheet.dismissAction());
                   }),
                   [&] { ++dismissed; });
    }));
    ASSERT_TRUE(must(Query::withText("card")).hover(true));
    EXPECT_TRUE(hovering);
    EXPECT_TRUE(must(Query::withText("card")).isHovered());

    sheetShown.set(true);
    ui.flush();
    auto done = must(Query::withText("Done"));
    ASSERT_NE(done.window(), nullptr);
    EXPECT_EQ(done.window()->sheetParent(), w.get());
    EXPECT_TRUE(done.window()->isKey());
    ASSERT_TRUE(done.click());
    ui.flush();
    EXPECT_FALSE(sheetShown.get());
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(inspect.find(Query::withText("Done")).has_value());
}

TEST_F(InspectorTest, LinksOpenThroughTheRuntime) {
    auto w = show(Link("GitHub", "https://example.org/dravel"));
    ASSERT_TRUE(must(Query::withText("GitHub")).click());
    EXPECT_EQ(ui.openedURLs(), (std::vector<std::string>{"https://example.org/dravel"}));
}

TEST_F(InspectorTest, DisplayLinkTicksOnTheClock) {
    int ticks = 0;
    DisplayLink link(loop, [&](MonotonicTime) { ++ticks; }, 60);
    link.start();
    ui.advance(1s);
    EXPECT_EQ(ticks, 60);
    link.stop();
    ui.advance(1s);
    EXPECT_EQ(ticks, 60);
}

}  // namespace dravel::platform::ui::testing
