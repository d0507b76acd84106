#include "Platform/imageio/HeifHeader.h"

#include "tests/support/images/TestImages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dravel::platform {
namespace {

using namespace dravel::testing::heif;

const std::string kCodec = codec();

TEST(HeifHeaderTest, ThePrimaryImagesExtentsAreItsSize) {
    const auto info = HeifHeader::imageInfo(file({kCodec, ispe(4032, 3024)}, {{1, {1, 2}}}, 1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format, "heic");
    EXPECT_EQ(info->pixelWidth, 4032);
    EXPECT_EQ(info->pixelHeight, 3024);
    EXPECT_FALSE(info->pointSize);
    // ImageInfo reads it so where no decoder of the format is installed.
    const auto read = ImageInfo::read(file({kCodec, ispe(4032, 3024)}, {{1, {1, 2}}}, 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixelWidth, 4032);
}

TEST(HeifHeaderTest, AQuarterTurnSwapsTheSidesAndTilesDoNotCount) {
    const std::string irot = box("irot", std::string(1, '\x01'));
    // Item 1 is the whole picture (a grid), items 2 and 3 its tiles.
    const auto turned = HeifHeader::imageInfo(file({kCodec, ispe(512, 512), ispe(4032, 3024), irot},
                                                   {{2, {1, 2}}, {3, {1, 2}}, {1, {3, 4}}}, 1));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth, 3024);
    EXPECT_EQ(turned->pixelHeight, 4032);
}

TEST(HeifHeaderTest, AGenericHeifFileIsHeifAndOtherFilesAreNone) {
    const auto generic = HeifHeader::imageInfo(file({ispe(640, 480)}, {{1, {1}}}, 1, "mif1"));
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->format, "heif");
    // A video's file is an ISO base media file too.
    EXPECT_FALSE(HeifHeader::imageInfo(box("ftyp", "isom" + be32(0) + "isomiso2mp41") + box("moov", "")));
    EXPECT_FALSE(HeifHeader::imageInfo("\x89PNG\r\n\x1a\n"));
    EXPECT_FALSE(HeifHeader::imageInfo(""));
    // Cut short before its extents, or with none at all.
    const std::string whole = file({kCodec, ispe(4032, 3024)}, {{1, {1, 2}}}, 1);
    EXPECT_FALSE(HeifHeader::imageInfo(whole.substr(0, whole.find("ispe"))));
    EXPECT_FALSE(HeifHeader::imageInfo(file({kCodec}, {{1, {1}}}, 1)));
    // A box claiming to be longer than the file, or an index past the container.
    EXPECT_FALSE(HeifHeader::imageInfo(box("ftyp", "heic" + be32(0)) + be32(0x7fffffff) + "meta"));
    EXPECT_FALSE(HeifHeader::imageInfo(file({ispe(640, 480)}, {{1, {9}}}, 1)));
}

TEST(HeifHeaderTest, AHeicFileIsReadFromDisk) {
    const auto path = std::filesystem::temp_directory_path() / ("dravel-" + std::to_string(::getpid()) + ".heic");
    std::ofstream(path, std::ios::binary) << testing::heicImage(1200, 900);
    const auto info = ImageInfo::readFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pixelWidth, 1200);
    EXPECT_EQ(info->pixelHeight, 900);
}

}  // namespace
}  // namespace dravel::platform
