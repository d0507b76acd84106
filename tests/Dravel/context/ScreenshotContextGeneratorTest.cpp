#include "Dravel/context/ScreenshotContextGenerator.h"
#include "Dravel/context/ScreenshotFingerprint.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/context/VisualContextExcerptStability.h"
#include "Dravel/context/WindowScreenshotService.h"
#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/ScreenCoordinates.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/foundation/Folders.h"
#include "Platform/linux/TesseractTextRecognizer.h"
#include "Platform/ocr/ScriptedTextRecognizer.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimScreenCapture.h"

#include "ContextTestLogs.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using platform::Rect;
using GeneratorResult = std::expected<VisualContextExcerpt, ScreenshotContextGenerationError>;
using ErrorKind = ScreenshotContextGenerationError::Kind;

// One recogniser for the suite: tesseract loads its data once (and is
// released before the program ends, with tesseract's shared dictionaries).
std::unique_ptr<platform::TesseractTextRecognizer> sharedTesseract;
platform::TesseractTextRecognizer& tesseract() {
    if (!sharedTesseract) sharedTesseract = std::make_unique<platform::TesseractTextRecognizer>();
    return *sharedTesseract;
}

// A mail window on the simulated desktop: lines of text above a reply field
// at the bottom, drawn with the fonts facility, captured and read by real
// tesseract.
class ScreenshotContextGeneratorTest : public ::testing::Test {
protected:
    ScreenshotContextGeneratorTest()
        : loop(clock, 2), desktop(clock), capture(desktop), coordinates(desktop.screenList()),
          service(capture, desktop.screenList(), redactor, appLogger()), gate(loop) {
        testing_support::contextLogs()->clear();
        // Text is drawn, and read back, in its own faces.
        desktop.setLayout(std::make_unique<sim::FontTextLayout>());
        desktop.setScreens({{Rect(0, 0, 1440, 900), 2, 1}});
        desktop.setTrusted(true);
        app = &desktop.launch({"com.example.mail", "Mail+ (Beta)", {}});
        desktop.activate(app->processIdentifier());
        window = &app->addWindow("Re: Budget review", Rect(100, 40, 760, 640));
    }
    ~ScreenshotContextGeneratorTest() override {
        DravelDebugOptions::setProcess(platform::ProcessInfo({"test"}, {}));
        if (!logFolder.empty()) fs::remove_all(logFolder);
    }
    static void TearDownTestSuite() { sharedTesseract.reset(); }
    static platform::Logger appLogger() { return platform::Logger("com.dravel.app", testing_support::contextLogs()); }

    // Lines of text from the window's top, 24 points apart, then the field.
    void draw(const std::vector<std::string>& lines, const std::string& typed = "Thanks, I will look at the costs") {
        double y = 60;
        for (const auto& line : lines) {
            paragraphs.push_back(&window->addText("AXStaticText", Rect(130, y, 700, 20), line, std::nullopt));
            paragraphs.back()->text->editable = false;
            y += 24;
        }
        field = &window->addText("AXTextArea", Rect(130, 600, 700, 60), typed,
                                 platform::TextRange{static_cast<long>(typed.size()), 0});
        desktop.focus(*field);
    }
    FocusedInputSnapshot snapshot() {
        FocusSnapshotResolver resolver(desktop.accessibility(), coordinates, fonts, clock);
        AXUIElement element(desktop.accessibility(),
                            static_cast<sim::SimAccessibility&>(desktop.accessibility()).reference(*field));
        auto focus = resolver.resolveSnapshot(
            element, {app->processIdentifier(), app->bundleIdentifier(), app->name()}, 1);
        EXPECT_TRUE(focus.context);
        return focus.context.value_or(FocusedInputSnapshot{});
    }

