#include "UITestSupport.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/ControlGeometry.h"
#include "Platform/ui/FocusOrder.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/KeyboardFocus.h"
#include "Platform/ui/PopUpMenu.h"
#include "Platform/ui/PopoverWatch.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/WindowChrome.h"
#include "Platform/ui/WindowInput.h"

#include <string>
#include <vector>

namespace dravel::platform::ui::testing {

namespace {

Binding<bool> flag(bool& value) {
    return {[&value] { return value; }, [&value](const bool& v) { value = v; }};
}
Binding<std::string> textOf(std::string& value) {
    return {[&value] { return value; }, [&value](const std::string& v) { value = v; }};
}

KeyPress key(KeyPress::Special special, unsigned modifiers = 0) { return KeyPress{special, {}, {}, modifiers}; }
KeyPress typed(std::string text) { return KeyPress{KeyPress::Special::none, text, text, 0}; }

}  // namespace

// Pointer and keyboard through a window's input, as a desktop delivers them.
class WindowInputTest : public UITestBase {
protected:
    std::unique_ptr<Window> open(Node root, Rect content = Rect(100, 100, 360, 260), WindowConfig config = {}) {
        auto w = show(std::move(root), content, config);
        input = std::make_unique<WindowInput>(*w);
        return w;
    }
    // A point of the window's frame (title bar included) at the centre of
    // what `q` finds, or offset from its top-left corner.
    Point at(const Window& w, const Query& q, std::optional<Point> offset = std::nullopt) {
        const Rect f = mustFind(inspect, w, q).frame();
        const double bar = WindowChrome::titleBarHeight(w);
        if (offset) return {f.minX() + offset->x, f.minY() + offset->y + bar};
        return {f.midX(), f.midY() + bar};
    }
    void click(Point p) {
        input->pointerPressed(p);
        input->pointerReleased(p);
    }
    void press(KeyPress k) { input->keyPressed(k); }
    std::string focusedIdentifier(const Window& w) {
        auto f = input->focusedControl();
        const Node* n = f && w.host() ? w.host()->node(*f) : nullptr;
        return n ? n->identifier() : std::string("<none>");
    }

    std::unique_ptr<WindowInput> input;
};

TEST_F(WindowInputTest, AnOutlineDrawnOverACardLeavesItsControlsToThePointer) {
    int chosen = 0;
    std::string name;
    bool on = false;
    int stepped = 0;
    double count = 1;
    auto w = open(VStack(VStackProps{.spacing = 12},
                         Button(Text("Quick").padding(16).frame(mod::FlexFrame{.maxWidth = infinity}), [&] { ++chosen; })
                             .buttonStyle(ButtonStyle::plain)
                             .accessibilityIdentifier("card"),
                         TextField("Your name", textOf(name)).accessibilityIdentifier("name"),
                         Toggle("Context", flag(on)).toggleStyle(ToggleStyle::checkbox).accessibilityIdentifier("check"),
                         Stepper("Count", Binding<double>{[&] { return count; }, [&](const double& v) {
                                                              count = v;
                                                              ++stepped;
                                                          }},
                                 0, 5)
                             .accessibilityIdentifier("stepper"))
                      .padding(16)
                      .overlay(RoundedRectangle(16).stroke(Paint::primary().withOpacity(0.07), 0.5)));
    click(at(*w, Query::id("card")));
    EXPECT_EQ(chosen, 1) << "the card's button under its border";
    click(at(*w, Query::id("name")));
    EXPECT_EQ(focusedIdentifier(*w), "name");
    press(typed("Ada"));
    EXPECT_EQ(name, "Ada");
    // A check box's title is part of it.
    click(at(*w, Query::id("check"), Point{30, 8}));
    EXPECT_TRUE(on);
    auto increment = mustFind(inspect, *w, Query{.text = "Increment"});
    const Rect up = increment.frame();
    click(Point{up.midX(), up.midY() + WindowChrome::titleBarHeight(*w)});
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stepped, 1);

