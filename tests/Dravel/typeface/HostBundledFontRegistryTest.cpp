#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Dravel/typeface/BundleCodeSignature.h"
#include "Dravel/typeface/HostBundledFontRegistry.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "tests/Dravel/typeface/TypefaceTestSupport.h"

namespace dravel {
namespace {

namespace fs = std::filesystem;

using typeface_testing::kLiberationFonts;
constexpr const char* kTrustedId = "com.anthropic.claudefordesktop";
constexpr const char* kTeam = "Q6L2SF6YDW";

class BundleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("bundled-fonts-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        bundle = root / "Claude.app";
        resources = bundle / "Contents/Resources";
        fs::create_directories(resources / "fonts/inner");
        write(bundle / "Contents/MacOS/Claude", "binary");
        fs::copy_file(kLiberationFonts / "LiberationSans-Regular.ttf", resources / "fonts/LiberationSans-Regular.ttf");
        fs::copy_file(kLiberationFonts / "LiberationSans-Bold.ttf", resources / "fonts/LiberationSans-Bold.ttf");
        fs::copy_file(kLiberationFonts / "LiberationSans-Italic.ttf", resources / "fonts/LiberationSans-Italic.ttf");
        fs::copy_file(kLiberationFonts / "LiberationSans-Regular.ttf", resources / "fonts/inner/Copy.TTF");
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path root, bundle, resources;
    SealedBundleSignature signatures;
};

TEST(DesignatedRequirementTest, NamesIdentifierAndTeam) {
    EXPECT_EQ(designatedRequirement("com.example.app", "TEAM123"),
              "identifier \"com.example.app\" and anchor apple generic and "
              "(certificate leaf[field.1.2.840.113635.100.6.1.9] or certificate leaf[subject.OU] = \"TEAM123\")");
}

using SealedBundleSignatureTest = BundleFixture;

TEST_F(SealedBundleSignatureTest, AcceptsOnlyAnIntactBundleOfTheNamedMaker) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kTrustedId, kTeam));
    EXPECT_TRUE(signatures.satisfies(bundle, designatedRequirement(kTrustedId, kTeam)));
    EXPECT_FALSE(signatures.satisfies(bundle, designatedRequirement(kTrustedId, "OTHERTEAM1")));
    EXPECT_FALSE(signatures.satisfies(bundle, designatedRequirement("com.other.app", kTeam)));
    EXPECT_FALSE(signatures.satisfies(bundle, "anchor apple"));
    // The requirement is the whole text, nothing before or after it.
    for (const std::string& padded : {designatedRequirement(kTrustedId, kTeam) + "\n",
                                      " " + designatedRequirement(kTrustedId, kTeam),
                                      designatedRequirement(kTrustedId, kTeam) + " or anchor apple"}) {
        EXPECT_FALSE(signatures.satisfies(bundle, padded)) << padded;
    }
    EXPECT_FALSE(signatures.satisfies(root / "Missing.app", designatedRequirement(kTrustedId, kTeam)));
}

TEST_F(SealedBundleSignatureTest, ModifiedOrAddedResourcesFailTheCheck) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kTrustedId, kTeam));
    const std::string requirement = designatedRequirement(kTrustedId, kTeam);
    {
        std::ofstream(resources / "fonts/LiberationSans-Bold.ttf", std::ios::binary | std::ios::app) << "x";
    }
    EXPECT_FALSE(signatures.satisfies(bundle, requirement));
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kTrustedId, kTeam));
    write(resources / "fonts/Extra.ttf", "not sealed");
    EXPECT_FALSE(signatures.satisfies(bundle, requirement));
    fs::remove(resources / "fonts/Extra.ttf");
    EXPECT_TRUE(signatures.satisfies(bundle, requirement));
    fs::remove(resources / "fonts/LiberationSans-Bold.ttf");
    EXPECT_FALSE(signatures.satisfies(bundle, requirement));
}

using HostBundledFontFilesTest = BundleFixture;

