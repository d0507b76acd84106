// What reaches the model besides the field's own text, on a real desktop:
// the clipboard another X client owns and the text read from the real
// window around the field. The program runs in debug mode, whose log holds
// every prompt it builds; the debug engine answers with a fixed text.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/Platform/x11/ClipboardPeer.h"
#include "tests/support/images/TestImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dravel {
namespace {

using testing::kForcedSuggestion;
namespace fs = std::filesystem;
using testing::ClipboardPeer;

class DravelContextEndToEndTest : public testing::DravelDesktopTest {
protected:
    void writeSettingsWith(nlohmann::json extra) {
        extra["dravelDebugForcedSuggestion"] = kForcedSuggestion;
        extra["dravelOnboardingCompletedVersion"] = 2;
        writeSettings(extra);
    }

    // The prompts the program logged, oldest first.
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        std::istringstream lines(eventLog());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("BEGIN RAW PROMPT INPUT") == std::string::npos) continue;
            const auto record = nlohmann::json::parse(line, nullptr, false);
            if (!record.is_discarded()) out.push_back(record.value("message", ""));
        }
        return out;
    }

    // Waits for a prompt, logged after the first `after`, that holds `words`.
    std::optional<std::string> promptHolding(const std::string& words, std::size_t after) {
        std::optional<std::string> found;
        waitUntil(
            [&] {
                const auto all = prompts();
                for (std::size_t i = after; i < all.size(); ++i)
                    if (all[i].find(words) != std::string::npos) found = all[i];
                return found.has_value();
            },
            std::chrono::seconds(20));
        return found;
    }

    // Every file the program wrote in its home folder, as one text.
    std::string everythingWritten() const {
        std::string text;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            text += content.str();
        }
        return text;
    }

    bool viewReads(const std::string& expected) {
        return waitUntil([&] { return app->text("view") == expected; }, std::chrono::seconds(10));
    }
};

