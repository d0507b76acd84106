#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "TestFonts.h"

namespace dravel::platform {
namespace {

using testing::TemporaryFolder;

class FontRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        file = (folder.path() / "DravelProbe.ttf").string();
        ASSERT_TRUE(testing::writeRenamedFont(testing::kLiberationSansRegular, file, "Dravel Probe Sans", "Regular",
                                              "DravelProbeSans-Regular"));
    }
    void TearDown() override {
        if (FontCatalog::shared().isRegistered(file)) (void)FontCatalog::shared().unregisterFontFile(file);
    }

    TemporaryFolder folder;
    std::string file;
};

TEST_F(FontRegistrationTest, RegisteredFileIsFoundByNameUntilUnregistered) {
    FontCatalog& catalog = FontCatalog::shared();
    EXPECT_FALSE(catalog.font("DravelProbeSans-Regular", 12).has_value());
    EXPECT_FALSE(catalog.font("Dravel Probe Sans", FaceRequest{}, 12).has_value());

    auto faces = catalog.registerFontFile(file);
    ASSERT_TRUE(faces.has_value());
    ASSERT_EQ(faces->size(), 1u);
    EXPECT_EQ(faces->front().postScriptName, "DravelProbeSans-Regular");
    EXPECT_TRUE(catalog.isRegistered(file));

    auto font = catalog.font("DravelProbeSans-Regular", 12);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->familyName(), "Dravel Probe Sans");
    EXPECT_EQ(font->descriptor().path, faces->front().path);
    auto byFamily = catalog.font("Dravel Probe Sans", FaceRequest{}, 12);
    ASSERT_TRUE(byFamily.has_value());
    EXPECT_EQ(byFamily->fontName(), "DravelProbeSans-Regular");
    // Same outlines as the face it was made from.
    EXPECT_DOUBLE_EQ(TextLine::width("Probe", *font),
                     TextLine::width("Probe", *catalog.font("LiberationSans", 12)));

    // Registering again changes nothing.
    EXPECT_TRUE(catalog.registerFontFile(file).has_value());

    ASSERT_TRUE(catalog.unregisterFontFile(file).has_value());
    EXPECT_FALSE(catalog.isRegistered(file));
    EXPECT_FALSE(catalog.font("DravelProbeSans-Regular", 12).has_value());
    // A font made before stays usable.
    EXPECT_GT(TextLine::width("Probe", *font), 0);
}

TEST_F(FontRegistrationTest, FileFacesAreReadableWithoutRegistering) {
    auto faces = FontCatalog::shared().descriptors(file);
    ASSERT_TRUE(faces.has_value());
    ASSERT_EQ(faces->size(), 1u);
    const FontDescriptor& face = faces->front();
    EXPECT_EQ(face.familyName, "Dravel Probe Sans");
    EXPECT_EQ(face.styleName, "Regular");
    EXPECT_FALSE(face.traits.italic);
    EXPECT_EQ(face.traits.weight, FontWeight::regular());
    auto font = FontCatalog::shared().font(face, 15);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->fontName(), "DravelProbeSans-Regular");
    EXPECT_NE(font->glyph(U'a'), 0u);
    EXPECT_FALSE(FontCatalog::shared().font("DravelProbeSans-Regular", 12).has_value());
}

TEST_F(FontRegistrationTest, BadFilesAreRefusedWithAReason) {
    FontCatalog& catalog = FontCatalog::shared();
    const std::string missing = (folder.path() / "missing.ttf").string();
    const std::string text = (folder.path() / "notes.ttf").string();
    std::ofstream(text) << "not a font at all";

    EXPECT_EQ(catalog.registerFontFile(missing).error(), FontError::fileNotFound);
    EXPECT_EQ(catalog.registerFontFile(text).error(), FontError::notAFontFile);
    EXPECT_EQ(catalog.registerFontFile(folder.path().string()).error(), FontError::notAFontFile);
    EXPECT_EQ(catalog.descriptors(text).error(), FontError::notAFontFile);
    EXPECT_EQ(catalog.unregisterFontFile(file).error(), FontError::notRegistered);
    EXPECT_FALSE(catalog.isRegistered(text));
    for (FontError error : {FontError::fileNotFound, FontError::unreadableFile, FontError::notAFontFile,
                            FontError::registrationFailed, FontError::notRegistered}) {
        EXPECT_FALSE(description(error).empty());
    }
}

TEST_F(FontRegistrationTest, UnregisteringOneFileKeepsTheOthers) {
    const std::string second = (folder.path() / "DravelProbeSerif.ttf").string();
    ASSERT_TRUE(testing::writeRenamedFont("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                                          second, "Dravel Probe Serif", "Regular", "DravelProbeSerif-Regular"));
    FontCatalog& catalog = FontCatalog::shared();
    ASSERT_TRUE(catalog.registerFontFile(file).has_value());
    ASSERT_TRUE(catalog.registerFontFile(second).has_value());
    ASSERT_TRUE(catalog.unregisterFontFile(file).has_value());
    EXPECT_FALSE(catalog.font("DravelProbeSans-Regular", 12).has_value());
    EXPECT_TRUE(catalog.font("DravelProbeSerif-Regular", 12).has_value());
    ASSERT_TRUE(catalog.unregisterFontFile(second).has_value());
    EXPECT_FALSE(catalog.font("DravelProbeSerif-Regular", 12).has_value());
}

// Two versions of one face side by side (as fonts-liberation and
// fonts-liberation2 are on a machine with Chromium): the newer one is the
// face of that name and of its family, whichever file sorts first.
TEST_F(FontRegistrationTest, NewerVersionWinsWhereTwoFacesShareAPostScriptName) {
    FontCatalog& catalog = FontCatalog::shared();
    for (const auto& [older, newer] : {std::pair{"a-old.ttf", "b-new.ttf"}, std::pair{"b-old.ttf", "a-new.ttf"}}) {
        SCOPED_TRACE(older);
        const std::string oldFile = (folder.path() / older).string();
        const std::string newFile = (folder.path() / newer).string();
        ASSERT_TRUE(testing::writeRenamedFont(testing::kLiberationSansRegular, oldFile, "Dravel Twin Sans", "Regular",
                                              "DravelTwinSans", 1.07));
        ASSERT_TRUE(testing::writeRenamedFont(testing::kLiberationSansRegular, newFile, "Dravel Twin Sans", "Regular",
                                              "DravelTwinSans", 2.1));
        ASSERT_TRUE(catalog.registerFontFile(oldFile).has_value());
        ASSERT_TRUE(catalog.registerFontFile(newFile).has_value());
        const auto byName = catalog.font("DravelTwinSans", 12);
        const auto byFamily = catalog.font("Dravel Twin Sans", FaceRequest{}, 12);
        ASSERT_TRUE(byName && byFamily);
        EXPECT_TRUE(byName->descriptor().path.ends_with(newer)) << byName->descriptor().path;
        EXPECT_TRUE(byFamily->descriptor().path.ends_with(newer)) << byFamily->descriptor().path;
        ASSERT_TRUE(catalog.unregisterFontFile(oldFile).has_value());
        ASSERT_TRUE(catalog.unregisterFontFile(newFile).has_value());
        std::filesystem::remove(oldFile);
        std::filesystem::remove(newFile);
    }
}

}  // namespace
}  // namespace dravel::platform
