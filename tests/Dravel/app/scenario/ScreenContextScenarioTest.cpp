#include "AppScenarioFixture.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Folders.h"
#include "Platform/sim/SimHosts.h"

#include <sys/stat.h>

#include <algorithm>

using namespace dravel;
using namespace dravel::scenario;

namespace {

// The simulated desktop's capture facility, noting which windows the
// program captured (strips of the screen for font calibration are not
// window captures).
class WindowCaptureLog final : public platform::ScreenCapture {
public:
    explicit WindowCaptureLog(platform::ScreenCapture& inner) : inner_(inner) {}
    std::expected<std::optional<platform::ShareableContent>, platform::CaptureError> shareableContent(
        bool excludingDesktopWindows, bool onScreenWindowsOnly) override {
        return inner_.shareableContent(excludingDesktopWindows, onScreenWindowsOnly);
    }
    std::expected<std::optional<platform::Bitmap>, platform::CaptureError> captureImage(
        const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration) override {
        if (filter.window) capturedWindows.push_back(filter.window->windowID);
        return inner_.captureImage(filter, configuration);
    }
    std::vector<platform::WindowListEntry> windowList(bool onScreenOnly, bool excludingDesktopElements) const override {
        return inner_.windowList(onScreenOnly, excludingDesktopElements);
    }
    bool preflightAccess() const override { return inner_.preflightAccess(); }
    platform::Rect mainDisplayBounds() const override { return inner_.mainDisplayBounds(); }
    std::int32_t currentProcessIdentifier() const override { return inner_.currentProcessIdentifier(); }

    std::vector<std::uint32_t> capturedWindows;

private:
    platform::ScreenCapture& inner_;
};

// A mail window drawn on the simulated desktop, with lines of text above the
// reply field, Screen Recording granted, real tesseract reading the
// captures, and the scripted engine recording every prompt.
class ScreenContextScenario : public AppScenario {
protected:
    platform::PlatformServices platformServices() override {
        auto services = world.services(4242);
        return platform::PlatformServices{
            services.accessibility, services.workspace, services.screens, services.events, services.pasteboard,
            services.inputSources, services.power, services.inlinePrediction, services.permissions,
            services.keychain, services.http, captures, services.spellChecker, services.languageRecognizer,
            services.textRecognizer, services.ui, services.processIdentifier, services.gpuRegistry,
            services.processes, services.openPanel};
    }

    void SetUp() override {
        AppScenario::SetUp();
        world.permissions().screenRecording = true;
    }

    sim::SimElement& drawMail(const std::vector<std::string>& lines, const std::string& bundle = "com.example.mail",
                              const std::string& typed = "Thanks Maria, I will check the") {
        auto& app = desktop.launch({bundle, "Mail", sim::HostProfile::standard()});
        auto& window = app.addWindow("Re: Budget review", Rect(100, 40, 760, 640));
        double y = 60;
        for (const auto& line : lines) {
            auto& paragraph = window.addText("AXStaticText", Rect(130, y, 700, 20), line, std::nullopt);
            paragraph.text->editable = false;
            y += 24;
        }
        auto& reply = window.addText("AXTextArea", Rect(130, 600, 700, 60), typed,
                                     TextRange{static_cast<long>(typed.size()), 0});
        mail = &app;
        focus(app, reply);
        return reply;
    }

    VisualContextCoordinator& screenContext() { return environment().visualContextCoordinator(); }

