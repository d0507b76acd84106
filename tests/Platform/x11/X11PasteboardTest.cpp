#include "Platform/x11/X11Pasteboard.h"

#include "tests/Platform/x11/ClipboardPeer.h"
#include "tests/Platform/x11/X11DesktopFixture.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/images/TestImages.h"

namespace dravel::testing {
namespace {

using platform::PasteboardItem;
using Received = ClipboardPeer::Received;

// A PNG large enough to travel by INCR.
std::string noisePNG() {
    auto bitmap = platform::Bitmap::make(160, 120, 1, platform::Color::white());
    std::mt19937 random(7);
    for (auto& byte : bitmap.bytes) byte = static_cast<std::uint8_t>(random());
    for (std::size_t i = 3; i < bitmap.bytes.size(); i += 4) bitmap.bytes[i] = 0xff;
    return *bitmap.encodedPNG();
}

class X11PasteboardTest : public X11DesktopFixture {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (HasFatalFailure()) return;
        auto opened = platform::x11::X11Pasteboard::open(
            world->runLoop(),
            {.answerLimit = std::chrono::milliseconds(300),
             .readingLimit = std::chrono::milliseconds(300),
             .silenceBackOff = std::chrono::milliseconds(200),
             .maximumSilenceBackOff = std::chrono::milliseconds(1000)});
        ASSERT_TRUE(opened) << opened.error();
        pasteboard = std::move(*opened);
        peer = std::make_unique<ClipboardPeer>();
        ASSERT_TRUE(peer->connected());
    }
    void TearDown() override {
        peer.reset();
        pasteboard.reset();
        X11DesktopFixture::TearDown();
    }