TEST_F(HostBundledFontFilesTest, WalksFourLevelsSkippingHiddenItemsAndPackages) {
    write(resources / "a/b/c/Deep4.otf", "x");      // depth 4
    write(resources / "a/b/c/d/Deep5.otf", "x");    // depth 5
    write(resources / ".hidden/Hidden.ttf", "x");
    write(resources / ".Dot.ttf", "x");
    write(resources / "Plugin.bundle/Packaged.ttf", "x");
    write(resources / "readme.txt", "x");
    std::set<std::string> names;
    for (const auto& file : HostBundledFontRegistry::fontFiles(resources)) names.insert(file.filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Deep4.otf", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                            "LiberationSans-Italic.ttf", "Copy.TTF"}));
    EXPECT_TRUE(HostBundledFontRegistry::fontFiles(root / "missing").empty());
    for (int i = 0; i < 45; ++i) write(resources / "many" / ("f" + std::to_string(i) + ".ttf"), "x");
    EXPECT_EQ(HostBundledFontRegistry::fontFiles(resources).size(), HostBundledFontRegistry::maximumFontFiles);
}

TEST_F(HostBundledFontFilesTest, ListsUprightRegularTextFacesOnce) {
    write(resources / "fonts/Broken.ttf", "not a font");
    EXPECT_EQ(HostBundledFontRegistry::scanFontNames(resources), (std::vector<std::string>{"LiberationSans"}));
}

class HostBundledFontRegistryTest : public BundleFixture {
protected:
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock};
    platform::Logger logger{"com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>()};
    int lookups = 0;
    std::unique_ptr<HostBundledFontRegistry> registry = std::make_unique<HostBundledFontRegistry>(
        runLoop, logger,
        [this](const std::string& id) -> std::optional<fs::path> {
            ++lookups;
            if (running) return bundle;
            (void)id;
            return std::nullopt;
        },
        std::make_shared<SealedBundleSignature>());
    bool running = true;

    bool settled() {
        auto it = registry->scans().find(kTrustedId);
        return it != registry->scans().end() && !std::holds_alternative<HostBundledFontRegistry::Scanning>(it->second);
    }
};

TEST_F(HostBundledFontRegistryTest, ScansATrustedRunningHostOnce) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kTrustedId, kTeam));
    EXPECT_TRUE(registry->candidateFontNames(kTrustedId).empty());
    EXPECT_TRUE(registry->candidateFontNames(kTrustedId).empty());
    EXPECT_EQ(lookups, 1);
    ASSERT_TRUE(runLoop.runUntil([&] { return settled(); }));
    EXPECT_EQ(registry->candidateFontNames(kTrustedId), (std::vector<std::string>{"LiberationSans"}));
    EXPECT_EQ(lookups, 1);
}

TEST_F(HostBundledFontRegistryTest, AModifiedBundleIsUntrustedAndListsNothing) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kTrustedId, kTeam));
    fs::copy_file(kLiberationFonts / "LiberationSerif-Regular.ttf", resources / "fonts/LiberationSans-Bold.ttf",
                  fs::copy_options::overwrite_existing);
    registry->candidateFontNames(kTrustedId);
    ASSERT_TRUE(runLoop.runUntil([&] { return settled(); }));
    EXPECT_EQ(registry->scans().at(kTrustedId), HostBundledFontRegistry::Scan(HostBundledFontRegistry::Untrusted{}));
    EXPECT_TRUE(registry->candidateFontNames(kTrustedId).empty());
}

TEST_F(HostBundledFontRegistryTest, UntrustedOrAbsentHostsStartNoScan) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, "com.other.app", kTeam));
    EXPECT_TRUE(registry->candidateFontNames("com.other.app").empty());
    EXPECT_TRUE(registry->candidateFontNames(std::nullopt).empty());
    EXPECT_TRUE(registry->candidateFontNames(std::string()).empty());
    EXPECT_EQ(lookups, 0);
    running = false;
    EXPECT_TRUE(registry->candidateFontNames(kTrustedId).empty());
    EXPECT_TRUE(registry->scans().empty());
    EXPECT_EQ(lookups, 1);
}

TEST_F(HostBundledFontRegistryTest, AResultArrivingAfterTheRegistryIsGoneIsDropped) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kTrustedId, kTeam));
    registry->candidateFontNames(kTrustedId);
    registry.reset();
    runLoop.runUntil([] { return false; }, std::chrono::milliseconds(300));
    SUCCEED();
}

}  // namespace
}  // namespace dravel