    // Virtual time passes, but never while a capture is being read: the
    // recogniser works in real time on its own thread, and the excerpt's
    // lifetime must not run out meanwhile.
    void advanceScreenContext(int milliseconds) {
        for (int left = milliseconds; left > 0; left -= 10) {
            advance(std::min(left, 10));
            if (screenContext().isCapturing()) {
                ASSERT_TRUE(runLoop.runUntil([&] { return !screenContext().isCapturing(); }, std::chrono::minutes(2)));
            }
        }
    }
    void waitForScreenContext() {
        for (int waited = 0; waited < 2000 && screenContext().status().kind != VisualContextStatus::Kind::ready;
             waited += 10)
            advanceScreenContext(10);
        ASSERT_EQ(screenContext().status(), VisualContextStatus::ready()) << screenContext().status().message;
    }
    // Types, then waits for the request that carries the field's whole text.
    std::shared_ptr<dravel::testing::ScriptedEngine::Pending> typeAndAwaitPrompt(std::string_view text) {
        for (char c : text) {
            keyboard.typeText(std::string(1, c));
            advanceScreenContext(60);
        }
        const std::string wanted = mail->focusedElement->valueUTF8();
        for (int waited = 0; waited < 3000; waited += 20) {
            auto last = engine.last();
            if (last && !last->cancellation.isCancelled() && last->request.context.precedingText == wanted) return last;
            advanceScreenContext(20);
        }
        return nullptr;
    }
    // A mail window and the program with clipboard context on, once its
    // first look at the clipboard set the baseline: a copy made now counts.
    void launchWithClipboardBaseline() {
        world.pasteboard().copy("whatever was copied before the program started");
        drawMail({"Subject: travel plans"}, "com.example.mail", "Please book the");
        launch();
        settings().setClipboardContextEnabled(true);
        advance(100);
        ASSERT_TRUE(typeAndAwaitPrompt(" train"));
    }
    WindowCaptureLog captures{world.capture()};
    sim::SimApplication* mail = nullptr;
};

const std::vector<std::string> kMail{
    "Hi Sam, thanks for sending the budget review.",
    "The marketing line grew by twelve percent this quarter.",
    "Could you check the travel costs before Friday?",
    "Best regards, Maria",
};

TEST_F(ScreenContextScenario, TheWindowAroundTheFieldIsReadAndReachesTheNextPromptWithSecretsRedacted) {
    std::vector<std::string> lines = kMail;
    lines.insert(lines.end(), {"Your new card 4111 1111 1111 1111 is active.", "API token sk-live4f9a8b7c6d5e4f3a2b1c0d9e",
                               "-----BEGIN PRIVATE KEY-----", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7",
                               "-----END PRIVATE KEY-----"});
    drawMail(lines);
    launch();
    waitForScreenContext();
    EXPECT_FALSE(captures.capturedWindows.empty());

    const auto request = typeAndAwaitPrompt(" costs");
    ASSERT_TRUE(request);
    const std::string& prompt = request->request.prompt;
    ASSERT_TRUE(request->request.visualContextSummary.has_value()) << prompt;
    EXPECT_NE(prompt.find("Nearby on screen: "), std::string::npos) << prompt;
    for (const char* expected : {"marketing line grew by twelve percent", "travel costs before Friday"})
        EXPECT_NE(prompt.find(expected), std::string::npos) << expected << " in\n" << prompt;
    EXPECT_NE(prompt.find("redacted"), std::string::npos) << prompt;
    for (const char* secret : {"4111", "1111 1111", "live4f9a", "sk-", "MIIEvQ", "BAQC7", "PRIVATE KEY"})
        EXPECT_EQ(prompt.find(secret), std::string::npos) << secret << " in\n" << prompt;
}

// A screen-text reading that lands while a suggestion shows (here the
// window's first, new context worth a suggestion of its own) never takes the
// suggestion off the screen, not for a moment: the one made with the new
// context replaces it in place, and Tab takes the word on screen.
TEST_F(ScreenContextScenario, AReadingThatLandsWhileTheGhostShowsNeverHidesIt) {
    engine.immediateText = "costs before Friday";
    drawMail(kMail);
    launch();
    type(" ");
    for (int waited = 0; waited < 200 && ghostText().empty(); waited += 10) advance(10);
    ASSERT_EQ(ghostText(), "costs before Friday") << hideReason();
    ASSERT_NE(screenContext().status(), VisualContextStatus::ready()) << "the reading lands after the ghost shows";
    const auto hides = [] {
        const auto stages = stagesLogged();
        return std::count(stages.begin(), stages.end(), "overlay-hide");
    };
    const auto hidesBefore = hides();
    const std::size_t requestsBefore = engine.requests.size();

    waitForScreenContext();
    advanceScreenContext(100);

    EXPECT_EQ(hides(), hidesBefore) << hideReason();
    EXPECT_EQ(ghostText(), "costs before Friday");
    EXPECT_GT(engine.requests.size(), requestsBefore) << "the new context asks for a suggestion of its own";
    EXPECT_FALSE(press(kTabKey)) << "Tab was the program's";
    EXPECT_EQ(mail->focusedElement->valueUTF8(), "Thanks Maria, I will check the costs");
}

TEST_F(ScreenContextScenario, InDebugModeCapturesAreDumpedRedactedInTheOwnerOnlyLogFolderNotOnTheDesktop) {
    struct DebugMode {
        DebugMode() { DravelDebugOptions::setProcess(platform::ProcessInfo({"Dravel", "-dravel-debug"}, {})); }
        ~DebugMode() { DravelDebugOptions::setProcess(platform::ProcessInfo({"test"}, {})); }
    } debugMode;
    std::vector<std::string> lines = kMail;
    lines.insert(lines.end(), {"Your new card 4111\u20221111\u20221111\u20221111 is active."});
    drawMail(lines);
    launch({"Dravel", "-dravel-debug"});
    waitForScreenContext();

    // Every dump folder the program made in the home folder.
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory() && it->path().filename() == "dravel-debug-screenshots") folders.push_back(it->path());
    ASSERT_EQ(folders.size(), 1u);
    const auto logs = platform::Folders(platform::ProcessInfo({"Dravel"}, {{"HOME", home.string()},
                                                                         {"XDG_STATE_HOME", (home / "state").string()}}))
                          .logs(platform::BundleInfo::main().name);
    ASSERT_TRUE(logs);
    EXPECT_EQ(folders[0], *logs / "dravel-debug-screenshots");
    std::size_t texts = 0;
    for (std::filesystem::recursive_directory_iterator it(folders[0], ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        ASSERT_EQ(::stat(it->path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, it->is_directory() ? 0700u : 0600u) << it->path();
        if (it->path().extension() != ".txt") continue;
        ++texts;
        const auto dumped = platform::readFile(it->path());
        ASSERT_TRUE(dumped);
        EXPECT_NE(dumped->find("travel costs"), std::string::npos) << *dumped;
        EXPECT_EQ(dumped->find("1111"), std::string::npos) << *dumped;
    }
    EXPECT_GE(texts, 1u);
}

TEST_F(ScreenContextScenario, TheExcerptIsRefreshedWhileTheFieldKeepsFocusAndWithdrawnWhenRecordingIsRevoked) {
    drawMail(kMail);
    launch();
    waitForScreenContext();
    const std::size_t first = captures.capturedWindows.size();
    advanceScreenContext(3500);
    EXPECT_GT(captures.capturedWindows.size(), first);
    EXPECT_EQ(screenContext().status(), VisualContextStatus::ready());

    // Revoked: the session ends at once, not at the next refresh.
    world.permissions().screenRecording = false;
    world.capture().accessGranted = false;
    environment().permissionManager().refresh();
    const std::size_t atRevoke = captures.capturedWindows.size();
    advanceScreenContext(10);
    EXPECT_EQ(screenContext().status(), VisualContextStatus::idle());
    EXPECT_EQ(coordinator().latestVisualContextText().get(), std::nullopt);
    advanceScreenContext(7000);
    EXPECT_EQ(captures.capturedWindows.size(), atRevoke);
}

TEST_F(ScreenContextScenario, ASecureFieldOrADisabledApplicationNeverTriggersACapture) {
    launch();
    settings().addDisabledApplication("com.example.private", "Private Mail");
    advance(100);

    auto& bank = desktop.launch({"com.example.bank", "Bank", sim::HostProfile::standard()});
    auto& window = bank.addWindow("Sign in", Rect(300, 200, 500, 300));
    window.addText("AXStaticText", Rect(320, 240, 400, 20), "Welcome back to your account overview", std::nullopt)
        .text->editable = false;
    auto& password = window.addText("AXTextField", Rect(320, 300, 300, 24), "", TextRange{0, 0});
    password.subrole = "AXSecureTextField";
    password.text->secure = true;
    focus(bank, password);
    keyboard.typeText("hunter2");
    advanceScreenContext(4000);

    drawMail(kMail, "com.example.private");
    advanceScreenContext(4000);
    EXPECT_TRUE(captures.capturedWindows.empty());
    EXPECT_EQ(screenContext().status(), VisualContextStatus::idle());

    // The same window in an application that is not disabled is captured.
    drawMail(kMail);
    waitForScreenContext();
    EXPECT_FALSE(captures.capturedWindows.empty());
}

TEST_F(ScreenContextScenario, ClipboardTextReachesThePromptRedacted) {
    ASSERT_NO_FATAL_FAILURE(launchWithClipboardBaseline());
    world.pasteboard().copy("Booking reference for the hotel: card 4111-1111-1111-1111, key AKIAIOSFODNN7EXAMPLE");
    const auto request = typeAndAwaitPrompt(" and hotel");
    ASSERT_TRUE(request);
    const std::string& prompt = request->request.prompt;
    EXPECT_NE(prompt.find("On the clipboard: Booking reference for the hotel"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("redacted"), std::string::npos) << prompt;
    for (const char* secret : {"4111", "AKIA", "EXAMPLE"})
        EXPECT_EQ(prompt.find(secret), std::string::npos) << secret << " in\n" << prompt;
}

// The same desktop without screen context: besides the field, only the
// clipboard reaches the prompt.
class ClipboardContextScenario : public ScreenContextScenario {
protected:
    void SetUp() override {
        ScreenContextScenario::SetUp();
        world.permissions().screenRecording = false;
    }
};

struct CopiedSecret {
    const char* what;
    std::string copied;
    std::vector<std::string> fragments;  // none of them may reach the model
};

// Secrets in the disguises that cleaning for the prompt once undid (every
// separator becomes a blank, lines are joined and trimmed), and in the
// others a redactor has to see through.
const std::vector<CopiedSecret> kCopiedSecrets{
    {"card with bullets", "Hotel card 4111\u20221111\u20221111\u20221111 please", {"4111", "1111"}},
    {"card with commas", "Hotel card 4111,1111,1111,1111 please", {"4111", "1111"}},
    {"card with wide gaps", "Hotel card 4111     1111     1111     1111 please", {"4111", "1111"}},
    {"card one group a line", "Hotel card\n4111\n1111\n1111\n1111\nplease", {"4111", "1111"}},
    {"card with a lone carriage return", "Hotel card 4111 1111\r1111 1111 please", {"4111", "1111"}},
    {"card quoted over two lines", "> Hotel card 4111 1111\n> 1111 1111 please", {"4111", "1111"}},
    {"card in mathematical digits",
     "Hotel card \U0001D7D2\U0001D7CF\U0001D7CF\U0001D7CF \U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF "
     "\U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF \U0001D7CF\U0001D7CF\U0001D7CF\U0001D7CF please",
     {"\U0001D7CF\U0001D7CF"}},
    {"token with a lone carriage return", "Hotel token sk-abcdefgh\rijklmnopqr please", {"abcdefgh", "ijklmnop"}},
    {"token after a blank line, indented", "Hotel token ghp_abcdefghij\n\n    klmnopqrst please",
     {"abcdefghij", "klmnopqrst"}},
    {"token in table cells", "| hotel | ghp_abcdefghij | klmnopqrst |", {"abcdefghij", "klmnopqrst"}},
    {"token with a format character", "Hotel token sk-abcdefgh\uFFF9ijklmnopqr please", {"abcdefgh", "ijklmnop"}},
    {"token with a combining mark", "Hotel token sk-abc\u0301defghijklmnopqr please", {"defghijklmnopqr"}},
    {"key id in groups", "Hotel key AKIA IOSF ODNN 7EXA MPLE please", {"IOSF", "ODNN", "7EXA"}},
    {"key id glued to a word", "Hotel keyAKIAIOSFODNN7EXAMPLE please", {"IOSFODNN", "EXAMPLE"}},
    {"key id with a Cherokee A", "Hotel key \u13AAKIAIOSFODNN7EXAMPLE please", {"IOSFODNN", "EXAMPLE"}},
    {"key bytes as a hex dump",
     "Hotel priv:\n    4a:3b:9c:0d:1e:2f:5a:6b:7c:8d:9e:af:b0:c1:d2:e3:\n    f4:05:16:27:38:49:5a:6b:7c:8d:9e:af",
     {"3b 9c", "b0 c1", "27 38"}},
};

TEST_F(ClipboardContextScenario, SecretsCopiedInAnyDisguiseNeverReachTheModel) {
    ASSERT_NO_FATAL_FAILURE(launchWithClipboardBaseline());
    for (const auto& secret : kCopiedSecrets) {
        world.pasteboard().copy(secret.copied);
        const auto request = typeAndAwaitPrompt(" hotel");
        ASSERT_TRUE(request) << secret.what;
        // What the engine is asked: the prompt and the clipboard it carries.
        const std::string& prompt = request->request.prompt;
        ASSERT_TRUE(request->request.clipboardContext) << secret.what << "\n" << prompt;
        EXPECT_NE(prompt.find("On the clipboard: "), std::string::npos) << secret.what << "\n" << prompt;
        EXPECT_NE(prompt.find("redacted"), std::string::npos) << secret.what << "\n" << prompt;
        for (const std::string& fragment : secret.fragments) {
            EXPECT_EQ(prompt.find(fragment), std::string::npos) << secret.what << ": " << fragment << "\n" << prompt;
            EXPECT_EQ(request->request.clipboardContext->find(fragment), std::string::npos) << secret.what;
        }
    }
}

}  // namespace
