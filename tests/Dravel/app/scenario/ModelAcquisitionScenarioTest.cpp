#include "RealEngineScenario.h"

#include "Dravel/models/Aria2DownloadService.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/http/HTTPClient.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/OpenPanel.h"
#include "tests/support/http/OriginRoutedHTTPClient.h"
#include "tests/support/http/TestHTTPServer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace dravel;
using namespace dravel::scenario;

namespace {

namespace fs = std::filesystem;
using platform::ui::Inspector;
using platform::ui::NodeKind;
using platform::ui::Query;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The model hub on 127.0.0.1: a search that finds one GGUF repository for
// "tiny", that repository's file tree (a README and the fixture model with
// its size and LFS SHA-256), and the resolve address, which redirects to a
// file server with HEAD, ETag and the model's bytes.
class LoopbackModelHub {
public:
    static constexpr const char* repo = "dravel-fixtures/tiny-llama-GGUF";
    static constexpr const char* file = "tiny-llama-Q8_0.gguf";

    explicit LoopbackModelHub(std::string model)
        : model_(std::move(model)),
          sha256_(platform::hexString(platform::SHA256::hash(model_))),
          server_([this](const dravel::testing::ReceivedRequest& r, dravel::testing::ServerConnection& c) {
              handle(r, c);
          }) {}

    std::string origin() const { return server_.url(""); }
    const std::string& sha256() const { return sha256_; }
    std::size_t size() const { return model_.size(); }
    std::vector<dravel::testing::ReceivedRequest> requests() const { return server_.requests(); }

private:
    void handle(const dravel::testing::ReceivedRequest& request, dravel::testing::ServerConnection& connection) {
        const std::string& target = request.target;
        const std::string size = std::to_string(model_.size());
        if (target.starts_with(std::string("/api/models/") + repo + "/tree/main")) {
            connection.respond(200, {{"Content-Type", "application/json"}},
                               R"([{"type":"file","oid":"a1","size":24,"path":"README.md"},)"
                               R"({"type":"file","oid":"b2","size":)" + size + R"(,"path":")" + file +
                                   R"(","lfs":{"oid":")" + sha256_ + R"(","size":)" + size +
                                   R"(,"pointerSize":135}}])");
            return;
        }
        if (target.starts_with("/api/models?")) {
            const bool found = target.find("search=tiny") != std::string::npos;
            connection.respond(200, {{"Content-Type", "application/json"}},
                               found ? std::string(R"([{"id":")") + repo + R"(","downloads":1234,"likes":7}])"
                                     : std::string("[]"));
            return;
        }
        if (target.starts_with(std::string("/") + repo + "/resolve/main/" + file)) {
            connection.respond(302, {{"Location", origin() + "/cdn/" + file}}, "");
            return;
        }
        if (target == std::string("/cdn/") + file) {
            // Whole, or the one byte range asked for (aria2c fetches in
            // segments over several connections).
            std::size_t first = 0, last = model_.size() - 1;
            const std::string range = request.header("Range");
            if (range.starts_with("bytes=")) {
                const auto dash = range.find('-');
                first = std::stoul(range.substr(6, dash - 6));
                if (dash + 1 < range.size()) last = std::min(last, std::stoul(range.substr(dash + 1)));
            }
            std::string head = range.empty() ? "HTTP/1.1 200 OK\r\n"
                                             : "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                                   std::to_string(first) + "-" + std::to_string(last) + "/" + size +
                                                   "\r\n";
            head += "ETag: \"fixture\"\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                    std::to_string(last + 1 - first) + "\r\nConnection: close\r\n\r\n";
            connection.write(request.method == "HEAD" ? head : head + model_.substr(first, last + 1 - first));
            return;
        }
        connection.respond(404, {}, "");
    }

    std::string model_;
    std::string sha256_;
    dravel::testing::TestHTTPServer server_;
};

// An address on the model hub, on the loopback hub instead.
void routeToLoopback(std::string& url, const std::string& loopbackOrigin) {
    dravel::testing::OriginRoutedHTTPClient::route(url, HuggingFaceAPIClient::defaultOrigin, loopbackOrigin);
}

// Child processes as the platform starts them, with the same routing for the
// addresses on their command lines (aria2c's source).
class HubRoutedProcesses final : public platform::ProcessLaunching {
public:
    HubRoutedProcesses(platform::ProcessLaunching& inner, std::string to) : inner_(inner), to_(std::move(to)) {}

    std::expected<std::shared_ptr<platform::RunningProcess>, platform::ProcessError> launch(
        platform::ProcessRequest request, platform::ProcessHandlers handlers) override {
        for (auto& argument : request.arguments) routeToLoopback(argument, to_);
        launched.push_back(request.executable.filename().string());
        return inner_.launch(std::move(request), std::move(handlers));
    }

