// Secrets by another spelling in every piece of outside text at once (the
// clipboard, the window title, the text recognised around the field and a
// typing-history example), in the whole application on the simulated
// desktop with the local engine on the fixture model, in debug mode: none
// of them reaches the request the engine gets, and none reaches the debug
// log files, the event log (dravel.jsonl) and the model's input and output
// (llm-io.jsonl). One suite per few kinds of disguise.
//
// A program of its own: its logging writes those files into a folder of
// its own, set up before any logger of the application is made.

#include "tests/Dravel/app/scenario/RealEngineScenario.h"
#include "tests/support/redaction/DisguisedSecrets.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Text.h"
#include "Platform/log/SystemLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>

using namespace dravel;
using namespace dravel::scenario;
using dravel::testing::Disguise;
using dravel::testing::DisguisedSecret;

namespace {

namespace fs = std::filesystem;

// The folder of the log files, and the logging that writes them: the
// configuration of a program started with -dravel-debug, beside the
// capture the scenarios read the coordinator's stages from.
class DebugLogFiles : public ::testing::Environment {
public:
    static fs::path& folder() {
        static fs::path path;
        return path;
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dravel-debug-logs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder() = pattern;
        auto configuration = std::make_shared<LoggingConfiguration>(
            LoggingOptions{platform::ProcessInfo({"Dravel", "-dravel-debug"}, {}), folder(), nullptr,
                           std::make_shared<platform::CapturingSystemLog>()});
        ASSERT_TRUE(configuration->fileSinks());
        auto captured = dravel::testing::coordinatorLogs().clone();
        platform::LoggingSystem::reset();
        platform::LoggingSystem::bootstrap([configuration, captured](const std::string& label) {
            return std::make_shared<platform::MultiplexLogHandler>(
                std::vector<std::shared_ptr<platform::LogHandler>>{configuration->makeLogHandler(label), captured});
        });
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};

[[maybe_unused]] auto* const kDebugLogFiles = ::testing::AddGlobalTestEnvironment(new DebugLogFiles);

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words the history, the typing and the outside text share; the reply
// says them in another order than the history does, so that its examples
// are not the reply's own words.
constexpr std::string_view kTopic = "Lisbon harbour booking, cabin seventeen, ferry office, Tagus pier";
constexpr std::size_t kDistinctiveFragment = 6;
constexpr std::string_view kReply = "Tagus pier ferry office cabin seventeen Lisbon harbour booking ";

class OutsideTextSecretsScenario : public RealEngineScenario {
protected:
    void SetUp() override {
        RealEngineScenario::SetUp();
        DravelDebugOptions::setProcess(platform::ProcessInfo({"Dravel", "-dravel-debug"}, {}));
        world.permissions().screenRecording = true;
        defaults.setBool(TypingHistoryStore::kUsingHistoryKey, true);
        defaults.setBool(TypingHistoryStore::kRecordingKey, true);
    }
    void TearDown() override {
        RealEngineScenario::TearDown();
        DravelDebugOptions::setProcess(platform::ProcessInfo({"test"}, {}));
    }

    // Lets virtual time pass, never while a capture is being read: the
    // recogniser works in real time on a thread of its own.
    void advanceAroundCaptures(int milliseconds) {
        auto& screen = environment().visualContextCoordinator();
        for (int left = milliseconds; left > 0; left -= 10) {
            advance(std::min(left, 10));
            if (screen.isCapturing()) {
                ASSERT_TRUE(pumpUntil([&] { return !screen.isCapturing(); }, std::chrono::seconds(60)));
            }
        }
    }

    // The prompts of the local engine's generations, as it logged them.
    static std::vector<std::string> generatedPrompts() {
        std::vector<std::string> prompts;
        for (const auto& record : dravel::testing::coordinatorLogs().records()) {
            if (record.label != "com.dravel.llm-io") continue;
            for (const auto& [key, value] : record.metadata)
                if (key == "prompt") prompts.push_back(value.string());
        }
        return prompts;
    }

