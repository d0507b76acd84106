#include "Dravel/focus/CodexFocusSearch.h"
#include "Platform/runloop/Clock.h"
#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using Search = CodexFocusSearch<int>;
using Kind = Search::Resolution::Kind;

// A tree of integer nodes with scripted focus; records what the walk reads.
struct Tree {
    std::map<int, std::vector<int>> children;
    std::set<int> targets;
    std::vector<int> examined;
    platform::ManualClock* clock = nullptr;
    platform::Duration costPerNode{0};

    void chain(int from, int length) {  // from → from+1 → … → from+length
        for (int i = 0; i < length; ++i) children[from + i] = {from + i + 1};
    }

    std::optional<Search::Resolution> resolve(Search& search, int window) {
        return search.resolve(
            window, [](int a, int b) { return a == b; }, [this](int field) { return targets.contains(field); },
            [this](int node) {
                examined.push_back(node);
                if (clock && costPerNode.count() > 0) clock->setWithoutFiring(clock->now() + costPerNode);
                return targets.contains(node);
            },
            [this](int node) {
                auto it = children.find(node);
                return it == children.end() ? std::vector<int>{} : it->second;
            });
    }
};

class CodexFocusSearchTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    Search search{clock};
    Tree tree;
};

TEST_F(CodexFocusSearchTest, WalksLastChildFirstAndWindowCountsAVisit) {
    tree.children = {{1, {2, 3}}, {2, {4}}, {3, {5, 6}}};
    EXPECT_EQ(tree.resolve(search, 1), std::nullopt);
    EXPECT_EQ(tree.examined, (std::vector<int>{1, 3, 6, 5, 2, 4}));
    ASSERT_TRUE(std::holds_alternative<Search::CoolingDown>(search.state));
    EXPECT_EQ(std::get<Search::CoolingDown>(search.state).retryAt, clock.now() + 1s);

    tree.targets = {5, 2};  // two focused fields: the one met first wins
    tree.examined.clear();
    clock.setWithoutFiring(clock.now() + 1s);
    EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::found, 5}));
    EXPECT_EQ(tree.examined, (std::vector<int>{1, 3, 6, 5}));
}

TEST_F(CodexFocusSearchTest, CoolDownBlocksTheSameWindowForOneSecond) {
    tree.children = {{1, {2}}};
    tree.resolve(search, 1);
    tree.targets = {2};
    tree.examined.clear();
    clock.setWithoutFiring(clock.now() + 999ms);
    EXPECT_EQ(tree.resolve(search, 1), std::nullopt);
    EXPECT_TRUE(tree.examined.empty());
    EXPECT_TRUE(std::holds_alternative<Search::CoolingDown>(search.state));
    clock.setWithoutFiring(clock.now() + 1ms);
    EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::found, 2}));
    EXPECT_EQ(tree.examined, (std::vector<int>{1, 2}));
}

TEST_F(CodexFocusSearchTest, FoundFieldIsReusedUntilItLosesFocus) {
    tree.children = {{1, {2, 3}}};
    tree.targets = {3};
    EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::found, 3}));
    tree.examined.clear();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::reused, 3}));
    EXPECT_TRUE(tree.examined.empty());
    tree.targets = {2};
    EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::found, 2}));
    EXPECT_EQ(tree.examined, (std::vector<int>{1, 3, 2}));
}

TEST_F(CodexFocusSearchTest, AnotherWindowStartsANewWalkInEveryState) {
    tree.children = {{1, {2}}, {10, {11}}};
    tree.targets = {11};
    // cooling down on window 1
    tree.resolve(search, 1);
    ASSERT_TRUE(std::holds_alternative<Search::CoolingDown>(search.state));
    EXPECT_EQ(tree.resolve(search, 10), (Search::Resolution{Kind::found, 11}));
    // found on window 10; window 1 differs
    tree.targets = {2, 11};
    EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::found, 2}));
    // searching on window 1 (budget ran out); window 10 differs
    tree.clock = &clock;
    tree.costPerNode = 20ms;
    search.reset();
    tree.targets = {2, 11};
    EXPECT_EQ(tree.resolve(search, 1), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Search::Searching>(search.state));
    tree.examined.clear();
    tree.costPerNode = 0ms;
    EXPECT_EQ(tree.resolve(search, 10), (Search::Resolution{Kind::found, 11}));
    EXPECT_EQ(tree.examined, (std::vector<int>{10, 11}));
}

TEST_F(CodexFocusSearchTest, BudgetKeepsTheStackAndVisitsForTheNextCall) {
    tree.children = {{1, {2, 3, 4, 5, 6, 7}}};
    tree.targets = {2};
    tree.clock = &clock;
    tree.costPerNode = 4ms;  // nodes examined at +0, +4, +8, +12; the deadline is +15
    EXPECT_EQ(tree.resolve(search, 1), std::nullopt);
    EXPECT_EQ(tree.examined, (std::vector<int>{1, 7, 6, 5}));
    const auto* walk = std::get_if<Search::Searching>(&search.state);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->visits, 4);
    EXPECT_EQ(walk->stack.back(), (Search::Pending{4, 1}));

    tree.examined.clear();
    EXPECT_EQ(tree.resolve(search, 1), (Search::Resolution{Kind::found, 2}));
    EXPECT_EQ(tree.examined, (std::vector<int>{4, 3, 2}));
}