    std::vector<std::string> launched;

private:
    platform::ProcessLaunching& inner_;
    std::string to_;
};

// The application on the simulated desktop with its own engine chain, the
// model hub on loopback and an open panel that answers with the files the
// scenario hands it.
class ModelAcquisitionScenario : public RealEngineScenario {
protected:
    void SetUp() override {
        RealEngineScenario::SetUp();
        model = readFile(DRAVEL_ENGINES_TINY_MODEL_PATH);
        ASSERT_FALSE(model.empty()) << "fixture model missing: " << DRAVEL_ENGINES_TINY_MODEL_PATH;
        hub = std::make_unique<LoopbackModelHub>(model);
        routedHTTP = std::make_unique<dravel::testing::OriginRoutedHTTPClient>(
            world.services(4242).http, std::string(HuggingFaceAPIClient::defaultOrigin), hub->origin());
        auto* processes = world.services(4242).processes;
        ASSERT_NE(processes, nullptr);
        routedProcesses = std::make_unique<HubRoutedProcesses>(*processes, hub->origin());
    }

    // Without child processes, downloads use the HTTP client alone.
    bool withChildProcesses = true;

    platform::PlatformServices platformServices() override {
        auto s = world.services(4242);
        return s.replacing(*routedHTTP, withChildProcesses ? routedProcesses.get() : nullptr, &openPanel);
    }

    void launchWithTheLocalEngine() {
        launchWriter();
        launch({"Dravel"}, {}, false);
        settings().setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
        advance(100);
    }

    ModelDownloadManager& downloads() { return environment().modelDownloadManager(); }
    fs::path runtimeFolder() { return downloads().runtimeDirectoryURL(); }

    // The menu bar's window, opened from the status item, and its Model row.
    std::optional<platform::ui::NodeRef> modelPicker() {
        auto& scene = delegate->menuBarScene();
        if (!scene.menuBarWindow() || !scene.menuBarWindow()->isVisible()) scene.toggleWindow();
        Inspector inspect(ui);
        inspect.flush();
        for (auto picker : inspect.findAll(Query::ofKind(NodeKind::picker)))
            if (picker.title() == "Model") return picker;
        return std::nullopt;
    }

    // The user picks the file in the menu bar's Model row; the local runtime
    // loads it.
    void selectInTheMenuBar(const std::string& filename) {
        ASSERT_TRUE(pumpUntil(
            [&] {
                auto picker = modelPicker();
                if (!picker) return false;
                auto options = picker->options();
                return std::find(options.begin(), options.end(), filename) != options.end();
            },
            std::chrono::seconds(30)))
            << "the menu bar's Model row never offered " << filename;
        // The picker is disabled while a model loads.
        ASSERT_TRUE(pumpUntil([&] { return modelPicker()->isEnabled(); }, std::chrono::seconds(120)));
        ASSERT_TRUE(modelPicker()->pick(filename));
        auto& runtime = environment().runtimeManager();
        ASSERT_TRUE(pumpUntil(
            [&] {
                return runtime.state().get().kind == RuntimeBootstrapState::Kind::ready &&
                       runtime.selectedModelFilename() == filename;
            },
            std::chrono::seconds(120)))
            << "the runtime did not load " << filename << ": " << runtime.state().get().message;
        EXPECT_EQ(modelPicker()->text(), filename);
    }

    std::vector<std::string> hiddenEntries(const fs::path& folder) {
        std::vector<std::string> out;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with(".")) out.push_back(it->path().filename().string());
        return out;
    }

    std::string model;
    std::unique_ptr<LoopbackModelHub> hub;
    std::unique_ptr<dravel::testing::OriginRoutedHTTPClient> routedHTTP;
    std::unique_ptr<HubRoutedProcesses> routedProcesses;
    platform::ui::OpenPanel openPanel;
};

// Where aria2c is installed, it fetches the file; on a platform without
// child processes the HTTP client does.
class HubDownloadScenario : public ModelAcquisitionScenario, public ::testing::WithParamInterface<bool> {};

