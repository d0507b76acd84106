#include "Dravel/runtime/LlamaRuntimeManager.h"
#include "Dravel/runtime/RuntimeBootstrapModel.h"

#include "Dravel/runtime/inference/ScriptedInferenceEngine.h"
#include "RuntimeTestLogs.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <random>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using platform::CancellationToken;
using testing_support::capturedLogs;
using testing_support::logged;

constexpr std::string_view kRuntime = "com.dravel.runtime";

template <typename T>
using Outcome = std::optional<std::expected<T, LlamaRuntimeError>>;

// A gate a model-file load waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
};

class LlamaRuntimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("dravel-manager-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        touch("a.gguf");
        touch("b.gguf");
        capturedLogs()->clear();
    }
    void TearDown() override {
        bootstrap.reset();
        manager.reset();
        fs::remove_all(folder);
    }

    void touch(const std::string& name) { std::ofstream(folder / name) << "GGUF"; }

    void makeManager() {
        auto scripted = std::make_unique<ScriptedInferenceEngine>();
        engine = scripted.get();
        engine->setVocabulary({{1, "Hello"}, {2, " w"}, {3, "orld"}, {4, "!"}, {5, " there"}});
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = folder.string();
        configuration.contextWindowTokens = 2048;
        configuration.batchSize = 256;
        manager = std::make_unique<LlamaRuntimeManager>(
            loop, configuration, BundledRuntimeLocator(platform::BundleInfo::main(), platform::Folders(process), defaults),
            [this](const ResolvedLlamaRuntime& r, const LlamaRuntimeConfiguration& c) {
                gate.pass();
                return raw->core().prepare(r, c);
            },
            std::move(scripted));
        raw = manager.get();
    }

    template <typename T>
    void wait(const Outcome<T>& outcome) {
        ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(20)));
    }

    Outcome<PreparedLlamaRuntime> prepared() {
        auto result = std::make_shared<Outcome<PreparedLlamaRuntime>>();
        manager->preparedRuntime([result](auto r) { *result = std::move(r); });
        loop.runUntil([&] { return result->has_value(); }, std::chrono::seconds(20));
        return *result;
    }

    LlamaGenerationOptions options() const {
        LlamaGenerationOptions o;
        o.maxPredictionTokens = 4;
        o.forceWordContinuation = true;
        return o;
    }

    fs::path folder;
    platform::ProcessInfo process{{"Dravel"}, {{"HOME", "/nonexistent-home"}}};
    platform::InMemoryDefaults defaults;
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 0};
    Gate gate;
    ScriptedInferenceEngine* engine = nullptr;
    LlamaRuntimeManager* raw = nullptr;
    std::unique_ptr<LlamaRuntimeManager> manager;
    std::unique_ptr<RuntimeBootstrapModel> bootstrap;
};

TEST_F(LlamaRuntimeManagerTest, ConstructionListsModelsAndSelectsTheFirst) {
    makeManager();
    ASSERT_EQ(manager->availableModels()->size(), 2u);
    EXPECT_EQ(manager->selectedModelFilename(), "a.gguf");
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::idle());
    EXPECT_TRUE(logged(kRuntime, "Discovered 2 model(s)"));
    manager->configureSelectedModel("missing.gguf");
    EXPECT_EQ(manager->selectedModelFilename(), "a.gguf");
    fs::remove(folder / "a.gguf");
    manager->configureSelectedModel("b.gguf");
    manager->refreshAvailableModels();
    EXPECT_EQ(manager->selectedModelFilename(), "b.gguf");
}

TEST_F(LlamaRuntimeManagerTest, TwoCallsShareOneLoadAndTheLoadedModelIsReused) {
    makeManager();
    gate.close();
    Outcome<PreparedLlamaRuntime> first, second;
    manager->preparedRuntime([&](auto r) { first = std::move(r); });
    manager->preparedRuntime([&](auto r) { second = std::move(r); });
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::loading("Loading a.gguf into memory."));
    EXPECT_TRUE(logged(kRuntime, "Reusing in-flight startup for a.gguf"));
    gate.release();
    wait(first);
    wait(second);
    ASSERT_TRUE(*first);
    ASSERT_TRUE(*second);
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(engine->loadCount(), 1);
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::ready("Loaded a.gguf in-process."));
    EXPECT_TRUE(logged(kRuntime, "Runtime ready: model=a.gguf ctx=2048 threads=4 gpu=0"));

    // Reuse completes at once and leaves the state alone.
    Outcome<PreparedLlamaRuntime> cached;
    manager->preparedRuntime([&](auto r) { cached = std::move(r); });
    ASSERT_TRUE(cached.has_value());
    EXPECT_TRUE(logged(kRuntime, "Using cached runtime for a.gguf"));
}

