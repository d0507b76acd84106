#include "Platform/x11/X11ClipboardFormats.h"

#include <gtest/gtest.h>

namespace dravel::platform::x11 {
namespace {

using Reading = X11ClipboardFormats::Reading;

std::vector<PasteboardItem> itemsFrom(const std::vector<std::pair<std::string, std::string>>& offered) {
    std::vector<std::string> targets;
    for (const auto& [target, data] : offered) targets.push_back(target);
    std::vector<std::pair<Reading, std::string>> answers;
    for (const auto& reading : X11ClipboardFormats::readings(targets))
        for (const auto& [target, data] : offered)
            if (target == reading.target) answers.emplace_back(reading, data);
    return X11ClipboardFormats::items(answers);
}

TEST(X11ClipboardFormatsTest, EveryImageKindIsReadUnderItsTypeThePreferredTargetFirst) {
    const auto items = itemsFrom({{"image/heif", "H"}, {"image/heic", "C"}, {"image/gif", "G"}, {"image/tiff", "T"},
                                  {"image/jpeg", "J"}, {"image/bmp", "B"}, {"image/webp", "W"}, {"image/png", "P"}});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].data(kPasteboardTypePNG), "P");
    EXPECT_EQ(items[0].data(kPasteboardTypeJPEG), "J");
    EXPECT_EQ(items[0].data(kPasteboardTypeTIFF), "T");
    EXPECT_EQ(items[0].data(kPasteboardTypeGIF), "G");
    EXPECT_EQ(items[0].data(kPasteboardTypeHEIC), "C");
    EXPECT_EQ(items[0].data(kPasteboardTypeBMP), "B");
    // Kinds without a type here are not carried.
    EXPECT_EQ(items[0].entries.size(), 6u);
}

TEST(X11ClipboardFormatsTest, CopiedFilesAreOneItemEachWithTheirFileURL) {
    // A file manager's copy: its list of files and their paths as text.
    const auto items = itemsFrom({{"x-special/gnome-copied-files", "copy\nfile:///home/u/IMG_0001.heic\nfile:///home/u/a%20b.jpg"},
                                  {"text/uri-list", "file:///home/u/IMG_0001.heic\r\nfile:///home/u/a%20b.jpg\r\n"},
                                  {"UTF8_STRING", "/home/u/IMG_0001.heic\n/home/u/a b.jpg"}});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].data(kPasteboardTypeFileURL), "file:///home/u/IMG_0001.heic");
    EXPECT_EQ(items[0].data(kPasteboardTypeString), "/home/u/IMG_0001.heic\n/home/u/a b.jpg");
    EXPECT_EQ(items[1].entries, (std::vector<std::pair<std::string, std::string>>{
                                    {std::string(kPasteboardTypeFileURL), "file:///home/u/a%20b.jpg"}}));
}

TEST(X11ClipboardFormatsTest, OnlyFileURLsAreTakenFromAList) {
    EXPECT_EQ(X11ClipboardFormats::fileURLs("# from the browser\r\nhttps://example.org/x.png\r\n\r\n"
                                            "file:///tmp/x.png\r\n  file:///tmp/y.png  \r\n",
                                            X11ClipboardFormats::kURIList),
              (std::vector<std::string>{"file:///tmp/x.png", "file:///tmp/y.png"}));
    // A file manager's list opens with what was done to the files, never a file.
    EXPECT_EQ(X11ClipboardFormats::fileURLs("cut\nfile:///tmp/moved.gif", X11ClipboardFormats::kGnomeCopiedFiles),
              std::vector<std::string>{"file:///tmp/moved.gif"});
    EXPECT_EQ(X11ClipboardFormats::fileURLs("file:///tmp/first.gif", X11ClipboardFormats::kGnomeCopiedFiles),
              std::vector<std::string>{});
    // A list without a file makes no item.
    EXPECT_TRUE(itemsFrom({{"text/uri-list", "https://example.org/\r\n"}}).empty());
}

TEST(X11ClipboardFormatsTest, OurFilesAreOfferedAsFileManagersOfferThem) {
    PasteboardItem first, second;
    first.setData(kPasteboardTypeString, "two files");
    first.setData(kPasteboardTypeFileURL, "file:///tmp/a.png");
    second.setData(kPasteboardTypeFileURL, "file:///tmp/b%20c.png");
    std::map<std::string, std::string> offered;
    for (const auto& offer : X11ClipboardFormats::offers({first, second})) offered[offer.target] = offer.data;
    EXPECT_EQ(offered["text/uri-list"], "file:///tmp/a.png\r\nfile:///tmp/b%20c.png\r\n");
    EXPECT_EQ(offered["x-special/gnome-copied-files"], "copy\nfile:///tmp/a.png\nfile:///tmp/b%20c.png");
    EXPECT_EQ(offered["UTF8_STRING"], "two files");
    // Read back, they are the same items.
    EXPECT_EQ(itemsFrom({offered.begin(), offered.end()}), (std::vector<PasteboardItem>{first, second}));
}

}  // namespace
}  // namespace dravel::platform::x11
