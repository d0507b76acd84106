#include "tools/terminal-host/GhostTextSource.h"
#include "tools/terminal-host/TerminalHostOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace dravel::terminal {
namespace {

using Args = std::vector<std::string>;

TEST(TerminalHostOptionsTest, ReadsTheEngineFlagsAndPassesTheRestToTheApplication) {
    auto options = parseTerminalHostOptions({"--endpoint", "http://127.0.0.1:8080/v1", "-dravel-debug", "--model", "qwen"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->endpointURL, "http://127.0.0.1:8080/v1");
    EXPECT_EQ(options->endpointModel, "qwen");
    EXPECT_FALSE(options->useLocalModel);
    EXPECT_EQ(options->applicationArguments, Args{"-dravel-debug"});

    auto local = parseTerminalHostOptions({"--local"});
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->useLocalModel);
}

TEST(TerminalHostOptionsTest, RejectsIncompleteOrInvalidFlagsWithAMessage) {
    struct Case {
        Args arguments;
        std::string messagePart;
    };
    const std::vector<Case> cases = {
        {{"--endpoint"}, "--endpoint needs a value"},
        {{"--endpoint", "http://127.0.0.1:8080/v1"}, "go together"},
        {{"--model", "qwen"}, "go together"},
        {{"--endpoint", "http://127.0.0.1/v1", "--model", "a", "--model", "b"}, "given twice"},
        {{"--endpoint", "http://127.0.0.1/v1", "--model", "a", "--local"}, "cannot be combined"},
        {{"--endpoint", "not a url", "--model", "a"}, "--endpoint: "},
        {{"--verbose"}, "unknown option --verbose"},
    };
    for (const auto& c : cases) {
        auto options = parseTerminalHostOptions(c.arguments);
        ASSERT_FALSE(options) << c.messagePart;
        EXPECT_NE(options.error().find(c.messagePart), std::string::npos) << options.error();
    }
}

// A controller with the overlay's shape of state.
struct FakeOverlayState {
    struct Hidden {
        std::string reason;
    };
    struct Visible {
        std::string text;
    };
    std::variant<Hidden, Visible> value;
    const Visible* visibleValue() const { return std::get_if<Visible>(&value); }
    const Hidden* hiddenValue() const { return std::get_if<Hidden>(&value); }
};
struct FakeOverlayController {
    FakeOverlayState current;
    const FakeOverlayState& state() const { return current; }
};
struct EnvironmentWithOverlay {
    FakeOverlayController controller;
    FakeOverlayController& overlayController() { return controller; }
};
struct EnvironmentWithoutOverlay {};

TEST(GhostTextSourceTest, ReadsTheOverlayWhenTheEnvironmentHasOne) {
    EnvironmentWithOverlay environment;
    auto source = makeGhostTextSource(environment);
    std::string ghost = "stale", reason;

    environment.controller.current.value = FakeOverlayState::Visible{" and more"};
    source->read(ghost, reason);
    EXPECT_EQ(ghost, " and more");
    EXPECT_EQ(reason, "");

    environment.controller.current.value = FakeOverlayState::Hidden{"Focus lost."};
    source->read(ghost, reason);
    EXPECT_EQ(ghost, "");
    EXPECT_EQ(reason, "Focus lost.");

    EnvironmentWithoutOverlay bare;
    makeGhostTextSource(bare)->read(ghost, reason);
    EXPECT_EQ(ghost, "");
    EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace dravel::terminal