TEST_F(LlamaRuntimeManagerTest, FailuresPublishTheirMessage) {
    makeManager();
    engine->setLoadResult(1);
    auto failed = prepared();
    ASSERT_TRUE(failed && !*failed);
    EXPECT_EQ(failed->error().message, "Unable to load a.gguf with DravelInferenceEngine.");
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::failed("Unable to load a.gguf with DravelInferenceEngine."));
    // The broken file is not loaded again for every request while it stays
    // as it was: the same failure answers at once.
    const int loads = engine->loadCount();
    for (int i = 0; i < 3; ++i) {
        Outcome<PreparedLlamaRuntime> again;
        manager->preparedRuntime([&](auto r) { again = std::move(r); });
        ASSERT_TRUE(again && !*again);
        EXPECT_EQ(again->error().message, "Unable to load a.gguf with DravelInferenceEngine.");
    }
    EXPECT_EQ(engine->loadCount(), loads);
    // Refreshing the list tries it again.
    manager->refreshAvailableModels();
    auto refreshed = prepared();
    ASSERT_TRUE(refreshed && !*refreshed);
    EXPECT_EQ(engine->loadCount(), loads + 1);
    // So does a change of the file.
    engine->setLoadResult(0);
    std::ofstream(folder / "a.gguf", std::ios::app) << "more";
    auto retried = prepared();
    ASSERT_TRUE(retried && *retried);
    EXPECT_EQ(engine->loadCount(), loads + 2);

    fs::remove(folder / "a.gguf");
    fs::remove(folder / "b.gguf");
    manager->refreshAvailableModels();
    manager->cancelModelLoad();
    auto none = prepared();
    ASSERT_TRUE(none && !*none);
    const std::string message = "No GGUF model was found at " + folder.string() + ".";
    EXPECT_EQ(none->error(), LlamaRuntimeError::unavailable(message));
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::failed(message));

    Outcome<void> selected;
    manager->selectModel("c.gguf", [&](auto r) { selected = std::move(r); });
    ASSERT_TRUE(selected && !*selected);
    EXPECT_EQ(selected->error().message, "The selected model c.gguf is unavailable.");
}

TEST_F(LlamaRuntimeManagerTest, SelectingAnUnlistedFileLoadsTheFirstAndTheLoadedFileReturnsAtOnce) {
    makeManager();
    manager->configureSelectedModel("b.gguf");
    Outcome<void> selected;
    manager->selectModel("zzz.gguf", [&](auto r) { selected = std::move(r); });
    wait(selected);
    ASSERT_TRUE(*selected);
    EXPECT_EQ(manager->selectedModelFilename(), "a.gguf");
    EXPECT_EQ(engine->loadedPath(), (folder / "a.gguf").string());
    Outcome<void> again;
    manager->selectModel("a.gguf", [&](auto r) { again = std::move(r); });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(engine->loadCount(), 1);
}

TEST_F(LlamaRuntimeManagerTest, ChangedModelCancelsTheLoadUnderWay) {
    makeManager();
    gate.close();
    Outcome<PreparedLlamaRuntime> old;
    manager->preparedRuntime([&](auto r) { old = std::move(r); });
    manager->configureSelectedModel("b.gguf");
    Outcome<LlamaGenerationOutput> generated;
    engine->queueSteps({{4}, {0, true}});
    manager->generate("Hello world", options(), {}, {}, [&](auto r) { generated = std::move(r); });
    EXPECT_TRUE(logged(kRuntime, "Model changed to b.gguf, cancelling previous startup"));
    gate.release();
    wait(old);
    EXPECT_EQ(old->error(), LlamaRuntimeError::cancelled());
    wait(generated);
    ASSERT_TRUE(*generated);
    EXPECT_EQ((*generated)->text, "!");
    EXPECT_EQ(engine->loadedPath(), (folder / "b.gguf").string());
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::ready("Loaded b.gguf in-process."));
}

TEST_F(LlamaRuntimeManagerTest, StopDuringALoadLeavesItIdleAndItsWaitersCancelled) {
    makeManager();
    gate.close();
    Outcome<PreparedLlamaRuntime> waiting;
    manager->preparedRuntime([&](auto r) { waiting = std::move(r); });
    manager->stop();
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::idle());
    gate.release();
    wait(waiting);
    EXPECT_EQ(waiting->error(), LlamaRuntimeError::cancelled());
    manager->waitForModelWork();
    loop.drain();
    EXPECT_EQ(manager->state().get(), RuntimeBootstrapState::idle());
    EXPECT_FALSE(manager->core().preparedRuntime());
}

