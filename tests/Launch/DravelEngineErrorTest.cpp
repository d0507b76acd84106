// The whole program on a real desktop with its OpenAI-compatible endpoint
// engine asking a local server of the test's own. The server streams the
// first words of an answer, which show as ghost text with Tab taken, and
// then fails: the ghost text goes, Tab is the application's again, and the
// program goes on to show the next good answer.

#include "tests/Launch/DravelDesktopTest.h"
#include "tests/support/http/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace dravel {
namespace {

using testing::DravelProgram;
using testing::kForcedSuggestion;
using testing::kTabKeysym;
using testing::ReceivedRequest;
using testing::ServerConnection;
using testing::TestHTTPServer;

class DravelEngineErrorTest : public testing::DravelDesktopTest {
protected:
    // What the endpoint does with a completion request.
    enum class Answer {
        completion,     // streams the whole suggestion and ends
        partThenError,  // streams the first words, then an error event
        partThenDrop,   // streams the first words, then closes the connection mid-stream
        serverError,    // refuses with HTTP 500
    };

    void SetUp() override {
        DravelDesktopTest::SetUp();
        if (HasFatalFailure()) return;
        server = std::make_unique<TestHTTPServer>(
            [this](const ReceivedRequest& request, ServerConnection& connection) { serve(request, connection); });
        ASSERT_TRUE(server->bound());
        writeSettings({{"dravelSelectedEngine", "openAICompatible"},
                       {"dravelOpenAICompatibleBaseURL", server->url("/v1")},
                       {"dravelOpenAICompatibleModelName", "tiny"},
                       {"dravelStreamSuggestionsWhileGenerating", true},
                       {"dravelOnboardingCompletedVersion", 2}});
    }
    void TearDown() override {
        release();
        server.reset();
        DravelDesktopTest::TearDown();
    }

    // One streamed chat-completion event carrying `content`.
    static std::string event(const std::string& content) {
        const nlohmann::json chunk{{"object", "chat.completion.chunk"},
                                   {"choices", {{{"index", 0}, {"delta", {{"content", content}}}}}}};
        return "data: " + chunk.dump() + "\n\n";
    }

    void serve(const ReceivedRequest& request, ServerConnection& connection) {
        if (request.method != "POST") {
            connection.respond(200, {{"Content-Type", "application/json"}},
                               R"({"object":"list","data":[{"id":"tiny","object":"model"}]})");
            return;
        }
        const std::vector<std::pair<std::string, std::string>> stream{{"Content-Type", "text/event-stream"}};
        const Answer now = answer.load();
        if (now == Answer::completion) {
            connection.respond(200, stream, event(kForcedSuggestion) + "data: [DONE]\n\n");
            return;
        }
        if (now == Answer::serverError) {
            connection.respond(500, {{"Content-Type", "application/json"}},
                               R"({"error":{"message":"the model is overloaded"}})");
            return;
        }
        connection.startChunked(200, stream);
        connection.chunk(event("sunny and "));
        {
            // The rest waits until the test has seen the first words.
            std::unique_lock lock(mutex);
            releasedChanged.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
        }
        if (now == Answer::partThenError) {
            connection.chunk(R"(data: {"error":{"message":"the model is overloaded"}})" "\n\n");
            connection.endChunks();
        }
        // A dropped connection: the handler returns before the last chunk.
    }

    // From now on a completion request is answered so (the streamed ones
    // hold their ending until `release`).
    void arm(Answer next) {
        {
            std::lock_guard lock(mutex);
            released = false;
        }
        answer = next;
    }
    // Lets the streamed answers end as they were armed to.
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        releasedChanged.notify_all();
    }

    // Types into the view and waits until the application holds it.
    void type(const std::string& text) {
        const std::string expected = app->text("view").value_or("") + text;
        probe->type(text);
        ASSERT_TRUE(waitUntil([&] { return app->text("view") == expected; }, std::chrono::seconds(10)))
            << app->text("view").value_or("(no answer)");
    }

