#include "Platform/ui/DesktopWording.h"

#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace dravel::platform::ui {
namespace {

DesktopWording sampleWording() {
    return DesktopWording({
        {"this Mac", "this computer"},
        {"this Mac mini", "this small computer"},
        {"menu bar", "panel"},
        {"⌘ ", "Ctrl+"},
        {"⌘", "Ctrl"},
        {"Mac", "computer"},
    });
}

TEST(DesktopWordingTest, ReplacesWholePhrasesLongestFirstAndNeverTwice) {
    const DesktopWording wording = sampleWording();
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Stored on this Mac.", "Stored on this computer."},
        {"Runs on this Mac mini and this Mac.", "Runs on this small computer and this computer."},
        {"The menu bar icon", "The panel icon"},
        {"⌘ K", "Ctrl+K"},
        {"⌘", "Ctrl"},
        {"Mac's own", "computer's own"},
        // Inside a longer word nothing is a phrase.
        {"Macedonian, Macro, iMac", "Macedonian, Macro, iMac"},
        {"this Macro", "this Macro"},
        // The replacement itself is not read again.
        {"Mac Mac", "computer computer"},
        {"", ""},
        {"Nothing to change here.", "Nothing to change here."},
    };
    for (const auto& c : cases) EXPECT_EQ(wording.reworded(c.text), c.expected) << c.text;
}

TEST(DesktopWordingTest, AnEmptyTableChangesNothing) {
    const DesktopWording empty;
    std::string text = "Start Dravel when you log in to your Mac.";
    EXPECT_FALSE(empty.reword(text));
    EXPECT_EQ(text, "Start Dravel when you log in to your Mac.");
}

class DesktopWordingViewTest : public testing::UITestBase {};

TEST_F(DesktopWordingViewTest, EveryShownTextOfAWindowPassesThroughTheInstalledTable) {
    ui.setWording(sampleWording());
    std::string typed = "this Mac";
    Binding<std::string> field{[&] { return typed; }, [&](const std::string& v) { typed = v; }};
    bool on = false;
    Binding<bool> toggle{[&] { return on; }, [&](bool v) { on = v; }};
    auto window = show(VStack(
        Text("Stored on this Mac.").accessibilityIdentifier("plain"),
        Text(std::vector<TextRun>{{.text = "Press "}, {.text = "⌘ K", .code = true}, {.text = " on this Mac"}})
            .accessibilityIdentifier("styled"),
        Toggle("Count words next to the menu bar icon", toggle).accessibilityIdentifier("toggle"),
        Button("Open this Mac", [] {})
            .help("Opens this Mac")
            .accessibilityLabel("On this Mac")
            .accessibilityIdentifier("button"),
        Form(Section("this Mac", {Text("row")}, "Footer on this Mac")),
        TextField("Search this Mac", field).accessibilityIdentifier("field")));

    EXPECT_EQ(must(Query::id("plain")).text(), "Stored on this computer.");
    const NodeRef styled = must(Query::id("styled"));
    EXPECT_EQ(styled.text(), "Press Ctrl+K on this computer");
    ASSERT_EQ(styled.node()->behavior->runs.size(), 3u);
    EXPECT_TRUE(styled.node()->behavior->runs[1].code) << "the pieces keep their style";
    EXPECT_EQ(must(Query::id("toggle")).title(), "Count words next to the panel icon");
    const NodeRef button = must(Query::id("button"));
    EXPECT_EQ(button.helpText(), "Opens this computer");
    EXPECT_EQ(button.accessibilityLabel(), "On this computer");
    EXPECT_TRUE(inspect.find(Query::withText("Open this computer")));
    const NodeRef section = must(Query::ofKind(NodeKind::section));
    EXPECT_EQ(section.node()->text, "this computer");
    EXPECT_EQ(section.node()->detail, "Footer on this computer");
    const NodeRef textField = must(Query::id("field"));
    EXPECT_EQ(textField.node()->detail, "Search this computer");
    EXPECT_EQ(textField.text(), "this Mac") << "what the user typed stays as typed";
}

TEST_F(DesktopWordingViewTest, InstallingATableRewordsTheWindowsAlreadyOpen) {
    auto window = show(Text("Stored on this Mac.").accessibilityIdentifier("plain"));
    EXPECT_EQ(must(Query::id("plain")).text(), "Stored on this Mac.");
    ui.setWording(sampleWording());
    ui.flush();
    EXPECT_EQ(must(Query::id("plain")).text(), "Stored on this computer.");
}

}  // namespace
}  // namespace dravel::platform::ui