    // The outline itself takes the pointer (it is drawn there): nothing acts.
    const Rect card = mustFind(inspect, *w, Query::id("card")).frame();
    click(Point{card.minX() - 16, card.midY() + WindowChrome::titleBarHeight(*w)});
    EXPECT_EQ(chosen, 1);
}

TEST_F(WindowInputTest, ViewsTakeThePointerWhereTheyAreDrawn) {
    std::vector<std::string> clicks;
    auto button = [&](std::string title) {
        return Button(title, [&clicks, title] { clicks.push_back(title); }).accessibilityIdentifier(title);
    };
    std::vector<Node> rows;
    for (int i = 0; i < 12; ++i) rows.push_back(button("row" + std::to_string(i)).frame(200, 30));
    auto w = open(VStack(VStackProps{.spacing = 0},
                         HStack(button("moved").offset(120, 0), Spacer()).frame(std::nullopt, 30),
                         ZStack(button("under"), button("clear").opacity(0)).frame(std::nullopt, 30),
                         button("header").frame(std::nullopt, 30),
                         ScrollView(VStack(VStackProps{.spacing = 0}, std::move(rows))).frame(std::nullopt, 120)
                             .accessibilityIdentifier("scroll"),
                         Spacer()));
    // Where an offset view is drawn, not where it was laid out.
    const Point laidOut = at(*w, Query::id("moved"));
    click(laidOut);
    EXPECT_TRUE(clicks.empty()) << clicks.front();
    click(Point{laidOut.x + 120, laidOut.y});
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks.back(), "moved");
    // A fully transparent view takes no click from the one it covers.
    click(at(*w, Query::id("under")));
    EXPECT_EQ(clicks.back(), "under");

    // Scrolled by three rows: the row drawn under the pointer, and none of
    // the rows scrolled out above through the header over them.
    auto scroll = mustFind(inspect, *w, Query::id("scroll"));
    ASSERT_TRUE(scroll.scroll(Point{0, 90}));
    const Rect view = scroll.frame();
    click(Point{view.minX() + 100, view.minY() + 15 + WindowChrome::titleBarHeight(*w)});
    EXPECT_EQ(clicks.back(), "row3");
    click(at(*w, Query::id("header")));
    EXPECT_EQ(clicks.back(), "header");
}

TEST_F(WindowInputTest, AClickActsOnlyOnTheControlItBeganAndEndedOn) {
    bool privacy = false, other = false;
    Published<bool> swapped{false};
    int pressedA = 0, pressedB = 0;
    auto w = open(View("Rows", [&](ViewContext& ctx) {
        const bool swap = ctx.read(swapped);
        return VStack(VStackProps{.spacing = 10},
                      (swap ? Toggle("Other", flag(other)) : Toggle("Include Clipboard Context", flag(privacy)))
                          .toggleStyle(ToggleStyle::switchStyle)
                          .frame(300, 30)
                          .accessibilityIdentifier("row"),
                      HStack(Button("A", [&] { ++pressedA; }).accessibilityIdentifier("a"),
                             Button("B", [&] { ++pressedB; }).accessibilityIdentifier("b")));
    }));
    // A switch flips on its switch, not on its title or the room beside it.
    click(at(*w, Query::id("row"), Point{20, 15}));
    click(at(*w, Query::id("row"), Point{150, 15}));
    EXPECT_FALSE(privacy);
    const Rect control = ControlGeometry::toggleControl(*mustFind(inspect, *w, Query::id("row")).node());
    const Point onSwitch{control.midX(), control.midY() + WindowChrome::titleBarHeight(*w)};
    click(onSwitch);
    EXPECT_TRUE(privacy);

    // Pressed on one button, released on the other: neither.
    input->pointerPressed(at(*w, Query::id("a")));
    input->pointerReleased(at(*w, Query::id("b")));
    EXPECT_EQ(pressedA + pressedB, 0);

    // Another control came to stand where the press began: the release
    // acts on neither.
    input->pointerPressed(onSwitch);
    swapped.set(true);
    ui.flush();
    input->pointerReleased(onSwitch);
    EXPECT_TRUE(privacy);
    EXPECT_FALSE(other);
}

