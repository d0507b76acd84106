// The endpoint client, connection model, engine and preload against small
// local servers that misbehave on purpose.

#include "Dravel/engines/EndpointServiceProviders.h"
#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Dravel/engines/OpenAICompatibleCredentialStore.h"
#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleSuggestionEngine.h"
#include "Platform/linux/SecretServiceKeychain.h"
#include "tests/support/http/TestHTTPServer.h"
#include "tests/Dravel/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace dravel {
namespace {

using testing::ReceivedRequest;
using testing::ServerConnection;
using testing::TestHTTPServer;
using Headers = std::vector<std::pair<std::string, std::string>>;

const Headers kSSE{{"Content-Type", "text/event-stream"}};

OpenAICompatibleEndpointConfiguration configurationFor(const TestHTTPServer& server,
                                                       OpenAICompatibleAPIMode mode = OpenAICompatibleAPIMode::completions,
                                                       std::string model = "tiny") {
    return *OpenAICompatibleEndpointConfiguration::make("http://127.0.0.1:" + std::to_string(server.port()), model, mode);
}

struct StreamOutcome {
    std::optional<std::expected<std::string, OpenAICompatibleAPIFailure>> result;
    std::vector<std::string> partials;
};

class EndpointLocalServerTest : public ::testing::Test {
protected:
    testing::NetworkFixture net;
    OpenAICompatibleAPIClient client{net.http, net.runLoop};

    StreamOutcome stream(const OpenAICompatibleEndpointConfiguration& configuration,
                         std::optional<std::string> key = std::nullopt,
                         platform::CancellationToken token = platform::CancellationToken(),
                         std::function<void()> afterFirstPartial = {}) {
        StreamOutcome outcome;
        client.streamCompletion(
            configuration, key, "Hello", 8, 0.2, 0.9,
            [&](const std::string& text) {
                outcome.partials.push_back(text);
                if (afterFirstPartial && outcome.partials.size() == 1) afterFirstPartial();
            },
            token, [&](auto result) { outcome.result = std::move(result); });
        EXPECT_TRUE(net.runLoop.runUntil([&] { return outcome.result.has_value(); }, std::chrono::seconds(20)));
        return outcome;
    }

    // The engine against `server` with the key from `store`, whose refusals
    // say why no key could be read.
    std::unique_ptr<OpenAICompatibleSuggestionEngine> engineFor(const TestHTTPServer& server,
                                                                KeychainOpenAICompatibleCredentialStore& store) {
        auto engine = std::make_unique<OpenAICompatibleSuggestionEngine>(
            client,
            [&server]() -> std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleAPIFailure> {
                return configurationFor(server);
            },
            makeEndpointAPIKeyProvider([&store] { return &store; }), net.clock,
            OpenAICompatibleEngineLoggers{testing::CapturedLogger("s").logger, testing::CapturedLogger("l").logger,
                                          testing::CapturedLogger("r").logger});
        engine->setAPIKeyProblemProvider([&store]() -> std::optional<std::string> {
            if (auto problem = store.lastReadProblem()) return problem->description();
            return std::nullopt;
        });
        return engine;
    }
};

TEST_F(EndpointLocalServerTest, StreamErrorsCarryTheirUserFacingText) {
    struct Case {
        const char* name;
        std::function<void(ServerConnection&)> respond;
        const char* description;
    };
    const Case cases[] = {
        {"bad status", [](ServerConnection& c) { c.respond(401, {}, R"({"error":"no"})"); },
         "The endpoint returned HTTP 401."},
        {"error event",
         [](ServerConnection& c) {
             c.startChunked(200, kSSE);
             c.chunk("data: {\"choices\":[{\"text\":\"He\"}]}\n\n");
             c.chunk("data: {\"error\":{\"message\":\"model exploded\"}}\n\n");
             c.endChunks();
         },
         "The endpoint reported an error: model exploded"},
        {"malformed json",
         [](ServerConnection& c) {
             c.startChunked(200, kSSE);
             c.chunk("data: {\"choices\":[{\"text\":\n\n");
             c.endChunks();
         },
         "The endpoint returned an invalid OpenAI-compatible response."},
        {"comments only",
         [](ServerConnection& c) {
             c.startChunked(200, kSSE);
             c.chunk(": ping\n\n: ping\n\n");
             c.endChunks();
         },
         "The endpoint returned an invalid OpenAI-compatible response."},
        {"broken stream",
         [](ServerConnection& c) {
             c.startChunked(200, kSSE);
             c.chunk("data: {\"choices\":[{\"text\":\"He\"}]}\n\n");
             c.write("400\r\ndata: {\"cho");  // a chunk announced longer than what comes, then the cut
         },
         // libcurl's own reason follows, in its words.
         "The connection to the server was lost ("},
        {"not http", [](ServerConnection& c) { c.write("garbage, no status line\r\n\r\n"); },
         "The server sent a response that could not be understood."},
        {"endless refused body",
         [](ServerConnection& c) {
             bool alive = c.startChunked(500, kSSE);
             while (alive) alive = c.chunk(std::string(4096, 'e'));
         },
         "The endpoint returned HTTP 500."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) { testCase.respond(c); });
        auto outcome = stream(configurationFor(server));
        ASSERT_TRUE(outcome.result.has_value());
        ASSERT_FALSE(outcome.result->has_value());
        EXPECT_TRUE(outcome.result->error().description().starts_with(testCase.description))
            << outcome.result->error().description();
    }
}

