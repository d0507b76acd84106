#include "RealEngineScenario.h"

#include "tests/support/fixtures/BenchModel.h"

#include "Platform/foundation/Folders.h"
#include "tests/support/llama-server/LlamaServerPeer.h"

#include <cstdlib>
#include <filesystem>

using namespace dravel;
using namespace dravel::scenario;

namespace {

TEST_F(RealEngineScenario, LocalModelAnswersTypedTextEndToEnd) {
    const std::filesystem::path cached = fixtures::benchModelPath();
    if (!std::filesystem::exists(cached)) GTEST_SKIP() << "fixture model missing: " << cached;
    const auto runtimeFolder = home / "data" / "Dravel" / "LlamaRuntime";
    ASSERT_TRUE(platform::createOwnerOnlyDirectory(runtimeFolder));
    std::filesystem::copy_file(cached, runtimeFolder / cached.filename());

    launchWriter();
    launch({"Dravel"}, {}, false);
    settings().setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    ASSERT_TRUE(pumpUntil(
        [&] { return environment().runtimeManager().state().get().kind == RuntimeBootstrapState::Kind::ready; },
        std::chrono::seconds(120)))
        << "runtime never became ready";

    typeSlowly("The meeting tomorrow is about the");
    expectJudgedResult();
    EXPECT_TRUE(logged("Routing to open-source llama engine"));
}

TEST_F(RealEngineScenario, EndpointEngineAsksARealServer) {
    dravel::testing::LlamaServerPeer server(dravel::testing::LlamaServerOptions{
        .modelPath = DRAVEL_ENGINES_TINY_MODEL_PATH, .alias = "tiny", .parallelSlots = 2});
    if (!server.ready()) GTEST_SKIP() << "llama-server did not start:\n" << server.output();

    launchWriter();
    launch({"Dravel"}, {}, false);
    settings().setOpenAICompatibleBaseURL(server.baseURL());
    settings().setOpenAICompatibleModelName("tiny");
    settings().setSelectedEngine(SuggestionEngineKind::openAICompatible);
    advance(100);

    typeSlowly("The meeting tomorrow is about the");
    expectJudgedResult();
    EXPECT_TRUE(logged("Routing to OpenAI-compatible endpoint"));
    EXPECT_TRUE(logged("OpenAI-compatible endpoint generating"));
    EXPECT_TRUE(logged("OpenAI-compatible endpoint generated"));
}

}  // namespace