TEST_F(LlamaRuntimeManagerTest, LoadRightAfterAStopEndsWithTheModelLoaded) {
    makeManager();
    ASSERT_TRUE(*prepared());
    for (int i = 0; i < 20; ++i) {
        manager->stop();
        auto again = prepared();
        ASSERT_TRUE(again && *again);
        EXPECT_EQ(manager->state()->kind, RuntimeBootstrapState::Kind::ready);
        manager->waitForModelWork();
        // Ready is never shown without a model in the core.
        ASSERT_TRUE(manager->core().preparedRuntime());
    }
}

TEST_F(LlamaRuntimeManagerTest, GenerationStreamsAndItsCancellationIsReported) {
    makeManager();
    engine->queueSteps({{2}, {3}, {0, true}});
    std::vector<std::string> partials;
    std::mutex partialMutex;
    Outcome<LlamaGenerationOutput> generated;
    manager->generate(
        "Hello world", options(),
        [&](const std::string& t) {
            std::lock_guard lock(partialMutex);
            partials.push_back(t);
        },
        {}, [&](auto r) { generated = std::move(r); });
    wait(generated);
    ASSERT_TRUE(*generated);
    EXPECT_EQ((*generated)->text, " world");
    EXPECT_THAT(partials, ::testing::ElementsAre(" w", " world"));

    // A caller cancelled while its decode runs fails with cancelled, even
    // though the runtime returned text.
    CancellationToken task;
    int steps = 0;
    engine->setStepHook([&](std::int32_t) {
        if (++steps == 2) task.cancel();  // after the prompt decode
    });
    engine->queueSteps({{2}, {3}, {0, true}});
    Outcome<LlamaGenerationOutput> cancelled;
    manager->generate("Hello world", options(), {}, task, [&](auto r) { cancelled = std::move(r); });
    wait(cancelled);
    EXPECT_EQ(cancelled->error(), LlamaRuntimeError::cancelled());
    EXPECT_TRUE(logged(kRuntime, "Generation cancelled"));
    // The cache stays for the next request.
    EXPECT_TRUE(manager->core().cachedSequence());
}

TEST_F(LlamaRuntimeManagerTest, RuntimeErrorsPassThroughGenerationAndPrewarm) {
    makeManager();
    Outcome<LlamaGenerationOutput> empty;
    manager->generate("", options(), {}, {}, [&](auto r) { empty = std::move(r); });
    wait(empty);
    EXPECT_EQ(empty->error(), LlamaRuntimeError::generationFailed("Tokenization returned no prompt tokens."));
    EXPECT_TRUE(logged(kRuntime, "Generation runtime error: Tokenization returned no prompt tokens."));

    Outcome<void> warmed;
    engine->queueSteps({{4}});
    manager->prewarm("Hello world", options(), {}, [&](auto r) { warmed = std::move(r); });
    wait(warmed);
    EXPECT_TRUE(*warmed);
    EXPECT_TRUE(manager->core().cachedSequence());
    manager->discardAutocompleteSequence();
    EXPECT_FALSE(manager->core().cachedSequence());
}

// ---- The bootstrap model ------------------------------------------------------

TEST_F(LlamaRuntimeManagerTest, BootstrapResolvesTheStoredChoice) {
    struct Case {
        std::optional<std::string> stored;
        bool removeAll;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"b.gguf", false, "b.gguf"},
        {"gone.gguf", false, "a.gguf"},
        {std::nullopt, false, "a.gguf"},
        {"b.gguf", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("none"));
        bootstrap.reset();
        manager.reset();
        defaults.remove(RuntimeBootstrapModel::selectedModelFilenameKey);
        if (c.stored) defaults.setString(RuntimeBootstrapModel::selectedModelFilenameKey, *c.stored);
        if (c.removeAll) {
            fs::remove(folder / "a.gguf");
            fs::remove(folder / "b.gguf");
        }
        makeManager();
        bootstrap = std::make_unique<RuntimeBootstrapModel>(loop, *manager, defaults);
        EXPECT_EQ(bootstrap->selectedModelFilename().get(), c.expected);
        EXPECT_EQ(defaults.string(RuntimeBootstrapModel::selectedModelFilenameKey), c.expected);
        EXPECT_EQ(manager->selectedModelFilename(), c.expected);
        bootstrap->start();
        EXPECT_EQ(bootstrap->activity().kind == RuntimeBootstrapModel::Activity::Kind::idle, !c.expected.has_value());
        bootstrap->cancelActivity();
    }
}