    GeneratorResult generate(ScreenshotContextGenerator& generator, const FocusedInputSnapshot& s,
                    const VisualContextConfiguration& configuration, std::vector<VisualContextStatus>* statuses = nullptr) {
        std::optional<GeneratorResult> result;
        generator.generateContext(
            s, configuration,
            [statuses](const VisualContextStatus& status) {
                if (statuses) statuses->push_back(status);
            },
            platform::CancellationToken(), [&](GeneratorResult r) { result = std::move(r); });
        EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, std::chrono::seconds(120)));
        return result.value_or(std::unexpected(ScreenshotContextGenerationError{ErrorKind::failed, "no answer"}));
    }
    ScreenshotContextGenerator makeGenerator(platform::TextRecognizer& recognizer,
                                             const ScreenshotDebugDump* dump = nullptr) {
        return ScreenshotContextGenerator({service, recognizer, gate, loop, redactor, dump}, nullptr, appLogger());
    }
    std::string lastReadyMetadata(std::string_view key) {
        std::string value;
        for (const auto& record : testing_support::contextLogs()->records())
            if (record.message.starts_with("Visual context ready source=ocr"))
                for (const auto& [k, v] : record.metadata)
                    if (k == key) value = v.description();
        return value;
    }

    platform::ManualClock clock;
    platform::RunLoop loop;
    sim::SimDesktop desktop;
    sim::SimScreenCapture capture;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    SensitiveTextRedactor redactor;
    WindowScreenshotService service;
    OCRWorkGate gate;
    sim::SimApplication* app = nullptr;
    sim::SimElement* window = nullptr;
    sim::SimElement* field = nullptr;
    std::vector<sim::SimElement*> paragraphs;
    fs::path logFolder;
};