    void expectNoneReachesTheModelOrTheLogs(std::initializer_list<Disguise> disguises) {
        std::vector<const DisguisedSecret*> secrets;
        for (const auto& secret : dravel::testing::secretsByAnotherSpelling())
            if (std::find(disguises.begin(), disguises.end(), secret.disguise) != disguises.end())
                secrets.push_back(&secret);
        ASSERT_FALSE(secrets.empty());

        const fs::path model(DRAVEL_ENGINES_TINY_MODEL_PATH);
        ASSERT_TRUE(fs::exists(model)) << model;
        const fs::path runtimeFolder = home / "data" / "Dravel" / "LlamaRuntime";
        ASSERT_TRUE(platform::createOwnerOnlyDirectory(runtimeFolder));
        fs::copy_file(model, runtimeFolder / model.filename());

        // Earlier writing, brought in from another application's export:
        // the secrets in it.
        std::string earlier = "Notes on the " + std::string(kTopic) + ".";
        for (std::size_t i = 0; i < secrets.size(); ++i)
            earlier += " Item " + std::to_string(i + 1) + " of the " + std::string(kTopic) + ": " +
                       secrets[i]->written + ".";
        const fs::path export_ = home / "user_inputs.json";
        std::ofstream(export_) << nlohmann::json::array({{{"textUpToCursor", earlier},
                                                          {"appBundleIdentifier", "com.example.notes"},
                                                          {"createdAt", "2026-01-05T10:00:00Z"}}})
                                      .dump();

        // A mail window: the secrets in its title and in the lines above
        // the reply, which holds the first words of the answer.
        std::string title = "Bookings";
        std::vector<std::string> lines{"Hi Sam, here are the ferry bookings for the harbour trip."};
        std::string copied = "Bookings for the " + std::string(kTopic) + ":";
        for (std::size_t i = 0; i < secrets.size(); ++i) {
            title += " " + secrets[i]->written;
            lines.push_back("Booking item " + std::to_string(i + 1) + ": " +
                            secrets[i]->onScreen.value_or(secrets[i]->written) + " confirmed");
            copied += "\nBooking item " + std::to_string(i + 1) + " for the harbour: " + secrets[i]->written;
        }
        auto& mail = desktop.launch({"com.example.mail", "Mail", sim::HostProfile::standard()});
        auto& window = mail.addWindow(title, Rect(100, 40, 760, 640));
        double y = 60;
        for (const auto& line : lines) {
            window.addText("AXStaticText", Rect(130, y, 700, 20), line, std::nullopt).text->editable = false;
            y += 26;
        }
        ASSERT_LE(y, 590) << "every line above the reply";
        const std::string begun(kReply.substr(0, kReply.find("harbour")));
        auto& reply = window.addText("AXTextArea", Rect(130, 600, 700, 60), begun,
                                     TextRange{static_cast<long>(begun.size()), 0});
        writer = &mail;
        field = &reply;

        world.pasteboard().copy("whatever was copied before the program started");
        focus(mail, reply);
        launch({"Dravel", "-dravel-debug"}, {}, false);
        settings().setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
        settings().setClipboardContextEnabled(true);
        settings().setSurfaceContextEnabled(true);
        auto& store = environment().typingHistoryStore();
        ASSERT_TRUE(pumpUntil(
            [&] {
                return environment().runtimeManager().state().get().kind == RuntimeBootstrapState::Kind::ready &&
                       store.status()->kind != TypingHistoryStore::Status::Kind::loading;
            },
            std::chrono::seconds(60)))
            << "the runtime or the history never became ready";
        ASSERT_EQ(store.status()->kind, TypingHistoryStore::Status::Kind::ready) << store.status()->message;
        store.importCotypistExport(export_);
        FocusedInputContext query;
        query.bundleIdentifier = "com.example.mail";
        query.precedingText = std::string(kReply);
        query.windowTitle = title;
        ASSERT_TRUE(pumpUntil(
            [&] { return !store.historyExamples(query, SuggestionEngineKind::llamaOpenSource).empty(); },
            std::chrono::seconds(30)))
            << store.importState()->message;
        ASSERT_TRUE(pumpUntil(
            [&] {
                advanceAroundCaptures(20);
                return environment().visualContextCoordinator().status().kind == VisualContextStatus::Kind::ready;
            },
            std::chrono::seconds(60)))
            << environment().visualContextCoordinator().status().message;

        // The program first looks at the clipboard with a request; what is
        // copied after that counts. Then the reply goes on with words the
        // copy and the history share.
        auto typeSome = [&](std::string_view text) {
            for (const char c : text) {
                keyboard.typeText(std::string(1, c));
                advanceAroundCaptures(60);
            }
        };
        typeSome(kReply.substr(begun.size(), 2));
        advanceAroundCaptures(300);
        world.pasteboard().copy(copied);
        dravel::testing::coordinatorLogs().clear();
        typeSome(kReply.substr(begun.size() + 2));

        // A generation whose prompt holds every kind of outside text.
        std::string prompt;
        const bool generated = pumpUntil(
            [&] {
                advanceAroundCaptures(20);
                for (const auto& p : generatedPrompts()) {
                    if (p.find("On the clipboard: ") != std::string::npos &&
                        p.find("Nearby on screen: ") != std::string::npos && p.find("Title: ") != std::string::npos &&
                        p.find("Earlier writing by the same author:") != std::string::npos)
                        prompt = p;
                }
                return !prompt.empty();
            },
            std::chrono::seconds(60));
        const auto all = generatedPrompts();
        ASSERT_TRUE(generated) << "no generation had every kind of outside text; the last prompt:\n"
                               << (all.empty() ? std::string("(none)") : all.back());
        EXPECT_NE(prompt.find("redacted"), std::string::npos) << prompt;

        // Quitting writes out what is pending; then every log file is read.
        delegate->applicationWillTerminate();
        advance(10);
        delegate.reset();
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(DebugLogFiles::folder()))
            files.emplace_back(entry.path().filename().string(), fileText(entry.path()));
        auto named = [&](std::string_view name) {
            return std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; });
        };
        const auto llmIO = named("llm-io.jsonl");
        ASSERT_NE(llmIO, files.end());
        EXPECT_NE(llmIO->second.find("Earlier writing by the same author:"), std::string::npos)
            << "the model's input is in its log";
        const auto events = named("dravel.jsonl");
        ASSERT_NE(events, files.end());
        EXPECT_NE(events->second.find("Capturing window: Bookings"), std::string::npos) << "the capture is logged";

