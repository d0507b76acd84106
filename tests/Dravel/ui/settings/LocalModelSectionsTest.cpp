// The local-model sections of the Engine & Model pane: model files in the
// models folder and LM Studio's folder, the local runtime loading the
// fixture model, deletion after confirmation, and the recommended models
// downloading from a model hub on loopback.

#include "tests/Dravel/ui/settings/EnginePaneFixture.h"

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"
#include "Dravel/ui/settings/DownloadableModelCatalogView.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/http/HTTPClient.h"
#include "Platform/ui/ConfirmationDialog.h"
#include "tests/support/http/OriginRoutedHTTPClient.h"
#include "tests/support/http/TestHTTPServer.h"
#include "tests/support/models/LoopbackCatalogueHub.h"

#include <algorithm>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

const std::string& fixtureModel() {
    static const std::string bytes = [] {
        std::ifstream in(DRAVEL_ENGINES_TINY_MODEL_PATH, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

class LocalModelSectionsTest : public EnginePaneFixture {
protected:
    fs::path modelsFolder() { return env().modelDownloadManager().runtimeDirectoryURL(); }
    fs::path lmStudioFolder() { return home / ".lmstudio" / "models"; }
    NodeRef selectedModelPicker() { return control("Selected Model", NodeKind::picker); }
    std::vector<std::string> installedRows() {
        std::vector<std::string> out;
        for (const auto& model : env().runtimeModel().availableModels().get())
            if (find(Query::id("settings.engine.installed." + model.filename))) out.push_back(model.filename);
        return out;
    }
    bool hasTrash(const std::string& filename) {
        return find(Query::id("settings.engine.installed." + filename + ".delete")).has_value();
    }
    std::string modelStatus() { return id("settings.engine.modelStatus").text(); }
};

TEST_F(LocalModelSectionsTest, ModelFilesFromBothFoldersLoadAndDelete) {
    ASSERT_FALSE(fixtureModel().empty()) << "fixture model missing: " << DRAVEL_ENGINES_TINY_MODEL_PATH;
    launch();
    writeFile(modelsFolder() / "alpha.gguf", fixtureModel());
    writeFile(modelsFolder() / "beta.gguf", fixtureModel());
    writeFile(lmStudioFolder() / "vendor" / "studio.gguf", fixtureModel());
    env().runtimeManager().refreshAvailableModels();
    openPane();

    auto picker = selectedModelPicker();
    EXPECT_EQ(picker.options(), (std::vector<std::string>{"alpha.gguf", "beta.gguf"}));
    EXPECT_EQ(picker.text(), "alpha.gguf");
    EXPECT_EQ(installedRows(), (std::vector<std::string>{"alpha.gguf", "beta.gguf"}));
    EXPECT_FALSE(hasTrash("alpha.gguf"));  // the selected model
    EXPECT_TRUE(hasTrash("beta.gguf"));
    EXPECT_EQ(modelStatus(), "Idle");

    // Choosing a model loads it in the local runtime.
    ASSERT_TRUE(picker.pick("beta.gguf"));
    ASSERT_TRUE(pumpUntil([&] { return env().runtimeModel().state().get().kind == RuntimeBootstrapState::Kind::ready; },
                          std::chrono::seconds(120)))
        << env().runtimeModel().state().get().message;
    EXPECT_EQ(modelStatus(), env().runtimeModel().state().get().message);
    EXPECT_EQ(selectedModelPicker().text(), "beta.gguf");
    EXPECT_TRUE(hasTrash("alpha.gguf"));
    EXPECT_FALSE(hasTrash("beta.gguf"));

    // LM Studio's models join the picker and the list, without deletion.
    ASSERT_TRUE(must(Query{.text = std::string("Also Use LM Studio Models"), .role = Role::switchControl}).toggle());
    EXPECT_TRUE(defaults.boolValue("lmStudioModelsEnabled"));
    EXPECT_EQ(selectedModelPicker().options(), (std::vector<std::string>{"alpha.gguf", "beta.gguf", "studio.gguf"}));
    EXPECT_FALSE(hasTrash("studio.gguf"));
    EXPECT_TRUE(env().modelDownloadManager().installedModelFilenames().contains("studio.gguf"));

    // Deleting asks first and names the file; the row goes after the rescan.
    ASSERT_TRUE(id("settings.engine.installed.alpha.gguf.delete").click());
    auto message = inspect.find(Query::id(dialogMessageIdentifier));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "Remove alpha.gguf from Dravel's local models folder?");
    ASSERT_TRUE(inspect.find(Query::withText("Delete"))->click());
    ui.flush();
    EXPECT_FALSE(fs::exists(modelsFolder() / "alpha.gguf"));
    EXPECT_EQ(installedRows(), (std::vector<std::string>{"beta.gguf", "studio.gguf"}));

    // A file copied in by hand shows after Refresh.
    writeFile(modelsFolder() / "gamma.gguf", fixtureModel());
    ASSERT_TRUE(id("settings.engine.modelsFolder.refresh").click());
    EXPECT_EQ(selectedModelPicker().options(), (std::vector<std::string>{"beta.gguf", "gamma.gguf", "studio.gguf"}));

    // Without LM Studio's folder the switch turns itself off on the next visit.
    fs::remove_all(home / ".lmstudio");
    closeWindow();
    openPane();
    EXPECT_FALSE(defaults.boolValue("lmStudioModelsEnabled"));
    auto lmStudio = must(Query{.text = std::string("Also Use LM Studio Models"), .role = Role::switchControl});
    EXPECT_FALSE(lmStudio.isOn());
    EXPECT_FALSE(lmStudio.isEnabled());
    EXPECT_EQ(selectedModelPicker().options(), (std::vector<std::string>{"beta.gguf", "gamma.gguf"}));
}

TEST_F(LocalModelSectionsTest, NoModelFilesShowTheCatalogueAndNoInstalledSection) {
    openPane();
    // No model yet is no fault of the runtime's: the pane says so in those
    // words, never the runtime's "Runtime directory is missing at <path>".
    // What the runtime publishes when it starts without a models folder.
    env().runtimeManager().state().set(RuntimeBootstrapState::failed(
        BundledRuntimeLocatorError::runtimeDirectoryMissing(modelsFolder().string()).description()));
    ui.flush();
    EXPECT_EQ(modelStatus(), "No model yet");
    EXPECT_TRUE(find(Query::withText(
        "No model yet. Download one of the recommended models below, or add your own model file.")));
    for (const auto& node : inspect.findAll(window(), Query{}))
        EXPECT_EQ(node.text().find("Runtime directory"), std::string::npos) << node.text();
    EXPECT_TRUE(find(Query::id("settings.engine.noModels")));
    EXPECT_FALSE(find(Query{.text = std::string("Selected Model"), .kind = NodeKind::picker}));
    EXPECT_FALSE(find(Query::withText("Installed")));
    EXPECT_TRUE(find(Query::id(settingsItemRowIdentifier(SettingsItem::downloadModels))));
    EXPECT_TRUE(find(Query::id(settingsItemRowIdentifier(SettingsItem::huggingFaceBrowser))));
}

// "Open Folder" makes the models folder when it is missing and shows it in
// the desktop's file manager.
TEST_F(LocalModelSectionsTest, OpenFolderShowsTheModelsFolderOnTheDesktop) {
    openPane();
    std::error_code error;
    fs::remove_all(modelsFolder(), error);
    ASSERT_TRUE(must(Query::withText("Open Folder")).click());
    ui.flush();
    EXPECT_TRUE(fs::is_directory(modelsFolder()));
    EXPECT_EQ(world.desktop().openedFiles(), std::vector<fs::path>{modelsFolder()});
}

// The model hub on 127.0.0.1 for three of the catalogue's files: one that
// downloads whole, one that stops after a quarter until the client goes
// away, and one that is missing.
class CatalogueDownloadTest : public LocalModelSectionsTest {
protected:
    platform::PlatformServices platformServices() override {
        // Without child processes downloads use the HTTP client alone.
        auto s = world.services(4242);
        return s.replacing(routed, nullptr, nullptr);
    }
    std::string status(std::size_t i) {
        return id(DownloadableModelCatalogView::rowIdentifier(DownloadableRuntimeModel::catalog()[i].filename) + ".status")
            .text();
    }
    NodeRef rowButton(std::size_t i, const std::string& text) {
        auto row = id(DownloadableModelCatalogView::rowIdentifier(DownloadableRuntimeModel::catalog()[i].filename));
        auto found = row.find(Query::withText(text));
        if (!found) throw std::runtime_error("no " + text + " in row " + std::to_string(i));
        return *found;
    }
    NodeRef rowSymbol(std::size_t i, const std::string& symbol) {
        auto row = id(DownloadableModelCatalogView::rowIdentifier(DownloadableRuntimeModel::catalog()[i].filename));
        auto found = row.find(Query::withSymbol(symbol));
        if (!found) throw std::runtime_error("no " + symbol + " in row " + std::to_string(i));
        return *found;
    }

    // The first model downloads whole, the second stalls after a quarter,
    // the third is missing.
    dravel::testing::LoopbackCatalogueHub hub{{
        {dravel::testing::LoopbackCatalogueHub::Serving::Kind::whole, dravel::testing::fakeGGUF(1u << 20, 'a')},
        {dravel::testing::LoopbackCatalogueHub::Serving::Kind::stalling, dravel::testing::fakeGGUF(4u << 20, 'k')},
        {dravel::testing::LoopbackCatalogueHub::Serving::Kind::missing, dravel::testing::fakeGGUF(4u << 20, 'k')},
    }};
    dravel::testing::OriginRoutedHTTPClient routed{world.services(4242).http, "https://huggingface.co", hub.origin()};
};

TEST_F(CatalogueDownloadTest, RowsFollowTheDownloadManager) {
    launch();
    const auto& catalogue = DownloadableRuntimeModel::catalog();
    // A catalogue file already in the folder.
    writeFile(modelsFolder() / catalogue[3].filename, dravel::testing::fakeGGUF(4096, 'z'));
    openPane();
    ASSERT_TRUE(id("settings.engine.modelsFolder.refresh").click());
    EXPECT_EQ(status(3), "Installed  \u2022  ~5.0 GB");
    EXPECT_TRUE(rowSymbol(3, "checkmark.circle.fill").exists());
    EXPECT_EQ(status(0), "Not installed  \u2022  ~0.8 GB");

    // It is removed by hand: Refresh shows it not installed, with Get.
    fs::remove(modelsFolder() / catalogue[3].filename);
    ASSERT_TRUE(id("settings.engine.modelsFolder.refresh").click());
    EXPECT_EQ(status(3), "Not installed  \u2022  ~5.0 GB");
    EXPECT_TRUE(rowButton(3, "Get").exists());

    // A whole download installs the file and the runtime offers it.
    ASSERT_TRUE(rowButton(0, "Get").click());
    ASSERT_TRUE(pumpUntil([&] { return status(0).starts_with("Installed"); })) << status(0);
    EXPECT_TRUE(fs::exists(modelsFolder() / catalogue[0].filename));
    ASSERT_TRUE(pumpUntil([&] { return find(Query::id("settings.engine.installed." + catalogue[0].filename)).has_value(); }));
    EXPECT_TRUE(shows(catalogue[0].displayName));

    // A missing file fails, with the message on a red line of its own.
    ASSERT_TRUE(rowButton(2, "Get").click());
    ASSERT_TRUE(pumpUntil([&] { return status(2).starts_with("Download failed"); })) << status(2);
    EXPECT_EQ(status(2), "Download failed  \u2022  ~4.5 GB");
    auto failure = id(DownloadableModelCatalogView::rowIdentifier(catalogue[2].filename) + ".failure");
    EXPECT_FALSE(failure.text().empty());
    EXPECT_EQ(failure.foreground(), resolve(Color::red_(), ColorScheme::light));
    EXPECT_TRUE(rowButton(2, "Retry").exists());

    // A stalled download pauses with its progress, in orange, and cancels.
    ASSERT_TRUE(rowButton(1, "Get").click());
    ASSERT_TRUE(pumpUntil([&] { return status(1).starts_with("Downloading "); })) << status(1);
    ASSERT_TRUE(rowSymbol(1, "pause.circle.fill").click());
    ASSERT_TRUE(pumpUntil([&] { return status(1).starts_with("Paused"); })) << status(1);
    EXPECT_EQ(id(DownloadableModelCatalogView::rowIdentifier(catalogue[1].filename) + ".status").foreground(),
              resolve(Color::orange(), ColorScheme::light));
    ASSERT_TRUE(rowSymbol(1, "xmark.circle.fill").click());
    ASSERT_TRUE(pumpUntil([&] { return status(1).starts_with("Not installed"); })) << status(1);
}

TEST_F(CatalogueDownloadTest, AddYourOwnImportsThroughTheOpenPanel) {
    launch();
    const fs::path outside = home / "Downloads" / "mine.gguf";
    writeFile(outside, dravel::testing::fakeGGUF(8192, 'm'));
    bool asked = false;
    env().openPanel().setResponder([&](const platform::ui::OpenPanelConfiguration& configuration) {
        asked = true;
        EXPECT_EQ(configuration.allowedExtensions, std::vector<std::string>{"gguf"});
        return platform::ui::OpenPanelResult{true, {outside}};
    });
    openPane();
    ASSERT_TRUE(must(Query::withText("Add Your Own")).click());
    EXPECT_TRUE(asked);
    ASSERT_TRUE(pumpUntil([&] { return find(Query::id("settings.engine.installed.mine.gguf")).has_value(); }));
    EXPECT_TRUE(fs::exists(modelsFolder() / "mine.gguf"));
    EXPECT_FALSE(find(Query::id(DownloadableModelCatalogView::importProblemIdentifier)));
}

// A file the import refuses is said under the button that imported it, in
// red, with what to choose instead; the next import that goes well clears it.
TEST_F(CatalogueDownloadTest, AnImportedFileThatIsNoModelIsSaidUnderTheButton) {
    launch();
    const fs::path page = home / "Downloads" / "page.gguf";
    writeFile(page, "<html>not found</html>");
    const fs::path good = home / "Downloads" / "mine.gguf";
    writeFile(good, dravel::testing::fakeGGUF(8192, 'm'));
    fs::path chosen = page;
    env().openPanel().setResponder([&](const platform::ui::OpenPanelConfiguration&) {
        return platform::ui::OpenPanelResult{true, {chosen}};
    });
    openPane();
    ASSERT_TRUE(must(Query::withText("Add Your Own")).click());
    ASSERT_TRUE(pumpUntil([&] { return find(Query::id(DownloadableModelCatalogView::importProblemIdentifier)).has_value(); }));
    const auto problem = id(DownloadableModelCatalogView::importProblemIdentifier);
    EXPECT_EQ(problem.text(), "\u201cpage.gguf\u201d was not imported: it is not a GGUF model. Choose a model file in the "
                              "GGUF format, such as one from the model hub.");
    EXPECT_EQ(problem.foreground(), resolve(Color::red_(), ColorScheme::light));
    EXPECT_FALSE(fs::exists(modelsFolder() / "page.gguf"));

    chosen = good;
    ASSERT_TRUE(must(Query::withText("Add Your Own")).click());
    ASSERT_TRUE(pumpUntil([&] { return find(Query::id("settings.engine.installed.mine.gguf")).has_value(); }));
    EXPECT_FALSE(find(Query::id(DownloadableModelCatalogView::importProblemIdentifier)));
}

}  // namespace
}  // namespace dravel
