#include "Dravel/models/HuggingFaceSearchService.h"
#include "FakeModelHub.h"

#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace dravel {
namespace {

struct ScriptedHub {
    struct Call {
        std::string query;
        int offset;
        HuggingFaceAPIClient::Completion<std::vector<HFModelSearchResult>> answer;
    };
    std::vector<Call> calls;
    std::vector<HuggingFaceAPIClient::Completion<std::vector<HFRepoFile>>> listings;
};

std::vector<HFModelSearchResult> page(int n, int from = 0) {
    std::vector<HFModelSearchResult> out;
    for (int i = 0; i < n; ++i) out.push_back({"o/m" + std::to_string(from + i), 1, 1});
    return out;
}

class HuggingFaceSearchServiceTest : public ::testing::Test {
protected:
    ScriptedHub hub;
    HuggingFaceSearchService service{
        [this](const std::string& q, int limit, int offset, platform::CancellationToken, auto answer) {
            EXPECT_EQ(limit, 20);
            hub.calls.push_back({q, offset, std::move(answer)});
        },
        [this](const std::string&, platform::CancellationToken, auto answer) { hub.listings.push_back(std::move(answer)); },
        "https://hub.test"};
};

TEST_F(HuggingFaceSearchServiceTest, PagesTheQueryThatProducedTheList) {
    service.searchQuery.set(" \tqwen coder ");
    service.search();
    ASSERT_EQ(hub.calls.size(), 1u);
    EXPECT_EQ(hub.calls[0].query, "qwen coder");
    hub.calls[0].answer(page(20));
    EXPECT_TRUE(service.showsLoadMore());
    service.searchQuery.set("llama");  // edited but not submitted
    service.loadMore();
    ASSERT_EQ(hub.calls.size(), 2u);
    EXPECT_EQ(hub.calls[1].query, "qwen coder");
    EXPECT_EQ(hub.calls[1].offset, 20);
    hub.calls[1].answer(page(0));
    EXPECT_EQ(service.browseState.get().results.size(), 20u);
    EXPECT_FALSE(service.showsLoadMore());
}

TEST_F(HuggingFaceSearchServiceTest, FirstPagesAndEmptyQueries) {
    struct Case {
        int n;
        HuggingFaceBrowseState::Search search;
        bool more;
    } cases[] = {{20, HuggingFaceBrowseState::Search::results, true},
                 {19, HuggingFaceBrowseState::Search::results, false},
                 {0, HuggingFaceBrowseState::Search::noResults, false}};
    for (const auto& c : cases) {
        service.searchQuery.set("q");
        service.search();
        hub.calls.back().answer(page(c.n));
        EXPECT_EQ(service.browseState.get().search, c.search);
        EXPECT_EQ(service.showsLoadMore(), c.more);
    }
    auto before = hub.calls.size();
    service.searchQuery.set(" \t ");
    service.search();
    EXPECT_EQ(hub.calls.size(), before);
}

TEST_F(HuggingFaceSearchServiceTest, RepositoryFilesLateAnswersAndDownloadableModels) {
    service.loadRepoFiles("o/a");
    service.loadRepoFiles("o/b");
    hub.listings[0](std::vector<HFRepoFile>{{"x.gguf", 1}});  // for A: dropped
    EXPECT_EQ(service.browseState.get().detail, HuggingFaceBrowseState::Detail::loading);
    // Names that would show other than they are (reversed by a bidirectional
    // control, hiding a C1 control) are not listed.
    hub.listings[1](std::vector<HFRepoFile>{{"README.md", 1}, {"config.json", 1}, {"Model-Q8_0.GGUF", 1},
                                            {"model-q4_k_m.gguf", 1}, {"model-10.gguf", 1}, {"model-2.gguf", 1},
                                            {"safe\u202Efugg.gguf", 1}, {"model\u0085.gguf", 1},
                                            {"quant/\u2067x.gguf", 1}});
    std::vector<std::string> order;
    for (const auto& file : service.browseState.get().ggufFiles) order.push_back(file.path);
    EXPECT_EQ(order, (std::vector<std::string>{"model-2.gguf", "model-10.gguf", "model-q4_k_m.gguf", "Model-Q8_0.GGUF"}));
    EXPECT_EQ(service.selectedRepoId(), "o/b");

    HFRepoFile file{"Model-Q4_K_M.gguf", 2147483648, "file", std::string(64, 'a')};
    auto model = service.downloadableModel(file, "owner/name");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->filename, "Model-Q4_K_M.gguf");
    EXPECT_DOUBLE_EQ(model->approximateSizeInGigabytes, 2.0);
    EXPECT_EQ(model->expectedSizeBytes, 2147483648);
    EXPECT_EQ(model->downloadURL, "https://hub.test/owner/name/resolve/main/Model-Q4_K_M.gguf?download=true");
    EXPECT_FALSE(service.downloadableModel(HFRepoFile{"../../x.gguf", 1}, "owner/name"));
    EXPECT_FALSE(service.downloadableModel(HFRepoFile{"x.gguf", 1}, "../evil"));
}