    // The other application's answer, with the program serving meanwhile.
    template <typename T>
    T answer(std::future<T> future) {
        EXPECT_TRUE(pump([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return future.get();
    }

    std::unique_ptr<platform::x11::X11Pasteboard> pasteboard;
    std::unique_ptr<ClipboardPeer> peer;
};

TEST_F(X11PasteboardTest, TextAndAnImageCopiedByAnotherApplicationAreRead) {
    const std::string png = noisePNG();
    ASSERT_GT(png.size(), ClipboardPeer::kChunkBytes);
    const std::int64_t before = pasteboard->changeCount();
    peer->own({{"TIMESTAMP", ""}, {"UTF8_STRING", "Grüße, world"}, {"image/png", png}, {"text/html", "<b>x</b>"}});

    EXPECT_EQ(pasteboard->changeCount(), before + 1);
    PasteboardItem expected;
    expected.setData(platform::kPasteboardTypeString, "Grüße, world");
    expected.setData(platform::kPasteboardTypePNG, png);
    EXPECT_EQ(pasteboard->items(), std::vector<PasteboardItem>{expected});
    EXPECT_EQ(pasteboard->string(), "Grüße, world");
    EXPECT_FALSE(pasteboard->ownsClipboard());
}

TEST_F(X11PasteboardTest, AnotherApplicationsPasswordHintReadsAsConcealed) {
    peer->own({{"text/plain;charset=utf-8", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}});
    ASSERT_EQ(pasteboard->items().size(), 1u);
    const PasteboardItem item = pasteboard->items().front();
    EXPECT_EQ(item.data(platform::kPasteboardTypeString), "hunter2");
    EXPECT_EQ(item.data(platform::kPasteboardTypeConcealed), "");
}

TEST_F(X11PasteboardTest, OurWriteIsReadByAnotherApplicationWithOurTypes) {
    // Larger than one request: it goes by INCR.
    const std::string text(200 * 1024, 'a');
    PasteboardItem item;
    item.setData(platform::kPasteboardTypeString, text);
    item.setData(platform::kPasteboardTypeTransient, {});
    item.setData(platform::kPasteboardTypeConcealed, {});
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    EXPECT_TRUE(pasteboard->ownsClipboard());
    EXPECT_EQ(pasteboard->items(), std::vector<PasteboardItem>{item});

    auto listed = answer(peer->request("TARGETS"));
    ASSERT_TRUE(listed);
    const auto targets = peer->targetNames(*listed);
    for (const char* target : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8",
                               "org.nspasteboard.TransientType", "org.nspasteboard.ConcealedType",
                               "x-kde-passwordManagerHint"})
        EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end()) << target;
    EXPECT_EQ(answer(peer->request("UTF8_STRING")), (Received{"UTF8_STRING", text}));
    EXPECT_EQ(answer(peer->request("text/plain;charset=utf-8")), (Received{"text/plain;charset=utf-8", text}));
    EXPECT_EQ(answer(peer->request("x-kde-passwordManagerHint")), (Received{"x-kde-passwordManagerHint", "secret"}));
    EXPECT_EQ(answer(peer->request("image/png")), std::nullopt);
}

TEST_F(X11PasteboardTest, TheChangeCountMovesOnEveryChangeOfOwner) {
    const std::int64_t start = pasteboard->changeCount();
    EXPECT_EQ(pasteboard->clearContents(), start + 1);
    PasteboardItem item;
    item.setData(platform::kPasteboardTypeString, "ours");
    ASSERT_TRUE(pasteboard->writeObjects({item}));
    EXPECT_EQ(pasteboard->changeCount(), start + 2);
    // Our own ownerships' events, arriving later, count no more.
    settleEvents();
    EXPECT_EQ(pasteboard->changeCount(), start + 2);

    peer->own({{"UTF8_STRING", "theirs"}});
    EXPECT_EQ(pasteboard->changeCount(), start + 3);
    EXPECT_FALSE(pasteboard->ownsClipboard());
    peer->own({{"UTF8_STRING", "theirs again"}});
    EXPECT_EQ(pasteboard->changeCount(), start + 4);
    EXPECT_EQ(pasteboard->string(), "theirs again");
    // The owner quits.
    peer.reset();
    EXPECT_TRUE(pump([&] { return pasteboard->changeCount() == start + 5; }));
    EXPECT_TRUE(pasteboard->items().empty());
}

TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersGivesNothingAndTheProgramCarriesOn) {
    peer->own({{"UTF8_STRING", "never sent"}}, false);
    EXPECT_TRUE(pasteboard->items().empty());
    EXPECT_EQ(pasteboard->string(), std::nullopt);

    // Once another application copies, the clipboard reads again.
    ClipboardPeer other;
    other.own({{"UTF8_STRING", "answered"}});
    EXPECT_EQ(pasteboard->string(), "answered");
}

TEST_F(X11PasteboardTest, AnOwnerThatChurnsWithoutAnsweringIsAskedOnceUntilItsSelectionSettles) {
    using std::chrono::milliseconds;
    auto& clock = world->manualClock();
    // It takes the selection again every millisecond and answers nothing.
    peer->churn({{"UTF8_STRING", "never sent"}}, milliseconds(1), false);
    ASSERT_TRUE(pump([&] { return peer->takes() > 10; }));
    EXPECT_TRUE(pasteboard->items().empty());
    EXPECT_EQ(peer->requestsSeen(), 1u);
    // While it churns, every reading gives nothing at once and asks it
    // nothing, however long that goes on (here well past the back-off).
    for (int i = 0; i < 10; ++i) {
        const std::size_t takes = peer->takes();
        ASSERT_TRUE(pump([&] { return peer->takes() > takes + 100; }));
        EXPECT_TRUE(pasteboard->items().empty());
    }
    EXPECT_EQ(peer->requestsSeen(), 1u);

    // Once its selection has settled for the back-off it is asked again,
    // once: no answer again.
    peer->settle();
    EXPECT_TRUE(pasteboard->items().empty());
    clock.advance(milliseconds(250));
    EXPECT_TRUE(pasteboard->items().empty());
    EXPECT_EQ(peer->requestsSeen(), 2u);
    EXPECT_TRUE(pasteboard->items().empty());
    EXPECT_EQ(peer->requestsSeen(), 2u);
    // A second silence is left alone twice as long, even when it copies
    // anew; then its answer is read.
    peer->own({{"UTF8_STRING", "at last"}});
    EXPECT_EQ(pasteboard->string(), std::nullopt);
    clock.advance(milliseconds(300));
    EXPECT_EQ(pasteboard->string(), std::nullopt);
    EXPECT_EQ(peer->requestsSeen(), 2u);
    clock.advance(milliseconds(150));
    EXPECT_EQ(pasteboard->string(), "at last");
    // Another application is asked at once.
    ClipboardPeer other;
    other.own({{"UTF8_STRING", "answered"}});
    EXPECT_EQ(pasteboard->string(), "answered");
}

TEST_F(X11PasteboardTest, EveryImageKindAndCopiedFilesOfAnotherApplicationAreRead) {
    const std::string jpeg = encodedImage("jpeg", 4, 3), tiff = encodedImage("tiff", 4, 3), gif = gifImage(4, 3),
                      heic = heicImage(4032, 3024);
    peer->own({{"image/jpeg", jpeg},
               {"image/tiff", tiff},
               {"image/gif", gif},
               {"image/heic", heic},
               {"text/uri-list", "# copied\r\nfile:///tmp/IMG%200001.jpg\r\nhttps://example.org/\r\nfile:///tmp/b.png\r\n"}});
    const auto items = pasteboard->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].data(platform::kPasteboardTypeJPEG), jpeg);
    EXPECT_EQ(items[0].data(platform::kPasteboardTypeTIFF), tiff);
    EXPECT_EQ(items[0].data(platform::kPasteboardTypeGIF), gif);
    EXPECT_EQ(items[0].data(platform::kPasteboardTypeHEIC), heic);
    EXPECT_EQ(items[0].data(platform::kPasteboardTypeFileURL), "file:///tmp/IMG%200001.jpg");
    EXPECT_EQ(items[1].data(platform::kPasteboardTypeFileURL), "file:///tmp/b.png");

    // A file manager's copy.
    ClipboardPeer fileManager;
    fileManager.own({{"x-special/gnome-copied-files", "copy\nfile:///home/u/scan.tiff"},
                     {"UTF8_STRING", "/home/u/scan.tiff"}});
    PasteboardItem copied;
    copied.setData(platform::kPasteboardTypeString, "/home/u/scan.tiff");
    copied.setData(platform::kPasteboardTypeFileURL, "file:///home/u/scan.tiff");
    EXPECT_EQ(pasteboard->items(), std::vector<PasteboardItem>{copied});
}