platform::Bitmap readPNG(const fs::path& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    platform::Bitmap out;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        out = platform::Bitmap::make(width, height, 2);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                std::uint32_t word = 0;
                std::memcpy(&word, data + row * stride + column * 4, 4);
                std::uint8_t* p = out.pixel(column, row);
                p[0] = static_cast<std::uint8_t>(word >> 16);
                p[1] = static_cast<std::uint8_t>(word >> 8);
                p[2] = static_cast<std::uint8_t>(word);
                p[3] = static_cast<std::uint8_t>(word >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    return out;
}

const std::vector<std::string> kMail{
    "Hi Sam, thanks for sending the budget review.",
    "The marketing line grew by twelve percent this quarter.",
    "Could you check the travel costs before Friday?",
    "Best regards, Maria",
};

TEST_F(ScreenshotContextGeneratorTest, ReadsTheWindowAroundTheFieldWithoutTheFieldsOwnText) {
    draw(kMail);
    const auto s = snapshot();
    auto generator = makeGenerator(tesseract());
    for (const auto& configuration : {VisualContextConfiguration::wholeWindow(), VisualContextConfiguration::focusedArea()}) {
        std::vector<VisualContextStatus> statuses;
        const GeneratorResult result = generate(generator, s, configuration, &statuses);
        ASSERT_TRUE(result) << result.error().description();
        for (const char* expected : {"marketing line grew by twelve percent this quarter",
                                     "Could you check the travel costs before Friday", "Best regards"})
            EXPECT_NE(result->text.find(expected), std::string::npos) << expected << " in\n" << result->text;
        EXPECT_EQ(result->text.find("I will look"), std::string::npos) << result->text;
        EXPECT_EQ(statuses, (std::vector{VisualContextStatus::capturing(), VisualContextStatus::extractingText()}));
        EXPECT_EQ(lastReadyMetadata("ocr"), "fresh");
    }
    // The whole window's field lines are dropped by the field's region.
    EXPECT_NE(lastReadyMetadata("field_lines_dropped"), "");
}

TEST_F(ScreenshotContextGeneratorTest, SecretsOnScreenComeOutOnlyRedactedAlsoInTheDebugDump) {
    draw({"Your new card 4111 1111 1111 1111 is active.", "API token sk-live4f9a8b7c6d5e4f3a2b1c0d9e",
          "-----BEGIN PRIVATE KEY-----", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7",
          "-----END PRIVATE KEY-----", "Please keep these details safe."});
    logFolder = fs::temp_directory_path() / ("dravel-ocr-logs-" + std::to_string(::getpid()));
    fs::create_directories(logFolder);
    const ScreenshotDebugDump dump(logFolder, clock);
    DravelDebugOptions::setProcess(platform::ProcessInfo({"test", "-dravel-debug"}, {}));
    auto generator = makeGenerator(tesseract(), &dump);

    const GeneratorResult result = generate(generator, snapshot(), VisualContextConfiguration::wholeWindow());
    ASSERT_TRUE(result) << result.error().description();
    const std::vector<std::string> secrets{"4111", "1111 1111", "live4f9a", "sk-", "MIIEvQ", "BAQC7", "PRIVATE KEY"};
    for (const auto& secret : secrets) EXPECT_EQ(result->text.find(secret), std::string::npos) << result->text;
    EXPECT_NE(result->text.find("redacted"), std::string::npos) << result->text;
    EXPECT_NE(result->text.find("keep these details safe"), std::string::npos) << result->text;

    // The dump: owner-only folder and files, the text redacted, in a folder
    // named for the application.
    const fs::path folder = logFolder / "dravel-debug-screenshots" / "Mail___Beta";
    ASSERT_TRUE(fs::is_directory(folder));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& file : files) {
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        if (file.extension() != ".txt") continue;
        const auto dumped = platform::readFile(file);
        ASSERT_TRUE(dumped);
        for (const auto& secret : secrets) EXPECT_EQ(dumped->find(secret), std::string::npos) << *dumped;
        EXPECT_NE(dumped->find("[redacted]"), std::string::npos) << *dumped;
    }
    // The dumped image, read again: the secrets' lines are painted over.
    const auto png = std::find_if(files.begin(), files.end(), [](const fs::path& p) { return p.extension() == ".png"; });
    ASSERT_NE(png, files.end());
    // Named by the time of the capture as a Linux desktop names screenshots:
    // "2026-12-18 01-46-39.297.png", which sorts by time.
    const std::string name = png->filename().string();
    ASSERT_EQ(name.size(), std::string("2026-12-18 01-46-39.297.png").size()) << name;
    for (std::size_t i : {4u, 7u, 13u, 16u}) EXPECT_EQ(name[i], '-') << name;
    EXPECT_EQ(name[10], ' ') << name;
    EXPECT_EQ(name[19], '.') << name;
    EXPECT_EQ(name.find_first_not_of("0123456789- ."), name.size() - 3) << name;
    const auto image = readPNG(*png);
    ASSERT_FALSE(image.isEmpty());
    const auto reread = tesseract().recognizeText(image, {}, platform::CancellationToken());
    ASSERT_TRUE(reread);
    std::string seen;
    for (const auto& o : *reread)
        if (!o.topCandidates.empty()) seen += o.topCandidates[0].string + "\n";
    for (const auto& secret : {"4111", "live4f9a", "MIIEvQ"}) EXPECT_EQ(seen.find(secret), std::string::npos) << seen;
    EXPECT_NE(seen.find("keep these details safe"), std::string::npos) << seen;
}

TEST_F(ScreenshotContextGeneratorTest, TypingBlinkingAndATickingClockDoNotChurnTheExcerpt) {
    draw({"Project status for the design team", "Last updated at 10:41 today",
          "The new onboarding flow ships next week.", "Please send feedback on the copy."});
    auto generator = makeGenerator(tesseract());
    const auto configuration = VisualContextConfiguration::wholeWindow();
    const GeneratorResult first = generate(generator, snapshot(), configuration);
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_EQ(lastReadyMetadata("ocr"), "fresh");

    // The caret blinks off and the user types: only the field's pixels change.
    field->focused = false;
    field->type(" and the copy");
    const GeneratorResult typed = generate(generator, snapshot(), configuration);
    ASSERT_TRUE(typed);
    EXPECT_EQ(lastReadyMetadata("ocr"), "cached");
    EXPECT_EQ(typed->text, first->text);

    // The clock ticks: recognised anew, but the change is noise.
    paragraphs[1]->setValue("Last updated at 10:42 today");
    const GeneratorResult ticked = generate(generator, snapshot(), configuration);
    ASSERT_TRUE(ticked);
    EXPECT_EQ(lastReadyMetadata("ocr"), "fresh");
    EXPECT_FALSE(VisualContextExcerptStability::isMeaningfulChange(first->text, ticked->text))
        << first->text << "\n---\n" << ticked->text;

    // A new paragraph is a real change.
    paragraphs[3]->setValue("The launch moves to March because of the audit.");
    const GeneratorResult changed = generate(generator, snapshot(), configuration);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(VisualContextExcerptStability::isMeaningfulChange(first->text, changed->text));
}

