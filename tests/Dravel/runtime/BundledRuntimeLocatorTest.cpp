#include "Dravel/runtime/BundledRuntimeLocator.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/foundation/ProcessInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A temporary home folder with the XDG mapping of the application support folder.
class BundledRuntimeLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("dravel-locator-" + std::to_string(std::random_device{}()));
        fs::create_directories(home);
        process = platform::ProcessInfo({"Dravel"}, {{"HOME", home.string()}});
    }
    void TearDown() override { fs::remove_all(home); }

    BundledRuntimeLocator locator() const {
        return BundledRuntimeLocator(platform::BundleInfo::main(), platform::Folders(process), defaults);
    }
    fs::path runtimeFolder() const { return home / ".local" / "share" / "Dravel" / "LlamaRuntime"; }
    fs::path lmStudioFolder() const { return home / ".lmstudio" / "models"; }

    static fs::path touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "GGUF";
        return path;
    }
    static std::vector<std::string> names(const std::vector<RuntimeModelOption>& options) {
        std::vector<std::string> out;
        for (const auto& o : options) out.push_back(o.filename);
        return out;
    }

    fs::path home;
    platform::ProcessInfo process;
    platform::InMemoryDefaults defaults;
};

TEST_F(BundledRuntimeLocatorTest, FoldersFollowTheXdgMappingAndTheSwitch) {
    EXPECT_EQ(locator().defaultRuntimeDirectory(), runtimeFolder());
    EXPECT_THAT(locator().modelSearchDirectories(), ElementsAre(runtimeFolder()));
    defaults.setBool("lmStudioModelsEnabled", true);
    // Switched on but absent: the runtime folder alone.
    EXPECT_THAT(locator().modelSearchDirectories(), ElementsAre(runtimeFolder()));
    fs::create_directories(lmStudioFolder());
    EXPECT_THAT(locator().modelSearchDirectories(), ElementsAre(runtimeFolder(), lmStudioFolder()));
    defaults.setBool("lmStudioModelsEnabled", false);
    EXPECT_THAT(locator().modelSearchDirectories(), ElementsAre(runtimeFolder()));

    platform::ProcessInfo xdg({"Dravel"}, {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}});
    EXPECT_EQ(BundledRuntimeLocator::defaultRuntimeDirectory(platform::BundleInfo::main(), platform::Folders(xdg)),
              home / "data" / "Dravel" / "LlamaRuntime");
}

TEST_F(BundledRuntimeLocatorTest, ScanFindsGgufFilesDownToFourLevels) {
    const fs::path root = home / "scan";
    touch(root / "a.gguf");
    touch(root / "B.GGUF");
    touch(root / "MMPROJ-vision.gguf");
    touch(root / ".hidden.gguf");
    touch(root / ".cache" / "inside-hidden.gguf");
    touch(root / "notes.txt");
    touch(root / "x" / "y" / "z" / "level4.gguf");
    touch(root / "x" / "y" / "z" / "w" / "level5.gguf");
    fs::create_directories(root / "folder.gguf");
    std::vector<std::string> found;
    for (const auto& f : BundledRuntimeLocator::ggufModelFiles(root, 4)) found.push_back(f.filename().string());
    std::ranges::sort(found);
    EXPECT_THAT(found, ElementsAre("B.GGUF", "a.gguf", "level4.gguf"));
    EXPECT_THAT(BundledRuntimeLocator::ggufModelFiles(home / "missing", 4), IsEmpty());
}

TEST_F(BundledRuntimeLocatorTest, LinksInTheFolderPathAreFollowedAndALinkedFileIsNoRegularFile) {
    // The runtime folder itself a link to a model store elsewhere.
    const fs::path store = home / "store";
    touch(store / "stored.gguf");
    touch(home / "elsewhere" / "linked.gguf");
    fs::create_directory_symlink(home / "elsewhere", store / "linked-folder");
    fs::create_symlink(home / "elsewhere" / "linked.gguf", store / "link-to-file.gguf");
    fs::create_directories(runtimeFolder().parent_path());
    fs::create_directory_symlink(store, runtimeFolder());

    const auto listed = locator().availableModels(LlamaRuntimeConfiguration::standard());
    EXPECT_THAT(names(listed), ElementsAre("stored.gguf"));
    const auto resolved = locator().resolveRuntime(LlamaRuntimeConfiguration::standard(), std::nullopt);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->modelFileURL.filename(), "stored.gguf");
}

