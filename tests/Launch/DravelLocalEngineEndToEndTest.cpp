// The program on a real desktop with the local engine: llama.cpp in the
// program's own process runs the fixture model on what is typed into the GTK
// application's text view. The fixture model's weights are random, so what it
// writes may be judged away rather than shown; the test follows the request
// from the real field through the engine and back, and checks that the field
// holds exactly what was typed.

#include "tests/Launch/DravelDesktopTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace dravel {
namespace {

namespace fs = std::filesystem;

class DravelLocalEngineEndToEndTest : public testing::DravelDesktopTest {};

TEST_F(DravelLocalEngineEndToEndTest, TheFixtureModelAnswersWhatIsTypedIntoARealField) {
    const fs::path model = DRAVEL_ENGINES_TINY_MODEL_PATH;
    ASSERT_TRUE(fs::exists(model)) << model;
    const fs::path runtime = home / "data" / "Dravel" / "LlamaRuntime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(model, runtime / model.filename());
    writeSettings({{"dravelSelectedEngine", "llamaOpenSource"}, {"dravelOnboardingCompletedVersion", 2}});

    auto dravel = startDravel();
    ASSERT_TRUE(waitUntil([&] { return eventLog().find("Runtime ready: model=") != std::string::npos; },
                          std::chrono::seconds(120)))
        << eventLog();
    focus("view");
    const std::string typed = "The meeting tomorrow is about the";
    probe->type(typed);
    ASSERT_TRUE(waitUntil([&] { return app->text("view") == typed; }, std::chrono::seconds(10))) << app->text("view").value_or("(unreadable)");

    // The request went to the local engine, which generated tokens of an answer.
    const auto generated = [&] {
        for (const auto& decode : records("Decode end"))
            if (decode.value("kind", "") == "generate" && decode.value("tokens_generated", "0") != "0") return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(
        [&] { return !records("Routing to open-source llama engine").empty() && generated(); },
        std::chrono::seconds(120)))
        << eventLog();
    // Nothing but an acceptance changes the user's text.
    EXPECT_EQ(app->text("view"), typed);
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
