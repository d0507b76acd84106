#include "Dravel/context/ClipboardContextProvider.h"
#include "Dravel/context/ClipboardRelevanceFilter.h"
#include "Platform/imageio/ImageInfo.h"
#include "Platform/sim/SimPasteboard.h"
#include "tests/support/images/TestImages.h"

#include <gtest/gtest.h>

#include "Platform/runloop/RunLoop.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::encodedImage;
using testing::gifImage;

std::string svgImage(const char* width, const char* height) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + width + "\" height=\"" + height +
           "\"><rect width=\"10\" height=\"10\"/></svg>";
}

platform::PasteboardItem item(std::vector<std::pair<std::string, std::string>> entries) {
    platform::PasteboardItem result;
    for (auto& [type, data] : entries) result.setData(type, data);
    return result;
}

// Keeps background work until the test runs it.
class HeldExecutor final : public platform::Executor {
public:
    void execute(std::function<void()> work) override { held.push_back(std::move(work)); }
    void runAll() {
        auto work = std::move(held);
        held.clear();
        for (auto& w : work) w();
    }
    std::vector<std::function<void()>> held;
};

// A provider on a run loop of a manual clock, its copied files read when
// the test says.
struct ProviderFixture {
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 0};
    HeldExecutor background;
    sim::SimPasteboard pasteboard;
    ClipboardContextProvider provider{pasteboard, loop, background};

    // The answer once every file read meanwhile has been described.
    std::optional<std::string> settledText() {
        provider.currentClipboardText();
        background.runAll();
        loop.drain();
        return provider.currentClipboardText();
    }
};

TEST(ClipboardContextProviderTest, PlainTextTrimmedAndConcealedContentRefused) {
    ProviderFixture f;
    auto& pasteboard = f.pasteboard;
    auto& provider = f.provider;
    EXPECT_EQ(provider.currentClipboardText(), std::nullopt);
    pasteboard.copy("  invoice 42 \n");
    EXPECT_EQ(provider.currentClipboardText(), "invoice 42");
    EXPECT_EQ(provider.changeCount(), pasteboard.changeCount());
    for (auto skipped : ClipboardContextProvider::skippedPasteboardTypes()) {
        pasteboard.clearContents();
        pasteboard.writeObjects({item({{"public.utf8-plain-text", "hunter2"}, {std::string(skipped), ""}})});
        EXPECT_EQ(provider.currentClipboardText(), std::nullopt) << skipped;
    }
    pasteboard.clearContents();
    pasteboard.writeObjects({item({{"public.utf8-plain-text", "  \n "}})});
    EXPECT_EQ(provider.currentClipboardText(), std::nullopt);
}

TEST(ClipboardContextProviderTest, ImagesAreDescribed) {
    ProviderFixture f;
    auto& pasteboard = f.pasteboard;
    auto& provider = f.provider;
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {{{"public.png", encodedImage("png", 1280, 720)}}, "Image (PNG, 1280x720 px)"},
        // Labelled by the first kind of the table, sized by the first entry
        // that reads.
        {{{"public.tiff", "not really"}, {"public.png", encodedImage("png", 64, 48)}}, "Image (PNG, 64x48 px)"},
        {{{"public.jpeg", encodedImage("jpeg", 800, 600)}}, "Image (JPEG, 800x600 px)"},
        {{{"public.tiff", encodedImage("tiff", 7, 5)}}, "Image (TIFF, 7x5 px)"},
        {{{"com.compuserve.gif", gifImage(320, 240)}}, "Image (GIF, 320x240 px)"},
        // Formats outside the labelled kinds are images too, without a kind.
        {{{"com.microsoft.bmp", encodedImage("bmp", 4, 3)}}, "Image (4x3 px)"},
        {{{"com.microsoft.ico", encodedImage("ico", 16, 16)}}, "Image (16x16 px)"},
        // A drawing has no pixels: its size in points, rounded.
        {{{"public.svg-image", svgImage("100.4", "50.5")}}, "Image (100x51 pt)"},
        // An image the decoders here cannot read keeps its kind.
        {{{"public.heic", "opaque"}}, "Image (HEIC)"},
        // No decoder of HEIC here: its header tells the size.
        {{{"public.heic", testing::heicImage(4032, 3024)}}, "Image (HEIC, 4032x3024 px)"},
        {{{"com.microsoft.bmp", "opaque"}}, "Image"},
        // Sizes come from the header: an image that declares 20000 x 20000
        // pixels is described without a pixel decoded.
        {{{"public.png", testing::declaredPNG(20000, 20000)}}, "Image (PNG, 20000x20000 px)"},
        {{{"public.data", encodedImage("png", 4, 3)}}, std::nullopt},
    };
    for (const auto& c : cases) {
        pasteboard.clearContents();
        pasteboard.writeObjects({item(c.entries)});
        EXPECT_EQ(provider.currentClipboardText(), c.expected) << c.entries.front().first;
    }
    EXPECT_EQ(ClipboardContextProvider::imageDescription(std::nullopt, std::nullopt), "Image");
    EXPECT_EQ(ClipboardContextProvider::sizeDescription(platform::ImageInfo{"svg", 0, 0, platform::Size{0.4, 20}}),
              std::nullopt);
}

