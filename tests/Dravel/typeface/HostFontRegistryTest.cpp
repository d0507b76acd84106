#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <unistd.h>

#include "Dravel/typeface/HostFontRegistry.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "tests/Dravel/typeface/TypefaceTestSupport.h"

namespace dravel {
namespace {

namespace fs = std::filesystem;

using typeface_testing::kLiberationFonts;
constexpr const char* kWord = "com.microsoft.Word";

class CountingSignatures final : public CodeSignatureChecking {
public:
    bool satisfies(const fs::path& bundle, std::string_view requirement) const override {
        ++checks;
        return inner.satisfies(bundle, requirement);
    }
    mutable std::atomic<int> checks{0};
    SealedBundleSignature inner;
};

class HostFontRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("host-fonts-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        bundle = root / "Word.app";
        fs::create_directories(bundle / "Contents/MacOS");
        fs::create_directories(bundle / "Contents/Resources/DFonts");
        fs::create_directories(bundle / "Contents/Resources/Fonts");
        for (const char* name : {"LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf", "LiberationSerif-Regular.ttf",
                                 "LiberationSans-Regular.ttf"}) {
            fs::copy_file(kLiberationFonts / name, bundle / "Contents/Resources/Fonts" / name);
        }
        fs::copy_file(kLiberationFonts / "LiberationSans-Regular.ttf", bundle / "Contents/Resources/DFonts/Early.TTF");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root, bundle;
    platform::ManualClock clock;
    platform::RunLoop runLoop{clock};
    platform::Logger logger{"com.dravel.focus", std::make_shared<platform::NoOpLogHandler>()};
    std::shared_ptr<CountingSignatures> signatures = std::make_shared<CountingSignatures>();
};

TEST_F(HostFontRegistryTest, IndexPrefersEarlierFoldersAndTheRegularFace) {
    const auto state = HostFontRegistry::indexFonts(bundle);
    const auto* index = std::get_if<HostFontRegistry::Indexed>(&state);
    ASSERT_NE(index, nullptr);
    const fs::path fonts = bundle / "Contents/Resources/Fonts";
    EXPECT_EQ(index->postScript.at("liberationsans"), bundle / "Contents/Resources/DFonts/Early.TTF");
    EXPECT_EQ(index->postScript.at("liberationserif-bold"), fonts / "LiberationSerif-Bold.ttf");
    EXPECT_EQ(index->family.at("liberation serif"), fonts / "LiberationSerif-Regular.ttf");
    EXPECT_EQ(index->family.at("liberation sans"), bundle / "Contents/Resources/DFonts/Early.TTF");
    EXPECT_EQ(HostFontRegistry::indexFonts(root / "Empty.app"), HostFontRegistry::BundleState(HostFontRegistry::NoFonts{}));
}

TEST_F(HostFontRegistryTest, PreferredFaceTable) {
    using Face = HostFontRegistry::FontFace;
    const Face regular{"B-Regular", "B", false, 0, 0};
    EXPECT_TRUE(Face::isPreferred(regular, Face{"A-Italic", "B", true, 0, 0}));
    EXPECT_FALSE(Face::isPreferred(Face{"A-Italic", "B", true, 0, 0}, regular));
    EXPECT_TRUE(Face::isPreferred(Face{"Z-Light", "B", false, -0.2, 0}, Face{"A-Bold", "B", false, 0.4, 0}));
    EXPECT_TRUE(Face::isPreferred(regular, Face{"A-Cond", "B", false, 0, -0.2}));
    EXPECT_TRUE(Face::isPreferred(Face{"A-Regular", "B", false, 0, 0}, regular));
    EXPECT_FALSE(Face::isPreferred(regular, regular));
}

TEST_F(HostFontRegistryTest, ANameThatOpensNeedsNoBundle) {
    HostFontRegistry registry(runLoop, logger, signatures);
    EXPECT_TRUE(registry.ensureFontAvailableNow("LiberationSerif-Bold", "com.example.any", root / "Nothing.app"));
    EXPECT_FALSE(registry.ensureFontAvailableNow("Missing Face", "com.example.any", bundle));
    EXPECT_EQ(signatures->checks, 0);
}

TEST_F(HostFontRegistryTest, BundleStateIsComputedOnce) {
    HostFontRegistry registry(runLoop, logger, signatures);
    // Not sealed: untrusted, checked once.
    EXPECT_FALSE(registry.ensureFontAvailableNow("Missing Face", kWord, bundle));
    EXPECT_FALSE(registry.ensureFontAvailableNow("Other Face", "com.microsoft.Excel", bundle / "."));
    EXPECT_EQ(signatures->checks, 1);

    const fs::path empty = root / "Excel.app";
    fs::create_directories(empty / "Contents/MacOS");
    ASSERT_TRUE(SealedBundleSignature::seal(empty, "com.microsoft.Excel", HostFontRegistry::teamIdentifier));
    EXPECT_FALSE(registry.ensureFontAvailableNow("Missing Face", "com.microsoft.Excel", empty));
    EXPECT_FALSE(registry.ensureFontAvailableNow("Missing Face", "com.microsoft.Excel", empty));
    EXPECT_EQ(signatures->checks, 2);
}

TEST_F(HostFontRegistryTest, AnswersOnTheMainRunLoop) {
    ASSERT_TRUE(SealedBundleSignature::seal(bundle, kWord, HostFontRegistry::teamIdentifier));
    HostFontRegistry registry(runLoop, logger, signatures);
    std::optional<bool> first, second;
    registry.ensureFontAvailable("Unknown Face", kWord, bundle, [&](bool ok) { first = ok; });
    registry.ensureFontAvailable("LiberationSans", kWord, bundle, [&](bool ok) { second = ok; });
    ASSERT_TRUE(runLoop.runUntil([&] { return first && second; }));
    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(signatures->checks, 1);
}

}  // namespace
}  // namespace dravel