TEST_F(ScreenshotContextGeneratorTest, ASecureFieldIsNeverCaptured) {
    draw(kMail);
    auto s = snapshot();
    field->text->secure = true;
    s.isSecure = true;
    platform::ScriptedTextRecognizer scripted;
    auto generator = makeGenerator(scripted);
    const GeneratorResult result = generate(generator, s, VisualContextConfiguration::wholeWindow());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ErrorKind::unavailable);
    EXPECT_EQ(capture.contentFetches, 0);
    EXPECT_EQ(capture.imageCaptures, 0);
    EXPECT_TRUE(scripted.passes().empty());
}

TEST_F(ScreenshotContextGeneratorTest, ACancelledRequestEndsCancelledAndOutsideDebugModeNothingIsDumped) {
    draw(kMail);
    platform::ScriptedTextRecognizer scripted;
    scripted.setDefaultAnswer(std::vector{
        platform::ScriptedTextRecognizer::line("Quarterly numbers for the board meeting", Rect(0.1, 0.8, 0.6, 0.03))});
    logFolder = fs::temp_directory_path() / ("dravel-ocr-nodebug-" + std::to_string(::getpid()));
    fs::create_directories(logFolder);
    const ScreenshotDebugDump dump(logFolder, clock);
    auto generator = makeGenerator(scripted, &dump);
    const auto s = snapshot();

    std::optional<GeneratorResult> cancelled;
    platform::CancellationToken token;
    generator.generateContext(s, VisualContextConfiguration::wholeWindow(), nullptr, token,
                              [&](GeneratorResult r) { cancelled = std::move(r); });
    token.cancel();  // while the fingerprint is taken
    ASSERT_TRUE(loop.runUntil([&] { return cancelled.has_value(); }));
    ASSERT_FALSE(*cancelled);
    EXPECT_EQ(cancelled->error().kind, ErrorKind::cancelled);
    EXPECT_TRUE(scripted.passes().empty());

    const GeneratorResult result = generate(generator, s, VisualContextConfiguration::wholeWindow());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text, "Quarterly numbers for the board meeting");
    EXPECT_FALSE(fs::exists(logFolder / "dravel-debug-screenshots"));
}

TEST_F(ScreenshotContextGeneratorTest, CachesFourRecognitionsPerConfigurationAndFallsBackToTheTitle) {
    draw({"First line of the window"});
    platform::ScriptedTextRecognizer scripted;
    scripted.setDefaultAnswer(std::vector{
        platform::ScriptedTextRecognizer::line("Quarterly numbers for the board meeting", Rect(0.1, 0.8, 0.6, 0.03))});
    auto generator = makeGenerator(scripted);
    const auto s = snapshot();
    const auto whole = VisualContextConfiguration::wholeWindow();
    for (int i = 0; i < 5; ++i) {
        paragraphs[0]->setValue("Window text " + std::to_string(i));
        ASSERT_TRUE(generate(generator, s, whole));
    }
    EXPECT_EQ(scripted.passes().size(), 5u);
    EXPECT_EQ(generator.cachedExtractionCount(), 4u);
    ASSERT_TRUE(generate(generator, s, whole));  // the fifth image, unchanged
    EXPECT_EQ(scripted.passes().size(), 5u);
    auto changed = whole;
    changed.maxSummaryCharacters = 3999;
    ASSERT_TRUE(generate(generator, s, changed));
    EXPECT_EQ(scripted.passes().size(), 6u);
    EXPECT_EQ(generator.cachedExtractionCount(), 4u);  // replaced the entry of the same image

    // No text at all: the window's title, if it has enough letters.
    scripted.setDefaultAnswer(std::vector<platform::RecognizedTextObservation>{});
    paragraphs[0]->setValue("blank");
    const GeneratorResult title = generate(generator, s, whole);
    ASSERT_TRUE(title) << title.error().description();
    EXPECT_EQ(title->text, "Budget review");
    window->attributes["AXTitle"] = std::string("12:00 / 4");
    paragraphs[0]->setValue("blank again");
    const GeneratorResult untitled = generate(generator, s, whole);
    ASSERT_FALSE(untitled);
    EXPECT_EQ(untitled.error().description(), ScreenshotContextGenerator::kNotEnoughTextMessage);

    // Digits and punctuation are not enough text.
    scripted.setDefaultAnswer(std::vector{platform::ScriptedTextRecognizer::line("12.30 45.60 78.90 11", Rect(0.1, 0.8, 0.6, 0.03))});
    paragraphs[0]->setValue("numbers");
    const GeneratorResult digits = generate(generator, s, whole);
    ASSERT_FALSE(digits);
    EXPECT_EQ(digits.error().kind, ErrorKind::unavailable);

    // Without Screen Recording: the permission error, with the capture's message.
    capture.accessGranted = false;
    const GeneratorResult denied = generate(generator, s, whole);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().kind, ErrorKind::permissionMissing);
    EXPECT_EQ(denied.error().description(), "Screen Recording permission is required to capture screenshot context.");
}