TEST_F(WindowInputTest, TabVisitsEveryControlInReadingOrderWithARing) {
    std::string name;
    bool on = false;
    int pressed = 0;
    auto w = open(VStack(HStack(Button("First", [&] { ++pressed; }).accessibilityIdentifier("first"),
                                Button("Hidden", [] {}).opacity(0).accessibilityIdentifier("hidden"),
                                Button("Off", [] {}).disabled(true).accessibilityIdentifier("off"),
                                Toggle("Switch", flag(on)).accessibilityIdentifier("switch")),
                         TextField("Name", textOf(name)).accessibilityIdentifier("name"),
                         Text("tap me").onTapGesture([&] { ++pressed; }).accessibilityIdentifier("tap"),
                         Link("Site", "https://example.com").accessibilityIdentifier("link")));
    Renderer renderer(ui);
    auto plain = renderer.drawWindow(*w);
    std::vector<std::string> visited;
    for (int i = 0; i < 6; ++i) {
        press(key(KeyPress::Special::tab));
        visited.push_back(focusedIdentifier(*w));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"first", "switch", "name", "tap", "link", "first"}));
    EXPECT_TRUE(w->host()->showsFocusRing());
    auto ringed = renderer.drawWindow(*w);
    ASSERT_TRUE(plain && ringed);
    EXPECT_NE(plain->pixels, ringed->pixels) << "the focused control shows a ring";

    press(key(KeyPress::Special::tab, KeyModifier::shift));
    EXPECT_EQ(focusedIdentifier(*w), "link");
    press(key(KeyPress::Special::tab, KeyModifier::shift));
    EXPECT_EQ(focusedIdentifier(*w), "tap");
    press(typed(" "));
    EXPECT_EQ(pressed, 1) << "Space reaches a view that answers a tap";
    press(key(KeyPress::Special::tab, KeyModifier::shift));
    press(typed("Ada"));
    press(key(KeyPress::Special::backspace));
    EXPECT_EQ(name, "Ad");
    press(key(KeyPress::Special::tab, KeyModifier::shift));
    EXPECT_EQ(focusedIdentifier(*w), "switch");
    press(typed(" "));
    EXPECT_TRUE(on);
    EXPECT_EQ(name, "Ad") << "typing goes to the focused field only";
}

TEST_F(WindowInputTest, ReturnSpaceArrowsAndEscapeDoWhatTheFocusedControlOffers) {
    std::string engine = "local", query;
    int row = 1, submitted = 0, defaulted = 0, cancelled = 0;
    double length = 2;
    auto w = open(VStack(Picker<std::string>("Engine", textOf(engine),
                                             {Text("Local").tag(std::string("local")),
                                              Text("Endpoint").tag(std::string("endpoint")),
                                              Text("System").tag(std::string("system")).disabled(true)})
                             .pickerStyle(PickerStyle::segmented)
                             .accessibilityIdentifier("engine"),
                         List(Binding<int>{[&] { return row; }, [&](const int& v) { row = v; }},
                              {ForEach(std::vector<int>{1, 2, 3}, [](int i) { return i; },
                                       [](int i) { return Text("Row " + std::to_string(i)); })})
                             .frame(200, 80)
                             .accessibilityIdentifier("list"),
                         Slider(Binding<double>{[&] { return length; }, [&](const double& v) { length = v; }}, 0, 3, 1)
                             .accessibilityIdentifier("length"),
                         TextField("Search", textOf(query)).onSubmit([&] { ++submitted; }).accessibilityIdentifier("search"),
                         HStack(Button("Cancel", [&] { ++cancelled; }).keyboardShortcut("\x1b"),
                                Button("Continue", [&] { ++defaulted; }).buttonStyle(ButtonStyle::borderedProminent))),
                  Rect(100, 100, 420, 320));
    press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "engine");
    press(key(KeyPress::Special::right));
    EXPECT_EQ(engine, "endpoint");
    press(key(KeyPress::Special::right));
    EXPECT_EQ(engine, "endpoint") << "a disabled option is passed over, the end stays the end";
    press(key(KeyPress::Special::tab));
    press(key(KeyPress::Special::down));
    EXPECT_EQ(row, 2);
    press(key(KeyPress::Special::end));
    EXPECT_EQ(row, 3);
    press(key(KeyPress::Special::tab));
    press(key(KeyPress::Special::left));
    EXPECT_EQ(length, 1);
    press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "search");
    press(key(KeyPress::Special::enter));
    EXPECT_EQ(submitted, 1) << "Return submits the focused field";
    EXPECT_EQ(defaulted, 0);
    input->pointerPressed(Point{5, WindowChrome::titleBarHeight(*w) + 300});
    input->pointerReleased(Point{5, WindowChrome::titleBarHeight(*w) + 300});
    EXPECT_FALSE(input->focusedControl());
    press(key(KeyPress::Special::enter));
    EXPECT_EQ(defaulted, 1) << "the window's one prominent button is its default";
    press(key(KeyPress::Special::escape));
    EXPECT_EQ(cancelled, 1);
}