TEST(HuggingFaceAPIClientTest, SpeaksTheHubsJSONOverHTTP) {
    testing::FakeModelHub fake;
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 1};
    platform::ThreadPoolExecutor executor{1};
    platform::CurlHTTPClient http{executor, clock};
    HuggingFaceAPIClient client{http, loop, fake.origin()};
    EXPECT_EQ(HuggingFaceAPIClient::searchURL("https://h", "qwen coder", 20, 40),
              "https://h/api/models?filter=gguf&search=qwen%20coder&sort=downloads&direction=-1&limit=20&offset=40");
    std::optional<std::expected<std::vector<HFModelSearchResult>, HuggingFaceAPIError>> results;
    client.searchModels("qwen", 20, 0, {}, [&](auto answer) { results = std::move(answer); });
    std::optional<std::expected<std::vector<HFRepoFile>, HuggingFaceAPIError>> files;
    client.fetchRepoFiles("owner/repo", {}, [&](auto answer) { files = std::move(answer); });
    ASSERT_TRUE(loop.runUntil([&] { return results && files; }));
    ASSERT_TRUE(*results);
    EXPECT_EQ((**results)[0], (HFModelSearchResult{"owner/repo", 1500, 3}));
    ASSERT_TRUE(*files);
    ASSERT_EQ((*files)->size(), 2u);
    EXPECT_EQ((**files)[1].lfsSha256, platform::hexString(platform::SHA256::hash(fake.body())));

    EXPECT_EQ(HuggingFaceAPIClient::decodeSearch(R"([{"id":"a","downloads":1}])").error().kind,
              HuggingFaceAPIError::Kind::decodingFailed);
    EXPECT_TRUE(HuggingFaceAPIClient::decodeSearch("[]")->empty());
    EXPECT_EQ((HuggingFaceAPIError{HuggingFaceAPIError::Kind::httpError, 404}).description(), "HuggingFace returned HTTP 404.");
    EXPECT_EQ((HFRepoFile{"x", 1073741824}).formattedSize(), "1.0 GB");
    EXPECT_EQ((HFRepoFile{"x", 1073741823}).formattedSize(), "1024 MB");
}

TEST(HuggingFaceAPIClientTest, AListingSentByteByByteEndsAtTheRequestsDeadline) {
    // Each byte comes well within the inactivity limit; the listing would
    // take hours.
    const std::string listing = "[" + std::string(100000, ' ') + "]";
    std::atomic<std::size_t> sent{0};
    testing::TestHTTPServer trickle([&](const testing::ReceivedRequest&, testing::ServerConnection& connection) {
        bool open = connection.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(listing.size()) + "\r\n\r\n");
        for (std::size_t i = 0; open && i < listing.size(); ++i) {
            open = connection.write(listing.substr(i, 1));
            if (open) ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    platform::ManualClock loopClock;
    platform::RunLoop loop{loopClock, 1};
    // The client's own clock, attached to no run loop, moves on another thread.
    platform::ManualClock clock;
    platform::ThreadPoolExecutor executor{1};
    platform::CurlHTTPClient http{executor, clock};
    HuggingFaceAPIClient client{http, loop, trickle.url("")};
    std::optional<std::expected<std::vector<HFRepoFile>, HuggingFaceAPIError>> files;
    client.fetchRepoFiles("owner/repo", {}, [&](auto answer) { files = std::move(answer); });
    ASSERT_TRUE(trickle.waitForRequests(1));
    // Virtual time runs a second for every byte or so: never silent for the
    // inactivity limit, past the deadline after some thirty bytes.
    std::atomic<bool> done{false};
    std::thread time([&] {
        while (!done) {
            clock.advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const bool answered = loop.runUntil([&] { return files.has_value(); });
    done = true;
    time.join();
    ASSERT_TRUE(answered);
    ASSERT_FALSE(*files);
    EXPECT_EQ(files->error().kind, HuggingFaceAPIError::Kind::transport);
    EXPECT_EQ(files->error().description(),
              "The server did not answer in time (the whole request took longer than 30 s).");
    EXPECT_LT(sent.load(), listing.size());
}

}  // namespace
}  // namespace dravel
