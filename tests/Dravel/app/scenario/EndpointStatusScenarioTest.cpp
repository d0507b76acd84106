#include "RealEngineScenario.h"

#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Platform/linux/SecretServiceKeychain.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Window.h"
#include "tests/support/http/TestHTTPServer.h"

#include <atomic>
#include <memory>

using namespace dravel;
using namespace dravel::scenario;
using dravel::testing::ReceivedRequest;
using dravel::testing::ServerConnection;
using dravel::testing::TestHTTPServer;
using platform::ui::Query;

namespace {

// The whole application with its own endpoint engine against a small local
// server, on a desktop session without a keyring: what the Engine & Model
// pane says of the server while the user types.
class EndpointStatusScenario : public RealEngineScenario {
protected:
    platform::PlatformServices platformServices() override { return servicesWithKeychain(noKeyring); }

    // Answers the model list with one model, and (chat) completions with a
    // continuation, or with `completionStatus` when it is not 200.
    std::unique_ptr<TestHTTPServer> startServer() {
        return std::make_unique<TestHTTPServer>(
            [this](const ReceivedRequest& request, ServerConnection& c) {
                if (request.target == "/v1/models") return (void)c.respond(200, {}, R"({"data":[{"id":"tiny"}]})");
                if (completionStatus != 200) return (void)c.respond(completionStatus, {}, "");
                const std::string choice = request.target == "/v1/chat/completions"
                                               ? R"({"delta":{"content":" agenda for the week"}})"
                                               : R"({"text":" agenda for the week"})";
                c.respond(200, {{"Content-Type", "text/event-stream"}},
                          "data: {\"choices\":[" + choice + "]}\n\ndata: [DONE]\n\n");
            });
    }

    void chooseEndpoint(int port) {
        settings().setOpenAICompatibleBaseURL("http://127.0.0.1:" + std::to_string(port));
        settings().setOpenAICompatibleModelName("tiny");
        settings().setSelectedEngine(SuggestionEngineKind::openAICompatible);
    }

    std::string status() { return environment().connectionModel().phase().get().statusText(); }
    bool statusIs(const std::string& expected) {
        return pumpUntil([&] { return status() == expected; }, std::chrono::seconds(30));
    }

    // The settings window, open at its Engine & Model pane.
    platform::ui::Window& enginePane() {
        delegate->showSettingsWindow();
        advance(100);
        auto* window = environment().settingsCoordinator().window();
        if (!window) throw std::runtime_error("no settings window");
        auto category = inspect.find(*window, Query::id("settings.category." +
                                                         std::string(rawValue(SettingsCategory::engineAndModel))));
        if (!category || !category->click()) throw std::runtime_error("no Engine & Model pane");
        advance(100);
        return *window;
    }

    platform::SecretServiceKeychain noKeyring{std::map<std::string, std::string, std::less<>>{{"HOME", "/nonexistent"}}};
    std::atomic<int> completionStatus{200};
    platform::ui::Inspector inspect{ui};
};

// Without a keyring the request goes without a key; the server refuses it
// while its model list still answers. The pane says so instead of
// "Connected", and says in full why no key was read.
TEST_F(EndpointStatusScenario, ARefusedRequestShowsWhyNoKeyWasSent) {
    auto server = startServer();
    completionStatus = 401;
    launchWriter();
    launch({"Dravel"}, {}, false);
    chooseEndpoint(server->port());
    ASSERT_TRUE(statusIs("Connected \u00B7 1 model")) << status();

    typeSlowly("The meeting tomorrow is about the");
    const std::string noKey =
        "The endpoint API key could not be read: No keychain is available. Make sure a Secret Service (such as GNOME "
        "Keyring) is running.";
    ASSERT_TRUE(statusIs("The endpoint returned HTTP 401. " + noKey)) << status();
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(hideReason(), "Overlay hidden because generation failed.");
    auto& pane = enginePane();
    auto line = inspect.find(pane, Query::id("settings.engine.endpoint.statusText"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "The endpoint returned HTTP 401. " + noKey);
    // The status line keeps to its two lines; the reason shows whole below
    // the key field.
    auto reason = inspect.find(pane, Query::withText(noKey));
    ASSERT_TRUE(reason) << "no callout with the reason";
    EXPECT_FALSE(reason->isTruncated());
    EXPECT_FALSE(reason->isHidden());
}

}  // namespace