TEST_F(WindowInputTest, FocusEndsWhenAnotherControlComesToItsPlace) {
    bool privacy = false, other = false;
    Published<bool> swapped{false};
    auto w = open(View("Rows", [&](ViewContext& ctx) {
        const bool swap = ctx.read(swapped);
        return VStack(swap ? Toggle("Other", flag(other)) : Toggle("Include Clipboard Context", flag(privacy)));
    }));
    press(key(KeyPress::Special::tab));
    ASSERT_TRUE(input->focusedControl());
    swapped.set(true);
    ui.flush();
    EXPECT_FALSE(input->focusedControl());
    press(typed(" "));
    EXPECT_FALSE(other);
    EXPECT_FALSE(privacy);
}

// A control that goes away (a chip removed by its own Space) leaves Tab
// with its neighbour; a page that replaces every control starts Tab at its
// first control, not at the place in the order the old page's focus held.
TEST_F(WindowInputTest, TabAfterTheFocusedControlWentAwayGoesOnFromWhatIsStillThere) {
    Published<int> page{1};
    Published<std::vector<std::string>> chips{std::vector<std::string>{"a", "b", "c"}};
    auto w = open(View("Pages", [&](ViewContext& ctx) {
        std::vector<Node> rows;
        if (ctx.read(page) == 1) {
            for (const auto& chip : ctx.read(chips))
                rows.push_back(Button(chip, [&, chip] {
                                   auto now = chips.get();
                                   std::erase(now, chip);
                                   chips.set(now);
                               }).accessibilityIdentifier("chip." + chip));
            rows.push_back(Button("Next", [&] { page.set(2); }).accessibilityIdentifier("next"));
        } else {
            for (const char* item : {"first", "second", "third", "fourth", "fifth"})
                rows.push_back(Button(item, [] {}).accessibilityIdentifier(item));
        }
        return VStack(VStackProps{}, std::move(rows));
    }));
    press(key(KeyPress::Special::tab));
    press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "chip.b");
    press(typed(" "));
    ui.flush();
    press(key(KeyPress::Special::tab));
    EXPECT_EQ(focusedIdentifier(*w), "chip.c");
    press(typed(" "));
    ui.flush();
    press(key(KeyPress::Special::tab, KeyModifier::shift));
    EXPECT_EQ(focusedIdentifier(*w), "chip.a");

    // Space on the page's last control, whose place the new page fills.
    press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "next");
    page.set(2);
    chips.set({"a"});
    ui.flush();
    ASSERT_EQ(focusedIdentifier(*w), "<none>");
    press(key(KeyPress::Special::tab));
    EXPECT_EQ(focusedIdentifier(*w), "first");
}