        // Pieces long enough that only a secret holds them, not a
        // coordinate or a timestamp of the log.
        for (const DisguisedSecret* secret : secrets) {
            for (const std::string& fragment : secret->fragments) {
                if (fragment.size() < kDistinctiveFragment) continue;
                EXPECT_EQ(prompt.find(fragment), std::string::npos)
                    << secret->what << ": " << fragment << " in the prompt\n"
                    << prompt;
                for (const auto& [name, text] : files) {
                    const auto at = text.find(fragment);
                    if (at == std::string::npos) continue;
                    const auto lineStart = text.rfind('\n', at) + 1;
                    ADD_FAILURE() << secret->what << ": " << fragment << " in " << name << ":\n"
                                  << text.substr(lineStart, text.find('\n', at) - lineStart);
                }
            }
        }
    }
};

class CardsByAnotherSeparatorOrGrouping : public OutsideTextSecretsScenario {};
TEST_F(CardsByAnotherSeparatorOrGrouping, NeverReachTheModelOrTheLogs) {
    expectNoneReachesTheModelOrTheLogs({Disguise::separators, Disguise::grouping});
}

class TokensWithOtherSeparatorsOrALookAlikeLetter : public OutsideTextSecretsScenario {};
TEST_F(TokensWithOtherSeparatorsOrALookAlikeLetter, NeverReachTheModelOrTheLogs) {
    expectNoneReachesTheModelOrTheLogs({Disguise::tokenSeparators, Disguise::lookAlike});
}

class KeysInOtherNotations : public OutsideTextSecretsScenario {};
TEST_F(KeysInOtherNotations, NeverReachTheModelOrTheLogs) {
    expectNoneReachesTheModelOrTheLogs({Disguise::keyNotation});
}

class EncodedCardsAndWhatRecognitionMisreads : public OutsideTextSecretsScenario {};
TEST_F(EncodedCardsAndWhatRecognitionMisreads, NeverReachTheModelOrTheLogs) {
    expectNoneReachesTheModelOrTheLogs({Disguise::encoding, Disguise::recognition});
}

}  // namespace