TEST_P(HubDownloadScenario, AModelFoundOnTheHubIsDownloadedVerifiedSelectedAndAsked) {
    withChildProcesses = GetParam();
    // The application is started without a PATH: it finds aria2c only where
    // it is installed system-wide.
    if (withChildProcesses && !Aria2DownloadService::locateExecutable(""))
        GTEST_SKIP() << "aria2c is not installed";
    launchWithTheLocalEngine();

    // The hub browser's search.
    auto& search = environment().modelSearchService();
    search.searchQuery.set("tiny");
    search.search();
    ASSERT_TRUE(pumpUntil([&] { return search.browseState.get().search != HuggingFaceBrowseState::Search::searching; },
                          std::chrono::seconds(30)));
    const auto results = search.browseState.get();
    ASSERT_EQ(results.search, HuggingFaceBrowseState::Search::results) << results.searchMessage;
    ASSERT_EQ(results.results.size(), 1u);
    EXPECT_EQ(results.results[0].id, LoopbackModelHub::repo);

    // The repository's GGUF files, with the listing's size and digest.
    search.loadRepoFiles(LoopbackModelHub::repo);
    ASSERT_TRUE(pumpUntil([&] { return search.browseState.get().detail != HuggingFaceBrowseState::Detail::loading; },
                          std::chrono::seconds(30)));
    const auto detail = search.browseState.get();
    ASSERT_EQ(detail.detail, HuggingFaceBrowseState::Detail::loaded) << detail.detailMessage;
    ASSERT_EQ(detail.ggufFiles.size(), 1u);
    const HFRepoFile& listed = detail.ggufFiles[0];
    EXPECT_EQ(listed.size, static_cast<std::int64_t>(hub->size()));
    EXPECT_EQ(listed.lfsSha256, hub->sha256());

    // Its download button.
    auto wanted = search.downloadableModel(listed, LoopbackModelHub::repo);
    ASSERT_TRUE(wanted);
    downloads().download(*wanted);
    ASSERT_TRUE(pumpUntil([&] { return !downloads().hasLiveTransfer(*wanted); }, std::chrono::seconds(60)));
    const auto ended = downloads().state(*wanted);
    ASSERT_EQ(ended.kind, ModelDownloadState::Kind::downloaded) << ended.statusText();

    // Checked and moved into the models folder whole, with no staging left.
    const fs::path installed = runtimeFolder() / LoopbackModelHub::file;
    EXPECT_EQ(platform::hexString(platform::SHA256::hash(readFile(installed))), hub->sha256());
    EXPECT_TRUE(hiddenEntries(runtimeFolder()).empty());
    EXPECT_TRUE(downloads().installedModelFilenames().contains(LoopbackModelHub::file));
    bool fetchedFromTheFileServer = false;
    for (const auto& request : hub->requests())
        fetchedFromTheFileServer |= request.method == "GET" && request.target.starts_with("/cdn/");
    EXPECT_TRUE(fetchedFromTheFileServer);

    const auto& launched = routedProcesses->launched;
    EXPECT_EQ(std::count(launched.begin(), launched.end(), "aria2c"), withChildProcesses ? 1 : 0);

    selectInTheMenuBar(LoopbackModelHub::file);

    // The local engine answers from the downloaded file. (The fixture's
    // weights are random, so its continuation may be judged away rather
    // than shown; either way the request ran through the loaded model.)
    typeSlowly("The meeting tomorrow is about the");
    expectJudgedResult();
    EXPECT_TRUE(logged("Routing to open-source llama engine"));
}

INSTANTIATE_TEST_SUITE_P(Backends, HubDownloadScenario, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                             return paramInfo.param ? "Aria2" : "HTTPClient";
                         });

TEST_F(ModelAcquisitionScenario, AnImportedGGUFFileIsCopiedInAndSelectable) {
    const fs::path chosen = home / "Downloads" / "my-notes-model.gguf";
    fs::create_directories(chosen.parent_path());
    std::filesystem::copy_file(DRAVEL_ENGINES_TINY_MODEL_PATH, chosen);
    const fs::path notAModel = home / "Downloads" / "notes.gguf";
    std::ofstream(notAModel) << "not a model at all";
    int panelsShown = 0;
    openPanel.setResponder([&](const platform::ui::OpenPanelConfiguration& configuration) {
        ++panelsShown;
        EXPECT_EQ(configuration.allowedExtensions, std::vector<std::string>{"gguf"});
        return platform::ui::OpenPanelResult{true, {chosen, notAModel}};
    });
    launchWithTheLocalEngine();

    downloads().importModel();
    ASSERT_TRUE(pumpUntil([&] { return downloads().installedModelFilenames().contains("my-notes-model.gguf"); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(panelsShown, 1);
    EXPECT_EQ(readFile(runtimeFolder() / "my-notes-model.gguf"), model);
    EXPECT_TRUE(fs::exists(chosen)) << "an import copies; the user's file stays";
    EXPECT_FALSE(fs::exists(runtimeFolder() / "notes.gguf")) << "a file that is not a model is refused";
    EXPECT_TRUE(hiddenEntries(runtimeFolder()).empty());

    selectInTheMenuBar("my-notes-model.gguf");
}

}  // namespace