TEST_F(WindowInputTest, TabScrollsTheFocusedControlIntoViewAndViewsMayMoveTheFocus) {
    std::vector<Node> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(Button("Row " + std::to_string(i), [] {}).frame(200, 40).accessibilityIdentifier(
            "row" + std::to_string(i)));
    std::string search;
    auto w = open(VStack(TextField("Search", textOf(search)).accessibilityIdentifier("search"),
                         ScrollView(VStack(VStackProps{.spacing = 0}, std::move(rows))).frame(std::nullopt, 120)
                             .accessibilityIdentifier("scroll")));
    for (int i = 0; i < 7; ++i) press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "row5");
    const Rect view = mustFind(inspect, *w, Query::id("scroll")).frame();
    const Rect row = mustFind(inspect, *w, Query::id("row5")).frame();
    EXPECT_TRUE(view.contains(row)) << "the focused row scrolled into view";

    // A view that focuses its field itself (a search shortcut) sends keys there.
    KeyboardFocus::of(*w).focus("search");
    press(typed("emoji"));
    EXPECT_EQ(search, "emoji");
    EXPECT_EQ(focusedIdentifier(*w), "search");
}

TEST_F(WindowInputTest, MenusPopUpTheirChoicesForThePointerAndTheKeyboard) {
    std::string engine = "local";
    std::string paused;
    auto w = open(VStack(Picker<std::string>("Engine", textOf(engine),
                                             {Text("Local").tag(std::string("local")),
                                              Text("Endpoint").tag(std::string("endpoint"))})
                             .pickerStyle(PickerStyle::menu)
                             .accessibilityIdentifier("engine"),
                         Menu("Pause", {Button("15 Minutes", [&] { paused = "15"; }),
                                        Button("1 Hour", [&] { paused = "60"; })})
                             .accessibilityIdentifier("pause")));
    click(at(*w, Query::id("engine")));
    PopUpMenu* menu = input->openMenu();
    ASSERT_NE(menu, nullptr);
    Window& list = menu->window();
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(list.isKey());
    EXPECT_LE(list.frame().maxY(), mustFind(inspect, *w, Query::id("engine")).screenFrame().minY())
        << "the list hangs below its control";
    WindowInput listInput(list);
    auto endpoint = mustFind(inspect, list, Query{.text = "Endpoint"});
    const Rect f = endpoint.frame();
    listInput.pointerPressed(Point{f.midX(), f.midY()});
    listInput.pointerReleased(Point{f.midX(), f.midY()});
    EXPECT_EQ(engine, "endpoint");
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(w->isKey()) << "the keyboard goes back to the control's window";

    // By keyboard: Space opens the menu, Down and Return choose; Escape
    // closes without choosing.
    press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "pause");
    press(typed(" "));
    ASSERT_NE(input->openMenu(), nullptr);
    WindowInput pauseInput(input->openMenu()->window());
    pauseInput.keyPressed(key(KeyPress::Special::escape));
    EXPECT_EQ(input->openMenu(), nullptr);
    EXPECT_TRUE(paused.empty());
    press(typed(" "));
    ASSERT_NE(input->openMenu(), nullptr);
    WindowInput again(input->openMenu()->window());
    again.keyPressed(key(KeyPress::Special::down));
    again.keyPressed(key(KeyPress::Special::enter));
    EXPECT_EQ(paused, "60");
    EXPECT_EQ(input->openMenu(), nullptr);
}

TEST_F(WindowInputTest, APopoverIsAskedToGoWhenThePersonTurnsElsewhere) {
    WindowConfig config;
    config.style = WindowStyle::borderless;
    config.isPanel = true;
    config.isPopover = true;
    auto popover = open(Button("Row", [] {}), Rect(500, 500, 200, 100), config);
    auto other = show(Text("elsewhere"), Rect(100, 100, 200, 100));
    std::vector<CancelReason> reasons;
    PopoverWatch watch(ui, *popover);
    auto cancel = popover->onCancel([&](CancelReason r) {
        reasons.push_back(r);
        popover->orderOut();
    });
    auto reopen = [&] {
        popover->makeKeyAndOrderFront();
        ui.flush();
    };
    reopen();
    press(key(KeyPress::Special::escape));
    reopen();
    ui.mouseEventMonitors().mouseDown(Point{550, 550});  // inside: stays
    EXPECT_TRUE(popover->isVisible());
    ui.mouseEventMonitors().mouseDown(Point{1000, 50});  // no window of ours
    reopen();
    ui.mouseEventMonitors().mouseDown(Point{150, 150});  // another window of ours
    reopen();
    other->makeKey();
    ui.flush();
    EXPECT_EQ(reasons, (std::vector<CancelReason>{CancelReason::escape, CancelReason::clickedOutside,
                                                  CancelReason::clickedOutside, CancelReason::focusLeft}));
}