TEST_F(CodexFocusSearchTest, FieldBeyondTwoThousandVisitsIsNeverFound) {
    std::vector<int> leaves;
    for (int i = 0; i < 2100; ++i) leaves.push_back(100 + i);
    tree.children[1] = leaves;
    tree.targets = {100};  // the first child is examined last
    EXPECT_EQ(tree.resolve(search, 1), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<Search::CoolingDown>(search.state));
    const auto firstOrder = tree.examined;
    EXPECT_EQ(firstOrder.size(), 2000u);
    tree.examined.clear();
    clock.setWithoutFiring(clock.now() + 1s);
    EXPECT_EQ(tree.resolve(search, 1), std::nullopt);
    EXPECT_EQ(tree.examined, firstOrder);
}

TEST_F(CodexFocusSearchTest, FieldAtDepthFortyIsFoundButNotAtFortyOne) {
    struct Case {
        int depth;
        bool found;
    } cases[] = {{40, true}, {41, false}};
    for (const auto& c : cases) {
        Tree t;
        t.chain(0, c.depth);
        t.targets = {c.depth};
        Search s{clock};
        const auto result = t.resolve(s, 0);
        EXPECT_EQ(result.has_value(), c.found) << c.depth;
        EXPECT_LE(t.examined.size(), 41u);
    }
}

TEST(CodexFocusRouteIdentityTest, MatchesTheBundleIdentifierIgnoringCase) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"com.openai.codex", true},  {"com.OpenAI.Codex", true}, {"com.openai.codex2", false},
        {"com.openai.code", false},  {std::nullopt, false},       {"", false},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(CodexFocusRoute::isCodex(identifier), expected) << identifier.value_or("<none>");
}

// The route on the simulated desktop.
class CodexFocusRouteTest : public ::testing::Test {
protected:
    CodexFocusRouteTest() : desktop(clock), route(desktop.accessibility(), clock) {
        desktop.useDefaultScreen();
        codex = &desktop.launch({"com.openai.codex", "Codex", {}});
        auto& window = codex->addWindow("Codex", platform::Rect(0, 0, 800, 600));
        auto& group = window.addChild("AXGroup", platform::Rect(0, 0, 800, 600));
        field = &group.addChild("AXGroup", platform::Rect(0, 500, 800, 100))
                     .addText("AXTextArea", platform::Rect(10, 510, 780, 80), "hello", platform::TextRange{5, 0});
        other = &group.addText("AXTextField", platform::Rect(10, 10, 200, 20), "x", platform::TextRange{1, 0});
        desktop.activate(codex->processIdentifier());
        desktop.focus(*field);
    }

    std::optional<AXUIElement> systemWideFocused() {
        return AXUIElement(desktop.accessibility(), sim::SimAccessibility(desktop).reference(*field));
    }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    CodexFocusRoute route;
    sim::SimApplication* codex = nullptr;
    sim::SimElement* field = nullptr;
    sim::SimElement* other = nullptr;
};

TEST_F(CodexFocusRouteTest, FindsThenReusesTheFocusedField) {
    const auto app = sim::SimDesktop::describe(*codex);
    auto first = route.focusedElement(app, false, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, CodexFocusRoute::Search::Resolution::Kind::found);
    EXPECT_EQ(first->field.reference().identity(), field->id());

    desktop.resetCallCounts();
    auto second = route.focusedElement(app, false, systemWideFocused());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, CodexFocusRoute::Search::Resolution::Kind::reused);
    EXPECT_EQ(desktop.callCount("AXChildren"), 0u);

    desktop.focus(*other);
    auto third = route.focusedElement(app, false, std::nullopt);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->kind, CodexFocusRoute::Search::Resolution::Kind::found);
    EXPECT_EQ(third->field.reference().identity(), other->id());
}

TEST_F(CodexFocusRouteTest, OtherApplicationsSuppressionOrForeignFocusResetTheSearch) {
    auto app = sim::SimDesktop::describe(*codex);
    ASSERT_TRUE(route.focusedElement(app, false, std::nullopt));
    EXPECT_FALSE(route.focusedElement(app, true, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<CodexFocusRoute::Search::Inactive>(route.codexSearch.state));

    ASSERT_TRUE(route.focusedElement(app, false, std::nullopt));
    auto& notes = desktop.launch({"com.apple.Notes", "Notes", {}});
    auto& note = notes.addWindow("N", platform::Rect(0, 0, 100, 100));
    const AXUIElement foreign(desktop.accessibility(), sim::SimAccessibility(desktop).reference(note));
    EXPECT_FALSE(route.focusedElement(app, false, foreign));
    EXPECT_TRUE(std::holds_alternative<CodexFocusRoute::Search::Inactive>(route.codexSearch.state));

    ASSERT_TRUE(route.focusedElement(app, false, std::nullopt));
    EXPECT_FALSE(route.focusedElement(sim::SimDesktop::describe(notes), false, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<CodexFocusRoute::Search::Inactive>(route.codexSearch.state));

    // A process identifier below 1 leaves the state as it is.
    ASSERT_TRUE(route.focusedElement(app, false, std::nullopt));
    app.processIdentifier = 0;
    EXPECT_FALSE(route.focusedElement(app, false, std::nullopt));
    EXPECT_TRUE(std::holds_alternative<CodexFocusRoute::Search::Found>(route.codexSearch.state));
}

}  // namespace
}  // namespace dravel
