#include "Dravel/models/ui/HFSearchResultRow.h"
#include "Dravel/models/ui/HuggingFaceModelBrowserView.h"
#include "Dravel/models/ui/ModelDownloadTransferControls.h"
#include "LoopbackModelHub.h"

#include "Platform/linux/CurlHTTPClient.h"
#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace dravel {
namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
using dravel::testing::LoopbackModelHub;
using Search = HuggingFaceBrowseState::Search;
using Detail = HuggingFaceBrowseState::Detail;

TEST(HFSearchResultRowTest, CompactDownloadCounts) {
    struct Case {
        std::int64_t count;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},           {1000, "1.0K"}, {15'300, "15.3K"},
                 {999'999, "1000.0K"}, {1'000'000, "1.0M"}, {2'460'000, "2.5M"}};
    for (const auto& c : cases) EXPECT_EQ(HFSearchResultRow::formatCount(c.count), c.text) << c.count;
}

class HuggingFaceModelBrowserViewTest : public platform::ui::testing::UITestBase {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("dravel-browser-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        folder = root / "LlamaRuntime";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / LoopbackModelHub::installedFile) << dravel::testing::fakeGGUF(4096, 'z');
        ModelDownloadManager::Dependencies deps{loop, http, client};
        deps.runtimeDirectory = folder;
        manager = std::make_unique<ModelDownloadManager>(std::move(deps));
        manager->onModelDirectoryChanged = [this] { ++directoryChanges; };
    }
    void TearDown() override {
        window.reset();
        manager.reset();
        std::filesystem::remove_all(root);
    }

    // The section at the top of a pane.
    Node host() {
        return HuggingFaceModelBrowserView{search, *manager}.body().padding(16).frame(
            mod::FlexFrame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading()});
    }
    void open() {
        window = show(host(), Rect(0, 0, 560, 1500));
        ASSERT_TRUE(must(Query::withText("Browse HuggingFace")).click());
    }
    NodeRef field() { return must(Query::id("modelBrowser.searchField")); }
    void searchFor(const std::string& text) {
        ASSERT_TRUE(field().clear());
        ASSERT_TRUE(field().type(text));
        ASSERT_TRUE(must(Query::id("modelBrowser.search")).click());
    }
    bool settle(const std::function<bool()>& done) {
        bool ok = loop.runUntil(done);
        ui.flush();
        return ok;
    }
    bool searchSettled() {
        return settle([&] {
            auto s = search.browseState.get().search;
            return s != Search::searching && search.browseState.get().page != HuggingFaceBrowseState::Page::loadingMore;
        });
    }
    bool detailSettled() {
        return settle([&] { return search.browseState.get().detail != Detail::loading; });
    }
    // Runs the transfer until `done`, moving the manual clock on so that the
    // throttled progress reports come through.
    bool transferUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            inspect.advance(1s);
            loop.runUntil(done, 100ms);
        }
        ui.flush();
        return done();
    }
    DownloadableRuntimeModel hubModel(const std::string& file, std::int64_t size) const {
        return *search.downloadableModel(HFRepoFile{file, size}, LoopbackModelHub::coderRepo);
    }
    NodeRef fileRow(const std::string& file) { return must(Query::id(std::string("modelBrowser.file.") + file)); }
    std::string status(const std::string& file) {
        auto found = fileRow(file).find(Query::id("modelBrowser.fileStatus"));
        return found ? found->text() : "(none)";
    }
    bool hasBar(const std::string& file) { return fileRow(file).find(Query::ofType("ModelDownloadProgressBar")).has_value(); }
    void picture(const std::string& name) {
        Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(*window, 1);
        ASSERT_TRUE(bitmap.has_value());
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / name));
        EXPECT_GT(platform::ui::testing::expectShownTextsInked(inspect, *window, *bitmap, 1), 0);
    }

    LoopbackModelHub hub;
    platform::ThreadPoolExecutor httpExecutor{2};
    platform::CurlHTTPClient http{httpExecutor, clock};
    HuggingFaceAPIClient client{http, loop, hub.origin()};
    HuggingFaceSearchService search{
        [this](const std::string& q, int limit, int offset, platform::CancellationToken token, auto done) {
            client.searchModels(q, limit, offset, std::move(token), std::move(done));
        },
        [this](const std::string& repoId, platform::CancellationToken token, auto done) {
            client.fetchRepoFiles(repoId, std::move(token), std::move(done));
        },
        hub.origin()};
    std::filesystem::path root, folder;
    std::unique_ptr<ModelDownloadManager> manager;
    std::unique_ptr<Window> window;
    int directoryChanges = 0;
};