TEST_F(WindowInputTest, AWindowWaitsForItsSheet) {
    Published<bool> asking{false};
    int behind = 0, confirmed = 0;
    auto w = open(View("Root", [&](ViewContext& ctx) {
        ctx.read(asking);
        return confirmationDialog(Button("Behind", [&] { ++behind; }).accessibilityIdentifier("behind"), "Reset?",
                                  Binding<bool>{[&] { return asking.get(); }, [&](const bool& v) { asking.set(v); }},
                                  "Everything goes back.", {{"Reset", DialogButton::Role::destructive, [&] { ++confirmed; }}});
    }));
    const Point behindButton = at(*w, Query::id("behind"));
    asking.set(true);
    ui.flush();
    Window* sheet = nullptr;
    for (Window* s : ui.windows().all())
        if (s->sheetParent() == w.get() && s->isVisible()) sheet = s;
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), w->title());
    click(behindButton);
    EXPECT_EQ(behind, 0);
    EXPECT_TRUE(sheet->isKey());
    EXPECT_FALSE(input->keyPressed(key(KeyPress::Special::enter)));
    // Escape in the sheet presses its cancel button.
    WindowInput sheetInput(*sheet);
    sheetInput.keyPressed(key(KeyPress::Special::escape));
    ui.flush();
    EXPECT_FALSE(asking.get());
    EXPECT_EQ(confirmed, 0);
    click(behindButton);
    EXPECT_EQ(behind, 1);
}

}  // namespace dravel::platform::ui::testing
namespace dravel::platform::ui::testing {

TEST_F(WindowInputTest, APopUpListShowsEveryChoiceWhole) {
    std::string v = "auto";
    auto w = open(VStack(Picker<std::string>("Suggestion Display", textOf(v),
                                             {Text("Auto").tag(std::string("auto")), Text("Inline").tag(std::string("inline")),
                                              Text("Popup").tag(std::string("popup"))})
                             .pickerStyle(PickerStyle::menu)
                             .labelsHidden()
                             .accessibilityIdentifier("p")));
    click(at(*w, Query::id("p")));
    ASSERT_NE(input->openMenu(), nullptr);
    Window& list = input->openMenu()->window();
    for (const char* t : {"Auto", "Inline", "Popup"}) {
        auto n = mustFind(inspect, list, Query{.text = t, .kind = NodeKind::text});
        EXPECT_FALSE(n.isTruncated()) << t;
        EXPECT_EQ(n.text(), t);
    }
}

// A page that focuses its own field as it first shows (a search shortcut
// that opens the page of the search field) gets the keys typed next, though
// another control had the focus and the field was not in the window yet.
TEST_F(WindowInputTest, AFieldFocusedAsItsPageFirstShowsTakesTheKeysTypedNext) {
    Published<bool> searching{false};
    std::string search;
    int row = 1;
    auto w = open(View("Pages", [&](ViewContext& ctx) {
        if (!ctx.read(searching))
            return VStack(List(Binding<int>{[&] { return row; }, [&](const int& v) { row = v; }},
                               {ForEach(std::vector<int>{1, 2, 3}, [](int i) { return i; },
                                        [](int i) { return Text("Row " + std::to_string(i)); })})
                              .frame(200, 90)
                              .accessibilityIdentifier("list"),
                          Button("Find", [&] { searching.set(true); })
                              .keyboardShortcut("f", KeyModifier::command)
                              .accessibilityIdentifier("find"));
        // The new page asks for its field as its body first runs.
        if (Window* window = ctx.window()) KeyboardFocus::of(*window).focus("search");
        return VStack(TextField("Search", textOf(search)).accessibilityIdentifier("search"));
    }));
    click(at(*w, Query::withText("Row 2")));
    ASSERT_EQ(focusedIdentifier(*w), "list");
    press(KeyPress{KeyPress::Special::none, {}, "f", KeyModifier::command});
    ui.flush();
    EXPECT_EQ(focusedIdentifier(*w), "search");
    EXPECT_TRUE(w->host()->showsFocusRing());
    press(typed("e"));
    press(typed("m"));
    EXPECT_EQ(search, "em");
    EXPECT_EQ(row, 2) << "the list no longer takes the keys";
}

// Select All (Ctrl+A) in a field selects its whole text, drawn as selected:
// typing replaces it, Backspace clears it, an arrow key or a change of the
// text from elsewhere leaves it unselected; outside a field it does nothing.
TEST_F(WindowInputTest, SelectAllSelectsTheFieldsTextForTypingOrErasingIt) {
    std::string name = "Ada Lovelace", other;
    auto w = open(VStack(TextField("Name", textOf(name)).accessibilityIdentifier("name"),
                         TextField("Other", textOf(other)).accessibilityIdentifier("other"),
                         Button("OK", [] {}).accessibilityIdentifier("ok")));
    const KeyPress selectAll{KeyPress::Special::none, {}, "a", KeyModifier::command};
    Renderer renderer(ui);
    click(at(*w, Query::id("name")));
    const auto unselected = renderer.drawWindow(*w);
    EXPECT_TRUE(input->keyPressed(selectAll));
    EXPECT_TRUE(w->host()->selectsAllText());
    const auto selected = renderer.drawWindow(*w);
    ASSERT_TRUE(unselected && selected);
    EXPECT_NE(unselected->pixels, selected->pixels) << "the selection shows";
    press(typed("G"));
    press(typed("r"));
    EXPECT_EQ(name, "Gr");

    press(selectAll);
    press(key(KeyPress::Special::backspace));
    EXPECT_EQ(name, "");
    press(typed("Ada"));
    press(selectAll);
    press(key(KeyPress::Special::right));
    press(typed("!"));
    EXPECT_EQ(name, "Ada!") << "an arrow key ends the selection";

    press(selectAll);
    name = "Grace";
    ui.flush();
    EXPECT_FALSE(w->host()->selectsAllText()) << "a text changed from elsewhere is not the one selected";
    press(typed("!"));
    EXPECT_EQ(name, "Grace!");

    // On a button, and with Control held as well, there is nothing to select.
    press(key(KeyPress::Special::tab));
    press(key(KeyPress::Special::tab));
    ASSERT_EQ(focusedIdentifier(*w), "ok");
    EXPECT_FALSE(input->keyPressed(selectAll));
    EXPECT_EQ(other, "");
}

// A list chosen with the pointer takes the arrow keys; as soon as it does,
// it shows that it has the focus.
TEST_F(WindowInputTest, AListWorkedByTheKeyboardShowsItsFocusRing) {
    int row = 1;
    auto w = open(VStack(List(Binding<int>{[&] { return row; }, [&](const int& v) { row = v; }},
                              {ForEach(std::vector<int>{1, 2, 3}, [](int i) { return i; },
                                       [](int i) { return Text("Row " + std::to_string(i)); })})
                             .frame(200, 90)
                             .accessibilityIdentifier("list")));
    click(at(*w, Query::withText("Row 1")));
    ASSERT_EQ(focusedIdentifier(*w), "list");
    Renderer renderer(ui);
    press(key(KeyPress::Special::down));
    EXPECT_EQ(row, 2);
    EXPECT_TRUE(w->host()->showsFocusRing());
    const auto ringed = renderer.drawWindow(*w);
    w->host()->setFocusedControl(w->host()->focusedControl(), false);
    const auto plain = renderer.drawWindow(*w);
    ASSERT_TRUE(ringed && plain);
    EXPECT_NE(ringed->pixels, plain->pixels);
}

}  // namespace dravel::platform::ui::testing