TEST(ClipboardContextProviderTest, ImageFiles) {
    auto folder = std::filesystem::temp_directory_path() / ("clipboard-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& data) {
        std::ofstream(folder / name, std::ios::binary) << data;
    };
    write("IMG 0001.png", encodedImage("png", 4032, 3024));
    write("scan.bmp", encodedImage("bmp", 4, 3));
    write("photo.JPG", encodedImage("jpeg", 32, 24));
    write("icon.ico", encodedImage("ico", 32, 32));
    write("logo.svg", svgImage("100.4", "50.5"));
    write("anim.gif", gifImage(5, 4));
    write("broken.heic", "nope");
    write("IMG_0002.HEIC", testing::heicImage(3024, 4032));
    write("doc.pdf", "%PDF");
    ProviderFixture f;
    auto& pasteboard = f.pasteboard;
    auto url = [&](const std::string& name) {
        std::string path = (folder / name).string();
        std::string encoded;
        for (char c : path) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        return "file://" + encoded;
    };
    auto copyURLs = [&](std::vector<std::string> urls) {
        pasteboard.clearContents();
        std::vector<platform::PasteboardItem> items;
        for (auto& u : urls) items.push_back(item({{"public.file-url", u}}));
        pasteboard.writeObjects(items);
    };
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {{"doc.pdf", "IMG 0001.png"}, "Image (PNG, 4032x3024 px): IMG 0001.png"},
        {{"scan.bmp"}, "Image (BMP, 4x3 px): scan.bmp"},
        {{"photo.JPG"}, "Image (JPG, 32x24 px): photo.JPG"},
        {{"icon.ico"}, "Image (ICO, 32x32 px): icon.ico"},
        {{"logo.svg"}, "Image (SVG, 100x51 pt): logo.svg"},
        {{"anim.gif"}, "Image (GIF, 5x4 px): anim.gif"},
        {{"broken.heic"}, "Image file: broken.heic"},
        {{"IMG_0002.HEIC"}, "Image (HEIC, 3024x4032 px): IMG_0002.HEIC"},
        {{"doc.pdf"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::string> urls;
        for (const auto& name : c.names) urls.push_back(url(name));
        copyURLs(urls);
        EXPECT_EQ(f.settledText(), c.expected) << c.names.back();
    }
    // A pipe named like an image is not opened (reading it would block).
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    copyURLs({url("pipe.png")});
    EXPECT_EQ(f.settledText(), "Image file: pipe.png");
    copyURLs({url("IMG 0001.png"), "https://example.com/a.png"});
    EXPECT_EQ(f.settledText(), std::nullopt);
    // A file larger than any image is not opened at all; its header is
    // that of an image, the rest a hole.
    {
        std::ofstream(folder / "huge.tiff", std::ios::binary) << encodedImage("tiff", 7, 5);
        std::filesystem::resize_file(folder / "huge.tiff", std::uint64_t{8} << 30);
    }
    copyURLs({url("huge.tiff")});
    EXPECT_EQ(f.settledText(), "Image file: huge.tiff");
    std::filesystem::remove_all(folder);
}

TEST(ClipboardContextProviderTest, CopiedFilesAreReadOffTheMainThreadOncePerCopy) {
    auto folder = std::filesystem::temp_directory_path() / ("clipboard-later-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "photo.png", std::ios::binary) << encodedImage("png", 64, 48);
    ProviderFixture f;
    f.pasteboard.writeObjects({item({{"public.file-url", "file://" + (folder / "photo.png").string()}})});
    // Until the background has read it, the clipboard gives nothing; asking
    // again starts no second reading.
    EXPECT_EQ(f.provider.currentClipboardText(), std::nullopt);
    EXPECT_EQ(f.provider.currentClipboardText(), std::nullopt);
    ASSERT_EQ(f.background.held.size(), 1u);
    f.background.runAll();
    EXPECT_EQ(f.provider.currentClipboardText(), std::nullopt);
    f.loop.drain();
    EXPECT_EQ(f.provider.currentClipboardText(), "Image (PNG, 64x48 px): photo.png");
    // The same copy is not read again; a new copy of the same file is.
    EXPECT_EQ(f.provider.currentClipboardText(), "Image (PNG, 64x48 px): photo.png");
    EXPECT_TRUE(f.background.held.empty());
    f.pasteboard.clearContents();
    f.pasteboard.writeObjects({item({{"public.file-url", "file://" + (folder / "photo.png").string()}})});
    f.provider.currentClipboardText();
    EXPECT_EQ(f.background.held.size(), 1u);
    // A reading that ends after the provider has gone reaches nothing.
    f.background.held.clear();
    {
        ClipboardContextProvider gone(f.pasteboard, f.loop, f.background);
        gone.currentClipboardText();
        EXPECT_EQ(f.background.held.size(), 1u);
    }
    f.background.runAll();
    f.loop.drain();
    std::filesystem::remove_all(folder);
}

TEST(ClipboardContextProviderTest, Excerpt) {
    EXPECT_EQ(ClipboardContextProvider::excerpt("one\ntwo\nthree", "anything here"), "one\ntwo\nthree");
    std::string tenLines;
    for (int i = 1; i <= 10; ++i) tenLines += (i == 7 ? "pay the invoice now" : "line number " + std::to_string(i)) +
                                              (i < 10 ? "\n" : "");
    EXPECT_EQ(ClipboardContextProvider::excerpt(tenLines, "About the Invoice"), "pay the invoice now");
    EXPECT_EQ(ClipboardContextProvider::excerpt(tenLines, "is it ok"), tenLines);
    std::string longLines;
    for (int i = 0; i < 10; ++i) longLines += std::string(50, 'x') + "\n";
    EXPECT_EQ(ClipboardContextProvider::excerpt(longLines, "unrelated words"), longLines.substr(0, 300));
}

TEST(ClipboardRelevanceFilterTest, OnlyARecentRelatedCopyAfterTheBaseline) {
    platform::ManualClock clock;
    ClipboardRelevanceFilter filter(clock);
    std::optional<std::string> text = "Invoice 2231 for March";
    EXPECT_EQ(filter.relevantText(std::nullopt, 1, "the invoice"), std::nullopt);  // baseline, empty
    EXPECT_EQ(filter.relevantText(text, 1, "the invoice"), std::nullopt);          // the same content
    EXPECT_EQ(filter.relevantText(text, 1, "the invoice"), std::nullopt);
    EXPECT_EQ(filter.relevantText(text, 2, "about the invoice"), text);
    EXPECT_EQ(filter.relevantText(text, 2, "is it ok?"), std::nullopt);
    EXPECT_EQ(filter.relevantText(text, 2, "in ... ,"), std::nullopt);
    clock.advance(299s);
    EXPECT_EQ(filter.relevantText(text, 2, "invoice"), text);
    clock.advance(1s);
    EXPECT_EQ(filter.relevantText(text, 2, "invoice"), std::nullopt);
    // A newer copy starts its own window.
    EXPECT_EQ(filter.relevantText(text, 3, "march"), text);
    clock.advance(200s);
    EXPECT_EQ(filter.relevantText(text, 3, "march"), text);
    clock.advance(100s);
    EXPECT_EQ(filter.relevantText(text, 3, "march"), std::nullopt);
}

TEST(ClipboardRelevanceFilterTest, TheFirstCopyAfterAnEmptyClipboardIsNew) {
    platform::ManualClock clock;
    ClipboardRelevanceFilter filter(clock);
    const std::optional<std::string> text = "Invoice 2231 for March";
    EXPECT_EQ(filter.relevantText(std::nullopt, 0, "the invoice"), std::nullopt);  // nothing copied yet
    EXPECT_EQ(filter.relevantText(std::nullopt, 0, "the invoice"), std::nullopt);
    EXPECT_EQ(filter.relevantText(text, 1, "about the invoice"), text);  // copied since the first look
}

}  // namespace
}  // namespace dravel