TEST_F(DravelContextEndToEndTest, ClipboardTextReachesThePromptWithItsSecretsRedacted) {
    writeSettingsWith({{"dravelClipboardContextEnabled", true}});
    auto dravel = startDravel();
    focus("view");
    // The program first looks at the clipboard with the first request: only
    // what is copied after that may enter a prompt.
    probe->type("Dear team, ");
    ASSERT_TRUE(viewReads("Dear team, "));
    ASSERT_TRUE(waitUntil([&] { return !prompts().empty(); }, std::chrono::seconds(20))) << eventLog();

    // Another application copies a note that holds an access key id and a
    // card number, written as people write them: the card with bullets
    // (which cleaning for the prompt turns into blanks), the key in groups.
    constexpr const char* kKeyId = "AKIAIOSFODNN7EXAMPLE";
    constexpr const char* kCard = "4111 1111 1111 1111";
    const std::string copied =
        "Harbour invoice paid with card 4111\u20221111\u20221111\u20221111, access key AKIA IOSF ODNN 7EXA MPLE";
    ClipboardPeer other;
    ASSERT_TRUE(other.connected());
    other.own({{"UTF8_STRING", copied}});

    // Typing that shares a word with the copy brings it into the prompt.
    const std::size_t before = prompts().size();
    probe->type("the Harbour invoice ");
    ASSERT_TRUE(viewReads("Dear team, the Harbour invoice "));
    const auto prompt = promptHolding("Harbour invoice paid with card", before);
    ASSERT_TRUE(prompt) << eventLog();
    // The redactor's mark, its brackets cleaned away like every other
    // bracket of outside text, stands where each secret stood.
    EXPECT_NE(prompt->find("card redacted"), std::string::npos) << *prompt;
    EXPECT_NE(prompt->find("key redacted"), std::string::npos) << *prompt;

    quit(*dravel);
    // Neither secret is in any file the program wrote: its log, its debug
    // log or anything else.
    const std::string written = everythingWritten();
    for (const char* secret : {kKeyId, kCard, "4111111111111111", "1111\u20221111", "IOSF ODNN", "7EXA"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;
}

// A photo and a copied file on the CLIPBOARD, as an image viewer and a file
// manager put them there: described in the prompt as the clipboard context
// describes them ("Image (JPEG, 640x480 px)"), with the brackets and commas
// cleaned away like those of all outside text.
TEST_F(DravelContextEndToEndTest, ACopiedJpegAndACopiedFileReachThePromptDescribed) {
    writeSettingsWith({{"dravelClipboardContextEnabled", true}});
    auto dravel = startDravel();
    focus("view");
    probe->type("Hello, ");
    ASSERT_TRUE(viewReads("Hello, "));
    ASSERT_TRUE(waitUntil([&] { return !prompts().empty(); }, std::chrono::seconds(20))) << eventLog();

    ClipboardPeer viewer;
    ASSERT_TRUE(viewer.connected());
    viewer.own({{"image/jpeg", testing::encodedImage("jpeg", 640, 480)}});
    std::size_t before = prompts().size();
    probe->type("the jpeg image ");
    ASSERT_TRUE(viewReads("Hello, the jpeg image "));
    ASSERT_TRUE(promptHolding("On the clipboard: Image JPEG 640x480 px\n", before)) << eventLog();

    const fs::path photo = home / "Pictures" / "beach photo.jpg";
    fs::create_directories(photo.parent_path());
    std::ofstream(photo, std::ios::binary) << testing::encodedImage("jpeg", 32, 24);
    ClipboardPeer fileManager;
    ASSERT_TRUE(fileManager.connected());
    fileManager.own({{"x-special/gnome-copied-files", "copy\nfile://" + (home / "Pictures").string() + "/beach%20photo.jpg"},
                     {"text/uri-list", "file://" + (home / "Pictures").string() + "/beach%20photo.jpg\r\n"}});
    before = prompts().size();
    probe->type("and the beach photo ");
    ASSERT_TRUE(viewReads("Hello, the jpeg image and the beach photo "));
    const auto prompt = promptHolding("On the clipboard: Image JPG 32x24 px", before);
    ASSERT_TRUE(prompt) << eventLog();
    EXPECT_NE(prompt->find("beach photo.jpg"), std::string::npos) << *prompt;
    quit(*dravel);
}

// An image that declares 20000 x 20000 pixels and a copied file of 8 GiB are
// described from their headers (the file by its name alone: it is larger
// than any image), and typing goes on meanwhile.
TEST_F(DravelContextEndToEndTest, AnImageDeclaringAHugeSizeAndAHugeCopiedFileAreDescribedFromTheirHeaders) {
    writeSettingsWith({{"dravelClipboardContextEnabled", true}});
    auto dravel = startDravel();
    focus("view");
    probe->type("Hello, ");
    ASSERT_TRUE(viewReads("Hello, "));
    ASSERT_TRUE(waitUntil([&] { return !prompts().empty(); }, std::chrono::seconds(20))) << eventLog();

    ClipboardPeer viewer;
    ASSERT_TRUE(viewer.connected());
    viewer.own({{"image/png", testing::declaredPNG(20000, 20000, 2000)}});
    std::size_t before = prompts().size();
    probe->type("the png image ");
    ASSERT_TRUE(viewReads("Hello, the png image "));
    ASSERT_TRUE(promptHolding("On the clipboard: Image PNG 20000x20000 px\n", before)) << eventLog();

    const fs::path scan = home / "Pictures" / "scan.tiff";
    fs::create_directories(scan.parent_path());
    std::ofstream(scan, std::ios::binary) << testing::encodedImage("tiff", 7, 5);
    fs::resize_file(scan, std::uint64_t{8} << 30);
    ClipboardPeer fileManager;
    ASSERT_TRUE(fileManager.connected());
    fileManager.own({{"x-special/gnome-copied-files", "copy\nfile://" + scan.string()},
                     {"text/uri-list", "file://" + scan.string() + "\r\n"}});
    before = prompts().size();
    probe->type("and the scan ");
    ASSERT_TRUE(viewReads("Hello, the png image and the scan "));
    const auto prompt = promptHolding("scan.tiff", before);
    ASSERT_TRUE(prompt) << eventLog();
    EXPECT_NE(prompt->find("Image file"), std::string::npos) << *prompt;
    quit(*dravel);
}

TEST_F(DravelContextEndToEndTest, TextReadFromTheRealWindowAroundTheFieldReachesThePrompt) {
    writeSettingsWith({{"dravelSurfaceContextEnabled", true}});
    // Large print above the text view, read by recognition from the window.
    ASSERT_TRUE(app->showNote("Lighthouse maintenance"));
    auto dravel = startDravel();
    focus("view");
    ASSERT_TRUE(waitUntil(
        [&] { return eventLog().find("Visual context ready") != std::string::npos; }, std::chrono::seconds(30)))
        << eventLog();

    probe->type("The weather is ");
    ASSERT_TRUE(viewReads("The weather is "));
    const auto prompt = promptHolding("Lighthouse maintenance", 0);
    ASSERT_TRUE(prompt) << eventLog();
    // It is there as what the screen shows near the field.
    const auto nearby = prompt->find("Nearby on screen:");
    ASSERT_NE(nearby, std::string::npos) << *prompt;
    EXPECT_NE(prompt->find("Lighthouse maintenance", nearby), std::string::npos) << *prompt;

    quit(*dravel);
}

}  // namespace
}  // namespace dravel