TEST_F(EndpointLocalServerTest, PartialsGrowAndATextWithoutDoneIsReturned) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.startChunked(200, kSSE);
        c.chunk("data: {\"choices\":[{\"text\":\"He\"}]}\n\ndata:{\"choices\":[{\"text\":\"llo\"}]}\n\n");
        c.endChunks();
    });
    auto outcome = stream(configurationFor(server), std::string("  sk-test  "));
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    EXPECT_EQ(**outcome.result, "Hello");
    EXPECT_EQ(outcome.partials, (std::vector<std::string>{"He", "Hello"}));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/v1/completions");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
}

TEST_F(EndpointLocalServerTest, AnEndlessStreamStopsAtTheTokenLimitAndClosesTheConnection) {
    std::promise<void> peerClosedPromise;
    auto peerClosed = peerClosedPromise.get_future();
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) {
        bool alive = c.startChunked(200, kSSE);
        while (alive) alive = c.chunk(": ping\n\ndata: {\"choices\":[{\"text\":\"w \"}]}\n\n");
        peerClosedPromise.set_value();
    });
    auto outcome = stream(configurationFor(server));  // asks for 8 tokens
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    EXPECT_EQ(**outcome.result, "w w w w w w w w ");
    EXPECT_EQ(outcome.partials.size(), 8u);
    EXPECT_EQ(peerClosed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(EndpointLocalServerTest, DoneBeforeAnyTextGivesAnEmptyText) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& c) {
        c.respond(200, kSSE, "data: [DONE]\n\n");
    });
    auto outcome = stream(configurationFor(server, OpenAICompatibleAPIMode::chatCompletions), std::string(" \n"));
    ASSERT_TRUE(outcome.result && outcome.result->has_value());
    EXPECT_EQ(**outcome.result, "");
    EXPECT_FALSE(server.requests().at(0).hasHeader("Authorization"));
    EXPECT_EQ(server.requests().at(0).target, "/v1/chat/completions");
}

TEST_F(EndpointLocalServerTest, RedirectElsewhereIsNotFollowedAndTheKeyStaysHome) {
    TestHTTPServer elsewhere([](const ReceivedRequest&, ServerConnection& c) { c.respond(200, kSSE, "data: [DONE]\n\n"); });
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) {
        c.respond(302, {{"Location", elsewhere.url("/v1/completions")}}, "");
    });
    auto outcome = stream(configurationFor(server), std::string("sk-secret"));
    ASSERT_TRUE(outcome.result && !outcome.result->has_value());
    EXPECT_EQ(outcome.result->error().description(), "The endpoint returned HTTP 302.");
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(EndpointLocalServerTest, KeyWithALineBreakIsRefusedBeforeAnyTraffic) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& c) { c.respond(200, kSSE, "data: [DONE]\n\n"); });
    auto outcome = stream(configurationFor(server), std::string("sk-1\r\nX-Evil: 1"));
    ASSERT_TRUE(outcome.result && !outcome.result->has_value());
    EXPECT_EQ(outcome.result->error().client, OpenAICompatibleClientError::invalidAPIKey());
    EXPECT_TRUE(server.requests().empty());
}

