#include "AppScenarioFixture.h"

#include "Dravel/history/KeychainTypingHistoryKeyStore.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/history/TypingHistoryVault.h"
#include "Platform/linux/SecretServiceKeychain.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

using namespace dravel;
using namespace dravel::scenario;

namespace {

// The same phrase, typed often enough that the user's habit is clear.
constexpr std::string_view kPhrase = "Please find attached the quarterly figures for review. ";
constexpr int kRepetitions = 4;

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned permissionBits(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 0777;
}

// The application with the Secret Service as its keychain: the real keyring
// of the session (scripts/with-keyring), or, for `noKeyring`, a session
// without one.
class TypingHistoryScenario : public AppScenario {
protected:
    platform::PlatformServices platformServices() override { return servicesWithKeychain(*keychain); }

    // Skips the scenario where no keyring answers.
    void useSessionKeyring() {
        keychain = std::make_unique<platform::SecretServiceKeychain>();
        auto probe = keychain->copy("com.dravel.tests.probe", "probe");
        if (!probe && probe.error().status() != platform::KeychainStatus::itemNotFound)
            GTEST_SKIP() << "no Secret Service here (run under scripts/with-keyring): "
                         << probe.error().description();
    }
    void useNoKeyring() {
        keychain = std::make_unique<platform::SecretServiceKeychain>(
            std::map<std::string, std::string, std::less<>>{{"HOME", "/nonexistent"}});
    }

    // Both history switches on, as the settings section leaves them.
    void switchHistoryOn() {
        defaults.setBool(TypingHistoryStore::kUsingHistoryKey, true);
        defaults.setBool(TypingHistoryStore::kRecordingKey, true);
    }

    void launchApplication() {
        launch();
        // The sealed archive loads on the store's worker.
        ASSERT_TRUE(runLoop.runUntil([&] { return store().status()->kind != TypingHistoryStore::Status::Kind::loading; }));
    }
    void terminate() {
        delegate->applicationWillTerminate();
        advance(10);
        delegate.reset();
        engine.requests.clear();
        runLoop.drain();
    }

    TypingHistoryStore& store() { return environment().typingHistoryStore(); }
    std::filesystem::path folder() const { return home / "data" / platform::BundleInfo::main().name; }
    std::filesystem::path vaultFile() const { return folder() / TypingHistoryVault::kFileName; }
    std::string keyService() const {
        return KeychainTypingHistoryKeyStore::serviceFor(platform::BundleInfo::main().bundleIdentifier);
    }
    std::string typedText() const {
        std::string text;
        for (int i = 0; i < kRepetitions; ++i) text += kPhrase;
        return text;
    }

    std::unique_ptr<platform::Keychain> keychain;
};

TEST_F(TypingHistoryScenario, TypingIsSealedOnDiskLoadedAtTheNextLaunchAndContinuesAPhrase) {
    useSessionKeyring();
    if (IsSkipped()) return;
    switchHistoryOn();
    launchWriter();
    launchApplication();
    ASSERT_EQ(store().status()->kind, TypingHistoryStore::Status::Kind::ready) << store().status()->message;

    type(typedText());
    // The changes rest for the save delay, then the worker writes them.
    advance(6000);
    ASSERT_TRUE(runLoop.runUntil([&] { return std::filesystem::exists(vaultFile()) && !store().hasUnsavedChanges(); }));

    EXPECT_EQ(permissionBits(folder()), 0700u);
    EXPECT_EQ(permissionBits(vaultFile()), 0600u);
    auto key = keychain->copy(keyService(), KeychainTypingHistoryKeyStore::kAccount);
    ASSERT_TRUE(key) << key.error().description();
    EXPECT_EQ(key->size(), 32u);
    const auto sealed = fileBytes(vaultFile());
    EXPECT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("quarterly"), std::string::npos) << "the typed text is not in the file in the clear";
    EXPECT_EQ(sealed.find(*key), std::string::npos);

    // What is typed just before quitting is written at termination.
    type("Thanks");
    advance(500);
    terminate();

    // A later launch reads the archive back and predicts from it.
    launchApplication();
    ASSERT_EQ(store().status()->kind, TypingHistoryStore::Status::Kind::ready) << store().status()->message;
    ASSERT_EQ(store().records().size(), 1u);
    EXPECT_EQ(store().records().front().typedText(), typedText() + "Thanks") << "what was typed, as it was typed";
    ASSERT_TRUE(runLoop.runUntil([&] { return store().hasSearchStructures(); }));

    // A new note in another application: the start of the phrase brings its
    // habitual end from the history, without asking any model.
    auto& notes = desktop.launch({"com.example.notes", "Notes", sim::HostProfile::standard()});
    auto& window = notes.addWindow("Note", Rect(200, 200, 700, 500));
    auto& note = window.addText("AXTextArea", Rect(220, 240, 660, 300), "", TextRange{0, 0});
    focus(notes, note);
    field = &note;
    engine.requests.clear();
    constexpr std::string_view kStart = "Please find attached ";
    type(kStart);
    advance(400);
    const std::string ghost = ghostText();
    ASSERT_FALSE(ghost.empty()) << hideReason();
    EXPECT_TRUE(kPhrase.substr(kStart.size()).starts_with(ghost)) << ghost;
    for (const auto& pending : engine.requests)
        EXPECT_NE(pending->request.context.precedingText, kStart) << "the model is not asked what the history answers";

    ASSERT_FALSE(press(kTabKey));
    advance(200);
    EXPECT_TRUE(fieldValue().starts_with("Please find attached the")) << fieldValue();

    // Leave the session's keyring as it was.
    store().deleteAll();
    EXPECT_FALSE(std::filesystem::exists(vaultFile()));
    EXPECT_FALSE(keychain->copy(keyService(), KeychainTypingHistoryKeyStore::kAccount));
}

TEST_F(TypingHistoryScenario, ASecureFieldRecordsNothing) {
    useSessionKeyring();
    if (IsSkipped()) return;
    switchHistoryOn();
    auto& app = desktop.launch({"com.example.login", "Login", sim::HostProfile::standard()});
    auto& window = app.addWindow("Sign in", Rect(100, 100, 500, 300));
    auto& password = window.addText("AXTextField", Rect(120, 140, 300, 24), "", TextRange{0, 0});
    password.subrole = "AXSecureTextField";
    password.text->secure = true;
    focus(app, password);
    writer = &app;
    field = &password;
    launchApplication();
    ASSERT_EQ(store().status()->kind, TypingHistoryStore::Status::Kind::ready);

    type("correct horse battery staple");
    advance(6000);
    EXPECT_TRUE(store().records().empty());
    EXPECT_FALSE(store().hasUnsavedChanges());
    terminate();

    EXPECT_FALSE(std::filesystem::exists(vaultFile())) << "nothing was recorded, so nothing was written";
}

TEST_F(TypingHistoryScenario, WithoutAKeyringHistoryIsOffAndNothingReachesTheDisk) {
    useNoKeyring();
    switchHistoryOn();
    launchWriter();
    launchApplication();
    EXPECT_EQ(store().status()->kind, TypingHistoryStore::Status::Kind::unavailable);
    EXPECT_EQ(store().status()->message, TypingHistoryStore::kNoKeyringMessage);

    type(typedText());
    advance(6000);
    EXPECT_TRUE(store().records().empty());
    terminate();

    EXPECT_FALSE(std::filesystem::exists(folder())) << "no file, no folder and no key on disk";
}

}  // namespace