TEST_F(HuggingFaceModelBrowserViewTest, SearchesPagesAndShowsEveryState) {
    window = show(host(), Rect(0, 0, 560, 1500));
    EXPECT_FALSE(inspect.find(Query::id("modelBrowser.searchField")));  // starts collapsed
    ASSERT_TRUE(must(Query::withText("Browse HuggingFace")).click());
    EXPECT_EQ(field().node()->detail, "Search GGUF models\u2026");

    // Nothing to search for: the button is disabled and Return does nothing.
    for (const char* blank : {"", " \t "}) {
        ASSERT_TRUE(field().clear());
        ASSERT_TRUE(field().type(blank));
        EXPECT_FALSE(must(Query::id("modelBrowser.search")).isEnabled()) << "[" << blank << "]";
        ASSERT_TRUE(field().submit());
    }
    EXPECT_EQ(search.browseState.get().search, Search::idle);

    struct Outcome {
        const char* typed;
        Query shown;
        std::optional<Color> colour;
    } outcomes[] = {
        {"nothing", Query::withText("No GGUF models found."), std::nullopt},
        {"busy", Query{.text = "Too many requests \u2014 please wait a moment and try again.",
                       .symbol = "exclamationmark.triangle.fill"},
         Color::red_()},
    };
    for (const auto& o : outcomes) {
        SCOPED_TRACE(o.typed);
        hub.hold();
        searchFor(o.typed);
        EXPECT_TRUE(inspect.find(Query::withText("Searching\u2026")));
        EXPECT_TRUE(inspect.find(Query::ofKind(NodeKind::progress)));
        hub.release();
        ASSERT_TRUE(searchSettled());
        auto shown = must(o.shown);
        if (o.colour) {
            EXPECT_EQ(shown.foreground(), resolve(*o.colour, ColorScheme::light));
        }
        EXPECT_FALSE(inspect.find(Query::withText("Searching\u2026")));
    }

    // Return submits; the query goes out trimmed; a full page offers more.
    ASSERT_TRUE(field().clear());
    ASSERT_TRUE(field().type("  qwen "));
    ASSERT_TRUE(field().submit());
    ASSERT_TRUE(searchSettled());
    EXPECT_EQ(hub.searches().back(), "qwen");
    EXPECT_EQ(inspect.findAll(Query::ofType("HFSearchResultRow")).size(), 20u);
    auto coder = must(Query::id(std::string("modelBrowser.result.") + LoopbackModelHub::coderRepo));
    EXPECT_TRUE(coder.find(Query{.text = "2.5M", .symbol = "arrow.down.circle"}));
    EXPECT_TRUE(coder.find(Query{.text = "312", .symbol = "heart"}));
    EXPECT_TRUE(coder.find(Query::withSymbol("chevron.right")));
    EXPECT_TRUE(must(Query::id(std::string("modelBrowser.result.") + LoopbackModelHub::emptyRepo))
                    .find(Query::withText("15.3K")));

    hub.hold();
    ASSERT_TRUE(must(Query::withText("Load More")).click());
    auto loadMore = must(Query::id("modelBrowser.loadMore"));
    EXPECT_FALSE(loadMore.isEnabled());
    EXPECT_TRUE(loadMore.find(Query::withText("Loading\u2026")));
    EXPECT_FALSE(inspect.find(Query::withText("Load More")));
    hub.release();
    ASSERT_TRUE(searchSettled());
    EXPECT_EQ(inspect.findAll(Query::ofType("HFSearchResultRow")).size(), 25u);
    EXPECT_FALSE(inspect.find(Query::id("modelBrowser.loadMore")));  // the last page was short
}