// Over plain HTTP a key goes only to this machine: a server that the
// address places on the local network gets no request at all while a key is
// set, and the same request without a key, or to a loopback address, goes out.
TEST_F(EndpointLocalServerTest, KeyOverPlainHTTPGoesOnlyToThisMachine) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& c) { c.respond(200, kSSE, "data: [DONE]\n\n"); });
    const EndpointURL url{"http", "127.0.0.1", std::to_string(server.port()), "/v1"};
    struct Case {
        OpenAICompatibleHostScope scope;
        std::optional<std::string> key;
        bool sent;
    };
    const std::vector<Case> cases{
        {OpenAICompatibleHostScope::localNetwork, "sk-secret", false},
        {OpenAICompatibleHostScope::localNetwork, std::nullopt, true},
        {OpenAICompatibleHostScope::localNetwork, "   ", true},
        {OpenAICompatibleHostScope::loopback, "sk-secret", true},
    };
    std::size_t expectedRequests = 0;
    for (const auto& c : cases) {
        OpenAICompatibleEndpointConfiguration configuration(url, "tiny", OpenAICompatibleAPIMode::completions, c.scope);
        auto outcome = stream(configuration, c.key);
        ASSERT_TRUE(outcome.result);
        if (c.sent) ++expectedRequests;
        ASSERT_EQ(server.requests().size(), expectedRequests) << toString(c.scope);
        if (!c.sent) {
            ASSERT_FALSE(outcome.result->has_value());
            EXPECT_EQ(outcome.result->error().client, OpenAICompatibleClientError::keyNeedsSecureTransport());
        } else {
            EXPECT_TRUE(outcome.result->has_value()) << toString(c.scope);
        }
    }
    // The model list obeys the same rule.
    std::optional<std::expected<std::vector<OpenAICompatibleModelOption>, OpenAICompatibleAPIFailure>> models;
    client.fetchModels(OpenAICompatibleEndpointConfiguration(url, "", OpenAICompatibleAPIMode::completions,
                                                             OpenAICompatibleHostScope::localNetwork),
                       std::string("sk-secret"), platform::CancellationToken(), [&](auto r) { models = std::move(r); });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return models.has_value(); }, std::chrono::seconds(20)));
    ASSERT_FALSE(models->has_value());
    EXPECT_EQ(models->error().client, OpenAICompatibleClientError::keyNeedsSecureTransport());
    EXPECT_EQ(server.requests().size(), expectedRequests);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer sk-secret");
}

TEST_F(EndpointLocalServerTest, CancellingAStalledStreamEndsItAsCancelled) {
    std::atomic<bool> release{false};
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) {
        c.startChunked(200, kSSE);
        c.chunk("data: {\"choices\":[{\"text\":\"He\"}]}\n\n");
        c.waitForPeerClose(std::chrono::seconds(10));
        release = true;
    });
    platform::CancellationToken token;
    auto outcome = stream(configurationFor(server), std::nullopt, token, [&] { token.cancel(); });
    ASSERT_TRUE(outcome.result && !outcome.result->has_value());
    EXPECT_TRUE(outcome.result->error().isTransferCancelled() ||
                outcome.result->error().kind == OpenAICompatibleAPIFailure::Kind::cancelled);
    EXPECT_EQ(outcome.partials, std::vector<std::string>{"He"});
}

TEST_F(EndpointLocalServerTest, ModelListIsSortedAndItsFailuresDescribed) {
    std::string body = R"({"object":"list","data":[{"id":"b"},{"id":"A","owned_by":"x"},{"id":"a"}]})";
    int status = 200;
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) { c.respond(status, {}, body); });
    auto fetch = [&] {
        std::optional<std::expected<std::vector<OpenAICompatibleModelOption>, OpenAICompatibleAPIFailure>> result;
        client.fetchModels(configurationFor(server), std::nullopt, {}, [&](auto r) { result = std::move(r); });
        EXPECT_TRUE(net.runLoop.runUntil([&] { return result.has_value(); }));
        return *result;
    };
    auto models = fetch();
    ASSERT_TRUE(models.has_value());
    EXPECT_EQ(*models, (std::vector<OpenAICompatibleModelOption>{{"A"}, {"a"}, {"b"}}));
    EXPECT_EQ(server.requests().at(0).target, "/v1/models");

    status = 401;
    EXPECT_EQ(fetch().error().description(), "The endpoint returned HTTP 401.");
    status = 200;
    body = R"({"data":[{"name":"x"}]})";
    EXPECT_EQ(fetch().error().kind, OpenAICompatibleAPIFailure::Kind::decoding);
}

