// The endpoint sections of the Engine & Model pane against a real
// llama-server serving the fixture model: connecting, the served model list
// and the choice of a model, a server that has stopped, addresses the
// configuration refuses, and the API key between the pane and the Keychain.

#include "tests/Dravel/ui/settings/EnginePaneFixture.h"

#include "Dravel/engines/OpenAICompatibleCredentialStore.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/keychain/InMemoryKeychain.h"
#include "tests/support/llama-server/LlamaServerPeer.h"

namespace dravel {
namespace {

using namespace platform::ui;
using Phase = OpenAICompatibleConnectionModel::Phase;

class EndpointSectionsTest : public EnginePaneFixture {
protected:
    void SetUp() override {
        EnginePaneFixture::SetUp();
        // The endpoint engine from the start: nothing has connected yet.
        defaults.setString("dravelSelectedEngine", "openAICompatible");
        launch();
    }

    const Phase& phase() { return env().connectionModel().phase().get(); }
    std::string status() { return id("settings.engine.endpoint.statusText").text(); }
    bool settled() { return phase().kind != Phase::Kind::connecting && phase().kind != Phase::Kind::idle; }
    platform::InMemoryKeychain& keychain() { return static_cast<platform::InMemoryKeychain&>(world.keychain()); }
    void typeAddress(const std::string& address) {
        auto field = id("settings.engine.endpoint.url");
        auto cleared = field.clear();
        ASSERT_TRUE(cleared) << description(cleared.error());
        auto typed = field.type(address);
        ASSERT_TRUE(typed) << description(typed.error());
    }
    void connect() {
        ASSERT_TRUE(id("settings.engine.endpoint.connect").click());
        ASSERT_TRUE(pumpUntil([&] { return settled(); })) << status();
    }
    // Whether one of the pane's callouts says `message`.
    bool calloutSays(const std::string& message) {
        for (const auto& callout : inspect.findAll(window(), Query::id("settings.callout")))
            if (callout.find(Query::withText(message))) return true;
        return false;
    }
};

TEST_F(EndpointSectionsTest, ConnectsToLlamaServerAndKeepsATypedModel) {
    dravel::testing::LlamaServerPeer peer(
        dravel::testing::LlamaServerOptions{.modelPath = DRAVEL_ENGINES_TINY_MODEL_PATH, .alias = "tiny"});
    ASSERT_TRUE(peer.ready()) << peer.output();
    settings().setOpenAICompatibleBaseURL(peer.baseURL());

    // Opening the pane connects at once; the empty model name takes the served one.
    openPane();
    ASSERT_TRUE(pumpUntil([&] { return settled(); })) << status();
    EXPECT_EQ(status(), "Connected \u00B7 1 model");
    EXPECT_EQ(id("settings.engine.endpoint.statusText").foreground(), resolve(Color::green_(), ColorScheme::light));
    EXPECT_EQ(settings().openAICompatibleModelName().get(), "tiny");
    EXPECT_EQ(id("settings.engine.endpoint.modelMenu").helpText(), "Choose from 1 discovered models.");
    EXPECT_EQ(id("settings.engine.endpoint.connect").title(), "Refresh");
    EXPECT_FALSE(find(Query::id("settings.callout")));
    EXPECT_FALSE(find(Query::id("settings.engine.endpoint.modelNotListed")));
    EXPECT_EQ(id(settingsItemRowIdentifier(SettingsItem::endpointStatus)).accessibilityLabel(),
              "Server status, Connected \u00B7 1 model, " + peer.baseURL() + "/v1");

    // An identifier the server does not list survives a refresh and is
    // marked as not listed; choosing the served one from the menu clears it.
    auto model = id("settings.engine.endpoint.model");
    ASSERT_TRUE(model.clear());
    ASSERT_TRUE(model.type("my-finetune"));
    connect();
    EXPECT_EQ(settings().openAICompatibleModelName().get(), "my-finetune");
    EXPECT_EQ(id("settings.engine.endpoint.modelNotListed").text(), "\u201Cmy-finetune\u201D is not listed by this server.");
    auto menu = id("settings.engine.endpoint.modelMenu");
    EXPECT_EQ(menu.options(), std::vector<std::string>{"tiny"});
    ASSERT_TRUE(menu.pick("tiny"));
    EXPECT_EQ(settings().openAICompatibleModelName().get(), "tiny");
    EXPECT_FALSE(find(Query::id("settings.engine.endpoint.modelNotListed")));

    // Power pickers offer the served model once.
    ASSERT_TRUE(must(Query{.text = std::string("Switch Based on Power Source"), .role = Role::switchControl}).toggle());
    auto battery = control("On Battery", NodeKind::picker);
    EXPECT_EQ(std::ranges::count(battery.options(), std::string("Endpoint \u00B7 tiny")), 1);
}

TEST_F(EndpointSectionsTest, StoppedServerAndRefusedAddressesShowTheirFailure) {
    std::string address;
    {
        dravel::testing::LlamaServerPeer peer(
            dravel::testing::LlamaServerOptions{.modelPath = DRAVEL_ENGINES_TINY_MODEL_PATH, .alias = "tiny"});
        ASSERT_TRUE(peer.ready()) << peer.output();
        address = peer.baseURL();
        settings().setOpenAICompatibleBaseURL(address);
        settings().setOpenAICompatibleModelName("tiny");
        openPane();
        ASSERT_TRUE(pumpUntil([&] { return settled(); })) << status();
        ASSERT_EQ(phase().kind, Phase::Kind::ready);
    }
    // The server has gone: Refresh fails with the transport's message, in
    // orange, and the pane's callout says the same.
    connect();
    ASSERT_EQ(phase().kind, Phase::Kind::failed);
    EXPECT_EQ(status(), phase().message);
    EXPECT_FALSE(status().empty());
    EXPECT_EQ(id("settings.engine.endpoint.statusText").foreground(), resolve(Color::orange(), ColorScheme::light));
    EXPECT_TRUE(calloutSays(phase().message));
    EXPECT_EQ(id("settings.engine.endpoint.connect").title(), "Connect");

    // Addresses: their privacy notice, and what connecting says.
    struct Case {
        std::string address;
        std::optional<std::string> notice;
        std::optional<std::string> refusal;  // the configuration's message; none: a request is tried
    };
    const std::string publicHTTP = OpenAICompatibleEndpointError::insecurePublicHTTP().description();
    const std::vector<Case> cases{
        {"http://example.com:8080", std::nullopt, publicHTTP},
        {"http://user:secret@8.8.8.8/v1", std::nullopt, OpenAICompatibleEndpointError::invalidBaseURL().description()},
        {"ftp://127.0.0.1:21", std::nullopt, OpenAICompatibleEndpointError::invalidBaseURL().description()},
        {"https://example.com",
         "This server is outside your Mac. Typed text and any enabled context will leave your device.", std::nullopt},
        {"http://192.168.1.20:11434",
         "Dravel will send typed text and any enabled context to this server on your local network.", std::nullopt},
        {address, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        typeAddress(c.address);
        EXPECT_EQ(status(), "Not connected") << c.address;
        auto notice = c.notice ? find(Query::withText(*c.notice)) : std::nullopt;
        EXPECT_EQ(notice.has_value(), c.notice.has_value()) << c.address;
        if (!c.refusal) continue;
        connect();
        EXPECT_EQ(status(), *c.refusal) << c.address;
        EXPECT_EQ(id("settings.engine.endpoint.credentialError").text(), *c.refusal) << c.address;
        EXPECT_TRUE(calloutSays(*c.refusal)) << c.address;
        // The address is read out without its user name and password.
        EXPECT_EQ(id(settingsItemRowIdentifier(SettingsItem::endpointStatus)).accessibilityLabel().find("secret"), std::string::npos);
    }
}

// A key typed for a plain-HTTP server on the local network is refused by
// the client, and the pane says so before anything is sent.
TEST_F(EndpointSectionsTest, KeyForAPlainHTTPServerOnTheNetworkIsNeverSent) {
    settings().setOpenAICompatibleModelName("tiny");
    // The first connection goes to the default address on this machine; the
    // network address is only typed, so nothing leaves the machine.
    openPane();
    ASSERT_TRUE(pumpUntil([&] { return settled(); })) << status();
    typeAddress("http://192.168.1.20:11434");
    const std::string warning = OpenAICompatibleClientError::keyNeedsSecureTransport().description();
    EXPECT_FALSE(shows(warning));
    ASSERT_TRUE(id("settings.engine.endpoint.key").type("sk-secret"));
    EXPECT_TRUE(shows(warning));
    connect();
    EXPECT_EQ(status(), warning);
}

// A Keychain that cannot be read leaves the stored key alone: the key is
// written back only after the user changed it.
TEST_F(EndpointSectionsTest, FailedKeychainReadNeverDeletesTheStoredKey) {
    dravel::testing::LlamaServerPeer peer(
        dravel::testing::LlamaServerOptions{.modelPath = DRAVEL_ENGINES_TINY_MODEL_PATH, .alias = "tiny"});
    ASSERT_TRUE(peer.ready()) << peer.output();
    settings().setOpenAICompatibleBaseURL(peer.baseURL());
    settings().setOpenAICompatibleModelName("tiny");
    auto& store = env().credentialStore();
    ASSERT_TRUE(store.saveAPIKey("sk-stored"));
    const auto revision = settings().endpointCredentialRevision().get();

    keychain().forceStatus(platform::KeychainStatus::interactionNotAllowed);
    openPane();
    EXPECT_EQ(id("settings.engine.endpoint.key").text(), "");
    EXPECT_TRUE(find(Query::id("settings.engine.endpoint.credentialError")));
    ASSERT_TRUE(pumpUntil([&] { return settled(); })) << status();

    // The Keychain answers again; Refresh must not save the empty field.
    keychain().forceStatus(platform::KeychainStatus::success);
    connect();
    EXPECT_EQ(phase().kind, Phase::Kind::ready) << status();
    EXPECT_EQ(store.loadAPIKey().value(), std::optional<std::string>("sk-stored"));
    EXPECT_EQ(settings().endpointCredentialRevision().get(), revision);
    EXPECT_FALSE(id("settings.engine.endpoint.key").text().empty());
    EXPECT_FALSE(find(Query::id("settings.engine.endpoint.credentialError")));

    // A key the user types is saved; Clear deletes it; a refused deletion
    // is shown with the field already empty.
    auto field = id("settings.engine.endpoint.key");
    ASSERT_TRUE(field.clear());
    ASSERT_TRUE(field.type("sk-new"));
    connect();
    EXPECT_EQ(store.loadAPIKey().value(), std::optional<std::string>("sk-new"));
    EXPECT_GT(settings().endpointCredentialRevision().get(), revision);
    keychain().forceStatus(platform::KeychainStatus::interactionNotAllowed);
    ASSERT_TRUE(must(Query::withText("Clear")).click());
    EXPECT_TRUE(find(Query::id("settings.engine.endpoint.credentialError")));
    EXPECT_EQ(id("settings.engine.endpoint.key").text(), "");
    keychain().forceStatus(platform::KeychainStatus::success);
    EXPECT_EQ(store.loadAPIKey().value(), std::optional<std::string>("sk-new"));
    // The empty field is a change still to be saved: the next connection deletes the key.
    connect();
    EXPECT_EQ(store.loadAPIKey().value(), std::nullopt);
}

}  // namespace
}  // namespace dravel