TEST_F(BundledRuntimeLocatorTest, CandidatesPutPreferredFirstThenSortCaseInsensitively) {
    const fs::path root = home / "models";
    touch(root / "c.gguf");
    touch(root / "B.gguf");
    touch(root / "a.gguf");
    touch(root / "preferred.gguf");
    touch(root / "sub" / "a.gguf");  // same name deeper: listed once
    auto candidates = BundledRuntimeLocator::modelCandidates(root, {"absent.gguf", "preferred.gguf"});
    ASSERT_TRUE(candidates);
    EXPECT_THAT(names(*candidates), ElementsAre("preferred.gguf", "a.gguf", "B.gguf", "c.gguf"));

    EXPECT_EQ(BundledRuntimeLocator::modelCandidates(home / "nothing", {}).error(),
              BundledRuntimeLocatorError::runtimeDirectoryMissing((home / "nothing").string()));
    fs::create_directories(home / "empty");
    EXPECT_EQ(BundledRuntimeLocator::modelCandidates(home / "empty", {}).error(),
              BundledRuntimeLocatorError::modelMissing((home / "empty").string()));
    touch(home / "file.gguf");
    EXPECT_EQ(BundledRuntimeLocator::modelCandidates(home / "file.gguf", {}).error().kind,
              BundledRuntimeLocatorError::Kind::runtimeDirectoryMissing);
}

TEST_F(BundledRuntimeLocatorTest, ListingAndResolutionOverBothFolders) {
    auto configuration = LlamaRuntimeConfiguration::standard();
    EXPECT_THAT(locator().availableModels(configuration), IsEmpty());
    EXPECT_EQ(locator().resolveRuntime(configuration, std::nullopt).error(),
              BundledRuntimeLocatorError::runtimeDirectoryMissing(runtimeFolder().string()));

    const auto runtimeOwn = touch(runtimeFolder() / "shared.gguf");
    touch(runtimeFolder() / "Qwen3.5-0.8B-Base.i1-Q6_K.gguf");
    const auto lmStudioOnly = touch(lmStudioFolder() / "publisher" / "lm-only.gguf");
    touch(lmStudioFolder() / "publisher" / "shared.gguf");
    defaults.setBool("lmStudioModelsEnabled", true);

    const auto listing = locator().availableModels(configuration);
    EXPECT_THAT(names(listing), ElementsAre("Qwen3.5-0.8B-Base.i1-Q6_K.gguf", "shared.gguf", "lm-only.gguf"));
    EXPECT_EQ(listing[1].url, fs::canonical(runtimeOwn));

    const auto unnamed = locator().resolveRuntime(configuration, std::nullopt);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->modelDisplayName, "glimbo-2-nano");
    const auto named = locator().resolveRuntime(configuration, "lm-only.gguf");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->modelFileURL, fs::canonical(lmStudioOnly));
    EXPECT_EQ(named->modelDisplayName, "lm-only.gguf");
    EXPECT_EQ(locator().resolveRuntime(configuration, "shared.gguf")->modelFileURL, fs::canonical(runtimeOwn));
    EXPECT_EQ(locator().resolveRuntime(configuration, "nowhere.gguf").error(),
              BundledRuntimeLocatorError::namedModelMissing("nowhere.gguf"));

    configuration.runtimeDirectoryPath = "";
    EXPECT_EQ(locator().availableModels(configuration).size(), 3u);
    configuration.runtimeDirectoryPath = (home / "explicit-missing").string();
    EXPECT_THAT(locator().availableModels(configuration), IsEmpty());
    EXPECT_EQ(locator().resolveRuntime(configuration, std::nullopt).error(),
              BundledRuntimeLocatorError::runtimeDirectoryMissing((home / "explicit-missing").string()));
}

// The named model is missing from the runtime folder, which has models, and the
// LM Studio folder is on but empty: the error names the model, not that folder.
TEST_F(BundledRuntimeLocatorTest, MissingNamedModelIsReportedByName) {
    touch(runtimeFolder() / "other.gguf");
    fs::create_directories(lmStudioFolder());
    defaults.setBool("lmStudioModelsEnabled", true);
    const auto result = locator().resolveRuntime(LlamaRuntimeConfiguration::standard(), "wanted.gguf");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), "The local model wanted.gguf was not found.");
}

}  // namespace
}  // namespace dravel