TEST_F(EndpointLocalServerTest, ConnectionModelPublishesOnlyTheNewestRefresh) {
    std::atomic<int> calls{0};
    // The first request is answered only after the second: the first answers last.
    std::promise<void> secondAnswered;
    std::shared_future<void> secondAnsweredFuture = secondAnswered.get_future().share();
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) {
        int call = ++calls;
        if (call == 1) (void)secondAnsweredFuture.wait_for(std::chrono::seconds(10));
        c.respond(200, {}, call == 1 ? R"({"data":[{"id":"old"}]})" : R"({"data":[{"id":"new"},{"id":"two"}]})");
        if (call == 2) secondAnswered.set_value();
    });
    OpenAICompatibleConnectionModel model(client);
    int finished = 0;
    model.refresh(configurationFor(server), std::nullopt, {}, [&] { ++finished; });
    EXPECT_EQ(model.phase().get().kind, OpenAICompatibleConnectionModel::Phase::Kind::connecting);
    ASSERT_TRUE(server.waitForRequests(1));
    model.refresh(configurationFor(server), std::nullopt, {}, [&] { ++finished; });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished == 2; }));
    EXPECT_EQ(model.phase().get(), OpenAICompatibleConnectionModel::Phase::ready({{"new"}, {"two"}}));

    // A refresh from ready retains the models while it waits; markFailed wins over a late answer.
    model.refresh(configurationFor(server), std::nullopt, {}, [&] { ++finished; });
    EXPECT_EQ(model.phase().get(), OpenAICompatibleConnectionModel::Phase::connecting({{"new"}, {"two"}}));
    model.markFailed("Key rejected");
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished == 3; }));
    EXPECT_EQ(model.phase().get(), OpenAICompatibleConnectionModel::Phase::failed("Key rejected"));
}

TEST_F(EndpointLocalServerTest, CancelledNewestRefreshRestoresThePhaseItReplaced) {
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) {
        c.waitForPeerClose(std::chrono::seconds(10));
    });
    OpenAICompatibleConnectionModel model(client);
    model.markFailed("earlier failure");
    platform::CancellationToken token;
    bool finished = false;
    model.refresh(configurationFor(server), std::nullopt, token, [&] { finished = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    token.cancel();
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished; }));
    EXPECT_EQ(model.phase().get(), OpenAICompatibleConnectionModel::Phase::failed("earlier failure"));
    EXPECT_NE(model.phase().get().statusText(), "Connecting\u2026");
}

TEST_F(EndpointLocalServerTest, EngineMapsFailuresAndLogsNoKey) {
    TestHTTPServer server([](const ReceivedRequest&, ServerConnection& c) { c.respond(401, {}, ""); });
    testing::CapturedLogger suggestion("com.dravel.suggestion");
    testing::CapturedLogger llmIO("com.dravel.llm-io");
    testing::CapturedLogger runtime("com.dravel.runtime");
    std::string baseURL = "http://127.0.0.1:" + std::to_string(server.port());
    std::string model = "tiny";
    OpenAICompatibleSuggestionEngine engine(
        client,
        [&]() -> std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleAPIFailure> {
            auto c = OpenAICompatibleEndpointConfiguration::make(baseURL, model, OpenAICompatibleAPIMode::completions);
            if (!c) return std::unexpected(OpenAICompatibleAPIFailure::fromEndpoint(c.error()));
            return *c;
        },
        []() -> std::expected<std::optional<std::string>, OpenAICompatibleAPIFailure> { return std::string("sk-hidden"); },
        net.clock, {suggestion.logger, llmIO.logger, runtime.logger});
    auto run = [&] {
        std::optional<SuggestionGenerationOutcome> outcome;
        engine.generateSuggestion(testing::makeRequest(), [&](auto o) { outcome = std::move(o); });
        EXPECT_TRUE(net.runLoop.runUntil([&] { return outcome.has_value(); }));
        return *outcome;
    };
    EXPECT_EQ(run().error(), SuggestionClientError::generationFailed("The endpoint returned HTTP 401."));
    EXPECT_TRUE(suggestion.handler->contains("OpenAI-compatible endpoint failed: The endpoint returned HTTP 401."));

    model = "";
    EXPECT_EQ(run().error(), SuggestionClientError::unavailable("Choose or enter a model before generating suggestions."));
    baseURL = "http://10.0.0.2/v1?";
    suggestion.handler->clear();
    EXPECT_EQ(run().error(), SuggestionClientError::unavailable(
                                 "Enter an HTTP or HTTPS base URL without credentials, a query, or a fragment."));
    EXPECT_FALSE(suggestion.handler->contains("OpenAI-compatible endpoint generating"));
    for (const auto* handler : {suggestion.handler.get(), llmIO.handler.get(), runtime.handler.get()})
        for (const auto& record : handler->records()) {
            EXPECT_EQ(record.message.find("sk-hidden"), std::string::npos);
            for (const auto& [key, value] : record.metadata) EXPECT_EQ(value.description().find("sk-hidden"), std::string::npos);
        }
}