TEST(ScreenshotDebugDumpTest, NamesFoldersAndKeepsTheTwentyNewestPairs) {
    EXPECT_EQ(ScreenshotDebugDump::debugFolderName("Notes+ (Beta)"), "Notes___Beta");
    EXPECT_EQ(ScreenshotDebugDump::debugFolderName("+++"), "unknown-app");
    EXPECT_EQ(ScreenshotDebugDump::debugFolderName("Café-Notes_2"), "Café-Notes_2");

    const fs::path folder = fs::temp_directory_path() / ("dravel-dump-prune-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (int i = 0; i < 21; ++i) {
        ASSERT_TRUE(platform::writeFileAtomicallyOwnerOnly(folder / ("dump" + std::to_string(i) + ".png"), "png"));
        ASSERT_TRUE(platform::writeFileAtomicallyOwnerOnly(folder / ("dump" + std::to_string(i) + ".txt"), "txt"));
    }
    ASSERT_TRUE(platform::writeFileAtomicallyOwnerOnly(folder / "lonely.txt", "txt"));
    ScreenshotDebugDump::prune(folder);
    EXPECT_FALSE(fs::exists(folder / "dump0.png"));
    EXPECT_FALSE(fs::exists(folder / "dump0.txt"));
    EXPECT_TRUE(fs::exists(folder / "dump1.png"));
    EXPECT_TRUE(fs::exists(folder / "lonely.txt"));
    fs::remove_all(folder);

    // No log folder: nothing is written.
    platform::ManualClock clock;
    ScreenshotDebugDump(std::nullopt, clock).write(platform::Bitmap::make(4, 4), "text", "App");
}

TEST(ScreenshotFingerprintTest, IgnoresTheFieldsPixelsButNotTheImageSize) {
    auto a = platform::Bitmap::make(100, 80, 1, platform::Color{1, 1, 1, 1});
    auto b = a;
    const FocusedFieldScreenRegion::PixelRanges field{20, 40, 25, 75};
    for (int row = 20; row < 40; ++row)
        for (int column = 25; column < 75; ++column) b.pixel(column, row)[0] = 7;
    EXPECT_EQ(ScreenshotFingerprint::of(a, field), ScreenshotFingerprint::of(b, field));
    EXPECT_NE(ScreenshotFingerprint::of(a, std::nullopt), ScreenshotFingerprint::of(b, std::nullopt));
    auto wider = platform::Bitmap::make(80, 100, 1, platform::Color{1, 1, 1, 1});
    EXPECT_NE(ScreenshotFingerprint::of(a, std::nullopt), ScreenshotFingerprint::of(wider, std::nullopt));
    EXPECT_FALSE(ScreenshotFingerprint::of(platform::Bitmap(), std::nullopt));
}

}  // namespace
}  // namespace dravel
