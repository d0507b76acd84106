#include "Dravel/context/ClipboardContextProvider.h"
#include "Dravel/context/ClipboardRelevanceFilter.h"
#include "Platform/sim/SimPasteboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string d("\x89PNG\r\n\x1a\n", 8);
    d += std::string("\0\0\0\x0dIHDR", 8);
    for (auto v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<char>((v >> shift) & 0xFF));
    d += std::string(5, '\0');
    return d;
}

platform::PasteboardItem item(std::vector<std::pair<std::string, std::string>> entries) {
    platform::PasteboardItem result;
    for (auto& [type, data] : entries) result.setData(type, data);
    return result;
}

TEST(ClipboardContextProviderTest, PlainTextTrimmedAndConcealedContentRefused) {
    sim::SimPasteboard pasteboard;
    ClipboardContextProvider provider(pasteboard);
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
    sim::SimPasteboard pasteboard;
    ClipboardContextProvider provider(pasteboard);
    pasteboard.clearContents();
    pasteboard.writeObjects({item({{"public.tiff", "not really"}, {"public.png", pngHeader(1280, 720)}})});
    EXPECT_EQ(provider.currentClipboardText(), "Image (PNG, 1280x720 px)");
    pasteboard.clearContents();
    pasteboard.writeObjects({item({{"public.heic", "opaque"}})});
    EXPECT_EQ(provider.currentClipboardText(), "Image (HEIC)");
    EXPECT_EQ(ClipboardContextProvider::imageDescription(std::nullopt, std::nullopt), "Image");
    EXPECT_EQ(ClipboardContextProvider::imageDescription(std::nullopt, std::string("640x480 px")),
              "Image (640x480 px)");
    std::string gif = "GIF89a";
    gif += std::string("\x40\x01\xf0\x00", 4);
    EXPECT_EQ(ClipboardContextProvider::pixelSizeDescription(gif), "320x240 px");
    std::string jpeg("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\x02\x58\x03\x20", 17);
    EXPECT_EQ(ClipboardContextProvider::pixelSizeDescription(jpeg), "800x600 px");
    EXPECT_EQ(ClipboardContextProvider::pixelSizeDescription(pngHeader(0, 10)), std::nullopt);
}

TEST(ClipboardContextProviderTest, ImageFiles) {
    auto folder = std::filesystem::temp_directory_path() / ("clipboard-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder / "IMG 0001.png", std::ios::binary) << pngHeader(4032, 3024);
        std::ofstream(folder / "broken.heic", std::ios::binary) << "nope";
        std::ofstream(folder / "doc.pdf", std::ios::binary) << "%PDF";
    }
    sim::SimPasteboard pasteboard;
    ClipboardContextProvider provider(pasteboard);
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
    copyURLs({url("doc.pdf"), url("IMG 0001.png")});
    EXPECT_EQ(provider.currentClipboardText(), "Image (PNG, 4032x3024 px): IMG 0001.png");
    copyURLs({url("broken.heic")});
    EXPECT_EQ(provider.currentClipboardText(), "Image file: broken.heic");
    copyURLs({url("doc.pdf")});
    EXPECT_EQ(provider.currentClipboardText(), std::nullopt);
    // A pipe named like an image is not opened (reading it would block).
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    copyURLs({url("pipe.png")});
    EXPECT_EQ(provider.currentClipboardText(), "Image file: pipe.png");
    copyURLs({url("IMG 0001.png"), "https://example.com/a.png"});
    EXPECT_EQ(provider.currentClipboardText(), std::nullopt);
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
    EXPECT_EQ(filter.relevantText(std::nullopt, 1, "the invoice"), std::nullopt);  // stays unobserved
    EXPECT_EQ(filter.relevantText(text, 1, "the invoice"), std::nullopt);          // baseline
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

}  // namespace
}  // namespace dravel