    // Waits until the ghost text shows with Tab taken.
    void expectSuggestionShown(const DravelProgram& dravel) {
        ASSERT_TRUE(waitUntil([&] { return ghostPanelShown(dravel, *app); }, std::chrono::seconds(20)))
            << app->text("view").value_or("(no answer)") << "\n" << recentLog();
        ASSERT_TRUE(waitUntil([&] { return tabHeld(); }, std::chrono::seconds(5))) << recentLog();
    }

    // Waits until the ghost text is gone and Tab is free, and presses Tab:
    // it reaches the application as a tab.
    void expectSuggestionGoneAndTabFree(const DravelProgram& dravel) {
        ASSERT_TRUE(waitUntil([&] { return !ghostPanelShown(dravel, *app); }, std::chrono::seconds(10)))
            << recentLog();
        ASSERT_TRUE(waitUntil([&] { return !tabHeld(); }, std::chrono::seconds(5)))
            << "Tab is still taken after the engine failed\n" << recentLog();
        const std::string before = app->text("view").value_or("");
        probe->key(kTabKeysym);
        EXPECT_TRUE(waitUntil([&] { return app->text("view") == before + "\t"; }, std::chrono::seconds(10)))
            << app->text("view").value_or("(no answer)");
    }

    // How often the program has hidden its ghost text for a failed generation.
    std::size_t hiddenForFailure() const {
        std::size_t count = 0;
        for (const auto& record : records("Overlay hidden"))
            count += record.value("reason", "") == "Overlay hidden because generation failed." ? 1 : 0;
        return count;
    }

    // How many generations the program has logged as failed.
    std::size_t failedGenerations() const { return occurrences("\"stage\":\"failed\""); }

    std::unique_ptr<TestHTTPServer> server;
    std::atomic<Answer> answer{Answer::completion};
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;  // under `mutex`
};

TEST_F(DravelEngineErrorTest, AFailureAfterTheFirstWordsHidesThemAndFreesTheAcceptKeys) {
    auto dravel = startDravel();
    ASSERT_NO_FATAL_FAILURE(focus("view"));
    const struct {
        const char* what;
        Answer answer;
        std::string typed;
    } failures[] = {
        {"an error event", Answer::partThenError, "The weather is "},
        {"a dropped connection", Answer::partThenDrop, "The sky is "},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        arm(failure.answer);
        ASSERT_NO_FATAL_FAILURE(type(failure.typed));
        ASSERT_NO_FATAL_FAILURE(expectSuggestionShown(*dravel));
        const std::size_t hiddenBefore = hiddenForFailure();
        release();
        ASSERT_NO_FATAL_FAILURE(expectSuggestionGoneAndTabFree(*dravel));
        EXPECT_TRUE(waitUntil([&] { return hiddenForFailure() > hiddenBefore; }, std::chrono::seconds(5)))
            << "the ghost text went for another reason\n" << recentLog();
    }

    // A refused request shows nothing and leaves Tab alone.
    arm(Answer::serverError);
    const std::size_t failedBefore = failedGenerations();
    ASSERT_NO_FATAL_FAILURE(type("The lake is "));
    ASSERT_TRUE(waitUntil([&] { return failedGenerations() > failedBefore; }, std::chrono::seconds(20)))
        << recentLog();
    EXPECT_FALSE(ghostPanelShown(*dravel, *app));
    EXPECT_FALSE(tabHeld());

    // The program goes on: a good answer shows again, and Tab takes it.
    arm(Answer::completion);
    ASSERT_NO_FATAL_FAILURE(type("The sea is "));
    ASSERT_NO_FATAL_FAILURE(expectSuggestionShown(*dravel));
    const std::string before = app->text("view").value_or("");
    probe->key(kTabKeysym);
    EXPECT_TRUE(waitUntil([&] { return app->text("view") == before + "sunny"; }, std::chrono::seconds(10)))
        << app->text("view").value_or("(no answer)");
    quit(*dravel);
}

}  // namespace
}  // namespace dravel