TEST_F(X11PasteboardTest, OurCopiedFilesAreOfferedAsAFileManagerOffersThem) {
    PasteboardItem first, second;
    first.setData(platform::kPasteboardTypeFileURL, "file:///tmp/a.png");
    second.setData(platform::kPasteboardTypeFileURL, "file:///tmp/b%20c.png");
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeObjects({first, second}));
    EXPECT_EQ(answer(peer->request("text/uri-list")),
              (Received{"text/uri-list", "file:///tmp/a.png\r\nfile:///tmp/b%20c.png\r\n"}));
    EXPECT_EQ(answer(peer->request("x-special/gnome-copied-files")),
              (Received{"x-special/gnome-copied-files", "copy\nfile:///tmp/a.png\nfile:///tmp/b%20c.png"}));
}

// An owner that answers every step in time but sends its data a byte at a
// time: the reading as a whole ends at its deadline, with nothing of the
// unfinished data, and the next reader does not wait again.
TEST_F(X11PasteboardTest, AnOwnerThatTricklesItsDataHoldsAReadingOnlyUntilItsDeadline) {
    // 2,000 chunks 20 ms apart: forty seconds for the whole, each step well
    // within the step's limit.
    peer->trickle({{"UTF8_STRING", std::string(2000, 'x')}}, std::chrono::milliseconds(20));
    EXPECT_EQ(pasteboard->string(), std::nullopt);
    const std::size_t sent = peer->chunksSent();
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, 2000u);
    // Unchanged clipboard, the same answer without asking again (a chunk
    // already on its way may still come).
    EXPECT_TRUE(pasteboard->items().empty());
    settleEvents();
    EXPECT_LE(peer->chunksSent(), sent + 1);

    // What an owner sends whole is read whole.
    ClipboardPeer other;
    other.own({{"UTF8_STRING", "whole"}});
    EXPECT_EQ(pasteboard->string(), "whole");
}

TEST_F(X11PasteboardTest, RestoringPutsBackWhatWasThere) {
    const std::string png = noisePNG();
    peer->own({{"UTF8_STRING", "the user's copy"}, {"image/png", png}});
    // What the inserter does: keep what is there, paste through the
    // clipboard, put it back.
    const auto saved = pasteboard->items();
    ASSERT_EQ(saved.size(), 1u);
    PasteboardItem paste;
    paste.setData(platform::kPasteboardTypeString, "inserted");
    paste.setData(platform::kPasteboardTypeTransient, {});
    paste.setData(platform::kPasteboardTypeConcealed, {});
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeObjects({paste}));
    EXPECT_EQ(answer(peer->request("UTF8_STRING")), (Received{"UTF8_STRING", "inserted"}));
    pasteboard->clearContents();
    ASSERT_TRUE(pasteboard->writeObjects(saved));

    EXPECT_EQ(answer(peer->request("UTF8_STRING")), (Received{"UTF8_STRING", "the user's copy"}));
    EXPECT_EQ(answer(peer->request("image/png")), (Received{"image/png", png}));
    auto listed = answer(peer->request("TARGETS"));
    ASSERT_TRUE(listed);
    const auto targets = peer->targetNames(*listed);
    EXPECT_EQ(std::find(targets.begin(), targets.end(), "org.nspasteboard.TransientType"), targets.end());
}

}  // namespace
}  // namespace dravel::testing