TEST_F(HuggingFaceModelBrowserViewTest, OpensOneRepositoryAtATimeAndDownloadsItsFiles) {
    open();
    searchFor("qwen");
    ASSERT_TRUE(searchSettled());
    const std::string coderId = std::string("modelBrowser.result.") + LoopbackModelHub::coderRepo;
    const std::string emptyId = std::string("modelBrowser.result.") + LoopbackModelHub::emptyRepo;

    // A repository without GGUF files says so under its row.
    hub.hold();
    ASSERT_TRUE(must(Query::id(emptyId)).click());
    EXPECT_TRUE(must(Query::id("modelBrowser.repository")).find(Query::withText("Loading files\u2026")));
    hub.release();
    ASSERT_TRUE(detailSettled());
    EXPECT_TRUE(must(Query::id("modelBrowser.repository"))
                    .find(Query{.text = "No GGUF files found in this repository.",
                                .symbol = "exclamationmark.triangle.fill"}));
    EXPECT_TRUE(must(Query::id(emptyId)).find(Query::withSymbol("chevron.down")));

    // Opening another closes the first.
    ASSERT_TRUE(must(Query::id(coderId)).click());
    EXPECT_TRUE(must(Query::id(emptyId)).find(Query::withSymbol("chevron.right")));
    ASSERT_TRUE(detailSettled());
    EXPECT_EQ(inspect.findAll(Query::id("modelBrowser.repository")).size(), 1u);
    std::vector<std::string> files;
    for (const auto& row : inspect.findAll(Query::ofType("HFFileRow")))
        files.push_back(row.find(Query{.kind = NodeKind::text})->node()->text);
    EXPECT_EQ(files, (std::vector<std::string>{LoopbackModelHub::installedFile, LoopbackModelHub::wholeFile,
                                               LoopbackModelHub::stallingFile, LoopbackModelHub::missingFile}));

    // Installed and idle files show their size alone.
    EXPECT_EQ(status(LoopbackModelHub::installedFile), "3.0 GB");
    EXPECT_TRUE(fileRow(LoopbackModelHub::installedFile).find(Query::withSymbol("checkmark.circle.fill")));
    EXPECT_EQ(status(LoopbackModelHub::missingFile), "8.0 GB");
    EXPECT_TRUE(fileRow(LoopbackModelHub::missingFile).find(Query::withText("Get")));

    // A file the hub cannot serve fails, in red after its size, with Retry.
    ASSERT_TRUE(fileRow(LoopbackModelHub::missingFile).find(Query::withText("Get"))->click());
    auto missing = hubModel(LoopbackModelHub::missingFile, 8'589'934'592);
    ASSERT_TRUE(settle([&] { return manager->state(missing).kind == ModelDownloadState::Kind::failed; }));
    EXPECT_EQ(status(LoopbackModelHub::missingFile), "8.0 GB \u2022 Model download failed with status code 404.");
    EXPECT_EQ(fileRow(LoopbackModelHub::missingFile).find(Query::id("modelBrowser.fileStatus"))->foreground(),
              resolve(Color::red_(), ColorScheme::light));
    EXPECT_TRUE(fileRow(LoopbackModelHub::missingFile).find(Query::withText("Retry")));
    EXPECT_FALSE(hasBar(LoopbackModelHub::missingFile));

    // A transfer under way shows its status, its controls and its bar; pause
    // and cancel reach the manager.
    auto stalling = hubModel(LoopbackModelHub::stallingFile, LoopbackModelHub::stallingSize);
    ASSERT_TRUE(fileRow(LoopbackModelHub::stallingFile).find(Query::withText("Get"))->click());
    ASSERT_TRUE(transferUntil([&] {
        auto s = manager->state(stalling);
        return s.kind == ModelDownloadState::Kind::downloading && s.progress && *s.progress > 0.1;
    }));
    auto running = manager->state(stalling);
    EXPECT_EQ(status(LoopbackModelHub::stallingFile), "8 MB \u2022 " + running.statusText());
    EXPECT_TRUE(running.statusText().starts_with("Downloading "));
    EXPECT_TRUE(hasBar(LoopbackModelHub::stallingFile));
    EXPECT_TRUE(fileRow(LoopbackModelHub::stallingFile)
                    .find(Query::withText(*ModelDownloadTransferControls::percentageText(running.progress))));
    picture("model-browser-light.png");
    ui.setColorScheme(ColorScheme::dark);
    ui.flush();
    picture("model-browser-dark.png");
    ui.setColorScheme(ColorScheme::light);
    ui.flush();

    ASSERT_TRUE(fileRow(LoopbackModelHub::stallingFile).find(Query::withText("Pause download"))->click());
    ASSERT_TRUE(settle([&] { return manager->state(stalling).kind == ModelDownloadState::Kind::paused; }));
    auto paused = manager->state(stalling);
    EXPECT_TRUE(paused.progress && *paused.progress > 0.1);
    EXPECT_EQ(status(LoopbackModelHub::stallingFile), "8 MB \u2022 " + paused.statusText());
    EXPECT_TRUE(fileRow(LoopbackModelHub::stallingFile).find(Query::withText("Resume download")));
    EXPECT_TRUE(hasBar(LoopbackModelHub::stallingFile));
    ASSERT_TRUE(fileRow(LoopbackModelHub::stallingFile).find(Query::withText("Cancel download"))->click());
    EXPECT_EQ(manager->state(stalling), ModelDownloadState::idle());
    EXPECT_EQ(status(LoopbackModelHub::stallingFile), "8 MB");
    EXPECT_FALSE(hasBar(LoopbackModelHub::stallingFile));

    // A whole file installs and turns into the check mark.
    auto whole = hubModel(LoopbackModelHub::wholeFile, static_cast<std::int64_t>(hub.wholeBody().size()));
    ASSERT_TRUE(fileRow(LoopbackModelHub::wholeFile).find(Query::withText("Get"))->click());
    ASSERT_TRUE(transferUntil([&] { return manager->state(whole).kind == ModelDownloadState::Kind::downloaded; }));
    EXPECT_TRUE(fileRow(LoopbackModelHub::wholeFile).find(Query::withSymbol("checkmark.circle.fill")));
    EXPECT_EQ(status(LoopbackModelHub::wholeFile), "3 MB");
    EXPECT_TRUE(std::filesystem::exists(folder / LoopbackModelHub::wholeFile));
    EXPECT_EQ(directoryChanges, 1);

    // Clicking the open row closes it.
    ASSERT_TRUE(must(Query::id(coderId)).click());
    EXPECT_FALSE(inspect.find(Query::id("modelBrowser.repository")));
    EXPECT_FALSE(search.selectedRepoId());
}

TEST_F(HuggingFaceModelBrowserViewTest, CollapsingCancelsTheSearchAndReopensEmpty) {
    open();
    hub.hold();
    searchFor("qwen");
    EXPECT_EQ(search.browseState.get().search, Search::searching);
    ASSERT_TRUE(must(Query::withText("Browse HuggingFace")).click());
    EXPECT_FALSE(inspect.find(Query::id("modelBrowser.searchField")));
    hub.release();
    EXPECT_EQ(search.browseState.get(), HuggingFaceBrowseState{});
    ASSERT_TRUE(must(Query::withText("Browse HuggingFace")).click());
    EXPECT_EQ(field().text(), "");
    EXPECT_TRUE(inspect.findAll(Query::ofType("HFSearchResultRow")).empty());
    EXPECT_FALSE(inspect.find(Query::withText("Searching\u2026")));
}

}  // namespace
}  // namespace dravel