TEST_F(LlamaRuntimeManagerTest, BootstrapActivities) {
    makeManager();
    bootstrap = std::make_unique<RuntimeBootstrapModel>(loop, *manager, defaults);
    int reloads = 0;
    bootstrap->onWillReloadModel = [&] { ++reloads; };

    bootstrap->start();
    const auto startID = bootstrap->activity().id();
    bootstrap->start();
    EXPECT_EQ(bootstrap->activity().id(), startID);
    bool ignoredDone = false;
    bootstrap->selectModel("b.gguf", [&] { ignoredDone = true; });
    EXPECT_TRUE(ignoredDone);
    EXPECT_TRUE(logged(kRuntime, "Ignored model selection b.gguf while starting the runtime"));
    ASSERT_TRUE(loop.runUntil([&] { return bootstrap->activity().kind == RuntimeBootstrapModel::Activity::Kind::idle; }));
    EXPECT_EQ(bootstrap->state().get(), RuntimeBootstrapState::ready("Loaded a.gguf in-process."));

    // The loaded file again does nothing; another starts a switch.
    bool sameDone = false;
    bootstrap->selectModel("a.gguf", [&] { sameDone = true; });
    EXPECT_TRUE(sameDone);
    EXPECT_EQ(reloads, 0);
    bool switched = false;
    bootstrap->selectModel("b.gguf", [&] { switched = true; });
    EXPECT_EQ(bootstrap->activity().description(), "switching to b.gguf");
    EXPECT_EQ(reloads, 1);
    ASSERT_TRUE(loop.runUntil([&] { return switched; }));
    EXPECT_EQ(bootstrap->state().get(), RuntimeBootstrapState::ready("Loaded b.gguf in-process."));
    EXPECT_EQ(defaults.string(RuntimeBootstrapModel::selectedModelFilenameKey), "b.gguf");

    // Recording without switching.
    bootstrap->updateSelectedModel("a.gguf");
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(manager->selectedModelFilename(), "a.gguf");
    EXPECT_EQ(bootstrap->activity().kind, RuntimeBootstrapModel::Activity::Kind::idle);

    // A cancelled activity's end does not touch a newer one.
    gate.close();
    bool firstEnded = false;
    bootstrap->selectModel("b.gguf", [&] { firstEnded = true; });
    bootstrap->cancelActivity();
    EXPECT_EQ(bootstrap->activity().kind, RuntimeBootstrapModel::Activity::Kind::idle);
    bootstrap->start();
    const auto newer = bootstrap->activity().id();
    gate.release();
    ASSERT_TRUE(loop.runUntil([&] { return firstEnded; }));
    if (bootstrap->activity().kind != RuntimeBootstrapModel::Activity::Kind::idle) {
        EXPECT_EQ(bootstrap->activity().id(), newer);
    }
}

TEST_F(LlamaRuntimeManagerTest, BootstrapFollowsTheModelList) {
    defaults.setString(RuntimeBootstrapModel::selectedModelFilenameKey, "b.gguf");
    makeManager();
    bootstrap = std::make_unique<RuntimeBootstrapModel>(loop, *manager, defaults);
    int reloads = 0;
    bootstrap->onWillReloadModel = [&] { ++reloads; };
    touch("c.gguf");
    bootstrap->updateSelectedModel("c.gguf");  // not listed yet: ignored
    EXPECT_EQ(bootstrap->selectedModelFilename().get(), "b.gguf");
    manager->refreshAvailableModels();
    bootstrap->updateSelectedModel("c.gguf");
    EXPECT_EQ(bootstrap->selectedModelFilename().get(), "c.gguf");
    // The choice disappears: back to the stored name, else the first file.
    fs::remove(folder / "c.gguf");
    manager->refreshAvailableModels();
    EXPECT_EQ(bootstrap->selectedModelFilename().get(), "a.gguf");
    defaults.setString(RuntimeBootstrapModel::selectedModelFilenameKey, "b.gguf");
    fs::remove(folder / "a.gguf");
    manager->refreshAvailableModels();
    EXPECT_EQ(bootstrap->selectedModelFilename().get(), "b.gguf");
    EXPECT_EQ(reloads, 1);
}

}  // namespace
}  // namespace dravel