TEST_F(EndpointLocalServerTest, WithoutAKeychainTheEngineAsksWithoutAKeyAndARefusalSaysWhy) {
    int status = 200;
    TestHTTPServer server([&](const ReceivedRequest&, ServerConnection& c) {
        if (status != 200) return (void)c.respond(status, {}, "");
        c.respond(200, kSSE, "data: {\"choices\":[{\"text\":\" for the\"}]}\n\ndata: [DONE]\n\n");
    });
    platform::SecretServiceKeychain keychain(std::map<std::string, std::string, std::less<>>{});  // no session bus
    KeychainOpenAICompatibleCredentialStore store(keychain, "svc");
    auto engine = engineFor(server, store);
    auto run = [&] {
        std::optional<SuggestionGenerationOutcome> outcome;
        engine->generateSuggestion(testing::makeRequest(), [&](auto o) { outcome = std::move(o); });
        EXPECT_TRUE(net.runLoop.runUntil([&] { return outcome.has_value(); }));
        return *outcome;
    };
    auto answered = run();
    ASSERT_TRUE(answered.has_value()) << answered.error().description();
    EXPECT_EQ(answered->rawText, " for the");
    EXPECT_FALSE(server.requests().at(0).hasHeader("Authorization"));

    OpenAICompatibleConnectionModel connection(client);
    connection.setAPIKeyProblemProvider([&]() -> std::optional<std::string> {
        if (auto problem = store.lastReadProblem()) return problem->description();
        return std::nullopt;
    });
    for (int refusal : {401, 403}) {
        SCOPED_TRACE(refusal);
        status = refusal;
        const std::string expected = "The endpoint returned HTTP " + std::to_string(refusal) +
                                     ". The endpoint API key could not be read: No keychain is available. Make sure "
                                     "a Secret Service (such as GNOME Keyring) is running.";
        auto refused = run();
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().description(), expected);

        bool finished = false;
        connection.refresh(configurationFor(server), *store.loadAPIKey(), {}, [&] { finished = true; });
        ASSERT_TRUE(net.runLoop.runUntil([&] { return finished; }));
        EXPECT_EQ(connection.phase().get(), OpenAICompatibleConnectionModel::Phase::failed(expected));
    }
}

TEST_F(EndpointLocalServerTest, TheConnectionStatusFollowsTheNewestRequest) {
    // Checked before any server listened: "Could not connect" for now.
    OpenAICompatibleConnectionModel connection(client);
    std::optional<OpenAICompatibleEndpointConfiguration> early;
    {
        TestHTTPServer gone([](const ReceivedRequest&, ServerConnection& c) { c.respond(200, {}, ""); });
        early = configurationFor(gone);
    }
    bool checked = false;
    connection.refresh(*early, std::nullopt, {}, [&] { checked = true; });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return checked; }));
    ASSERT_EQ(connection.phase().get().kind, OpenAICompatibleConnectionModel::Phase::Kind::failed);

    std::atomic<int> completionStatus{200};
    TestHTTPServer server([&](const ReceivedRequest& request, ServerConnection& c) {
        if (request.target == "/v1/models") return (void)c.respond(200, {}, R"({"data":[{"id":"tiny"}]})");
        if (completionStatus != 200) return (void)c.respond(completionStatus, {}, "");
        c.respond(200, kSSE, "data: {\"choices\":[{\"text\":\" for the\"}]}\n\ndata: [DONE]\n\n");
    });
    platform::SecretServiceKeychain keychain(std::map<std::string, std::string, std::less<>>{});  // no session bus
    KeychainOpenAICompatibleCredentialStore store(keychain, "svc");
    auto keyProblem = [&]() -> std::optional<std::string> {
        if (auto problem = store.lastReadProblem()) return problem->description();
        return std::nullopt;
    };
    auto engine = engineFor(server, store);
    connection.setAPIKeyProblemProvider(keyProblem);
    engine->setRequestOutcomeObserver([&](const auto& configuration, const auto& key, const auto& failure) {
        connection.followRequestOutcome(configuration, key, failure);
    });
    auto run = [&] {
        std::optional<SuggestionGenerationOutcome> outcome;
        engine->generateSuggestion(testing::makeRequest(), [&](auto o) { outcome = std::move(o); });
        EXPECT_TRUE(net.runLoop.runUntil([&] { return outcome.has_value(); }));
        return *outcome;
    };
    const auto ready = OpenAICompatibleConnectionModel::Phase::ready({{"tiny"}});

    // The server answers: the status checks again and says so.
    ASSERT_TRUE(run().has_value());
    ASSERT_TRUE(net.runLoop.runUntil([&] { return connection.phase().get() == ready; }))
        << connection.phase().get().statusText();

    // A refused request shows its reason, the unreadable key included,
    // although the model list still answers.
    completionStatus = 401;
    ASSERT_FALSE(run().has_value());
    EXPECT_EQ(connection.phase().get().statusText(),
              "The endpoint returned HTTP 401. The endpoint API key could not be read: No keychain is available. "
              "Make sure a Secret Service (such as GNOME Keyring) is running.");

    // And an answer again brings "Connected" back.
    completionStatus = 200;
    ASSERT_TRUE(run().has_value());
    ASSERT_TRUE(net.runLoop.runUntil([&] { return connection.phase().get() == ready; }))
        << connection.phase().get().statusText();
}

TEST_F(EndpointLocalServerTest, OllamaPreloadRunsOneFlightPerModel) {
    std::atomic<int> calls{0};
    // The first preload is answered only once every prewarm of the burst has
    // asked for one.
    std::promise<void> burstAsked;
    std::shared_future<void> burstAskedFuture = burstAsked.get_future().share();
    TestHTTPServer server(
        [&](const ReceivedRequest&, ServerConnection& c) {
            ++calls;
            (void)burstAskedFuture.wait_for(std::chrono::seconds(10));
            c.respond(200, {{"Content-Type", "application/json"}}, R"({"done":true})");
        },
        11434);
    if (!server.bound()) GTEST_SKIP() << "port 11434 is taken on this machine";
    testing::CapturedLogger runtime("com.dravel.runtime");
    std::string baseURL = "http://127.0.0.1:11434";
    std::string model = "qwen";
    OpenAICompatibleSuggestionEngine engine(
        client,
        [&]() -> std::expected<OpenAICompatibleEndpointConfiguration, OpenAICompatibleAPIFailure> {
            auto c = OpenAICompatibleEndpointConfiguration::make(baseURL, model, OpenAICompatibleAPIMode::completions);
            if (!c) return std::unexpected(OpenAICompatibleAPIFailure::fromEndpoint(c.error()));
            return *c;
        },
        []() -> std::expected<std::optional<std::string>, OpenAICompatibleAPIFailure> { return std::nullopt; },
        net.clock, {testing::CapturedLogger("s").logger, testing::CapturedLogger("l").logger, runtime.logger});
    int finished = 0;
    for (int i = 0; i < 3; ++i) engine.prewarm([&] { ++finished; });
    burstAsked.set_value();
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished == 3; }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(engine.preloadWorkController().hasFlight("qwen"));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/api/generate");
    EXPECT_EQ(request.body, R"({"model":"qwen","prompt":"","stream":false,"keep_alive":-1})");
    EXPECT_TRUE(runtime.handler->contains("Preloaded default Ollama model"));

    engine.prewarm([&] { ++finished; });  // a finished flight leaves nothing behind
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished == 4; }));
    EXPECT_EQ(calls.load(), 2);

    model = "";
    engine.prewarm([&] { ++finished; });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished == 5; }));
    EXPECT_TRUE(runtime.handler->contains(
        "Default Ollama model preload failed: Choose or enter a model before generating suggestions."));
    EXPECT_EQ(engine.preloadWorkController().flightCount(), 0u);

    baseURL = "http://localhost:11434/v1";
    model = "qwen";
    engine.prewarm([&] { ++finished; });
    ASSERT_TRUE(net.runLoop.runUntil([&] { return finished == 6; }));
    EXPECT_EQ(calls.load(), 2);
    baseURL = "http://8.8.8.8:11434";
    engine.prewarm([&] { ++finished; });
    EXPECT_TRUE(runtime.handler->contains("Default Ollama preload configuration failed: Public endpoints must use HTTPS. "
                                          "HTTP is limited to this Mac or the local network."));
}

}  // namespace
}  // namespace dravel
