#include "Dravel/ui/settings/TypingHistorySectionView.h"

#include "Dravel/base/ApplicationBundleMetadata.h"
#include "Dravel/history/TypingHistorySectionModel.h"
#include "Dravel/history/TypingHistoryStore.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/OpenPanel.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/workspace/Workspace.h"

#include <functional>
#include <optional>

namespace dravel {

using namespace platform::ui;
using Model = TypingHistorySectionModel;

namespace {

Node historyRow(Node label, Node control) {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                  std::move(label).layoutPriority(1), Spacer(), std::move(control).fixedSize());
}

// The name the file manager shows for an application's location, else none.
std::optional<std::string> applicationName(platform::Workspace* workspace, const std::string& bundleIdentifier) {
    if (!workspace) return std::nullopt;
    auto location = workspace->urlForApplication(bundleIdentifier);
    if (!location) return std::nullopt;
    std::filesystem::path path = *location;
    if (!path.has_filename()) path = path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

// One file from the open panel, handed to `chosen` when the user confirms one.
void chooseOne(OpenPanel* panel, OpenPanelConfiguration configuration,
               std::function<void(const std::filesystem::path&)> chosen) {
    if (!panel) return;
    configuration.canChooseFiles = true;
    configuration.canChooseDirectories = false;
    configuration.allowsMultipleSelection = false;
    panel->begin(configuration, [chosen = std::move(chosen)](OpenPanelResult result) {
        if (result.confirmed && !result.urls.empty()) chosen(result.urls.front());
    });
}

}  // namespace

Node TypingHistorySectionView::body() const {
    TypingHistoryStore* store = &this->store;
    platform::Workspace* workspace = this->workspace;
    OpenPanel* panel = openPanel;
    return View("TypingHistorySectionView", [store, workspace, panel, importFolder = importFolder](ViewContext& ctx) {
        const TypingHistoryPreferences preferences = ui::observe(ctx, store->preferences());
        ui::observe(ctx, store->status());
        ui::observe(ctx, store->recordCount());
        ui::observe(ctx, store->importState());
        ui::observe(ctx, store->deletionError());
        ui::observe(ctx, store->saveError());
        auto& model = ctx.model<Model>("model", [store] { return new Model(*store); });
        auto confirming = ctx.state<bool>("isConfirmingDeleteAll", false);

        std::vector<Node> rows;
        const bool using_ = preferences.isUsingHistory;
        rows.push_back(settingsItemAnchor(
            historyRow(SettingsRowLabel{std::string(Model::kUseTitle), std::string(Model::kUseDescription),
                                        std::string(Model::kUseSymbol)}
                           .body(),
                       Toggle(std::string(Model::kUseTitle),
                              Binding<bool>{[using_] { return using_; },
                                            [store](const bool& on) { store->setUsingHistory(on); }})
                           .toggleStyle(ToggleStyle::switchStyle)
                           .labelsHidden()
                           .accessibilityIdentifier("settings.typingHistory.use")),
            SettingsItem::typingHistory));
        const bool recording = preferences.isRecording;
        rows.push_back(historyRow(
            SettingsRowLabel{std::string(Model::kRecordTitle), std::string(Model::kRecordDescription),
                             std::string(Model::kRecordSymbol)}
                .body(),
            Toggle(std::string(Model::kRecordTitle),
                   Binding<bool>{[recording] { return recording; },
                                 [store](const bool& on) { store->setRecording(on); }})
                .toggleStyle(ToggleStyle::switchStyle)
                .labelsHidden()
                .disabled(!model.isRecordingToggleEnabled())
                .accessibilityIdentifier("settings.typingHistory.record")));

        rows.push_back(ForEach(
            preferences.excludedBundleIdentifiers, [](const std::string& id) { return id; },
            [store, workspace](const std::string& bundleIdentifier) {
                return historyRow(
                    Text(Model::excludedRowLabel(applicationName(workspace, bundleIdentifier), bundleIdentifier))
                        .accessibilityIdentifier("settings.typingHistory.excluded." + bundleIdentifier),
                    Button("Remove", [store, bundleIdentifier] { store->setExcluded(bundleIdentifier, false); })
                        .accessibilityIdentifier("settings.typingHistory.excluded." + bundleIdentifier + ".remove"));
            }));

        std::vector<Node> status;
        status.push_back(Text(model.statusLine()).accessibilityIdentifier("settings.typingHistory.status"));
        if (auto message = model.statusMessage())
            status.push_back(Text(message->text)
                                 .font(Font::caption())
                                 .foregroundStyle(message->isError ? Paint(Color::red_()) : Paint::secondary())
                                 .lineLimit(std::nullopt)
                                 .fixedSize(false, true)
                                 .accessibilityIdentifier("settings.typingHistory.message"));
        Node buttons = HStack(
            HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
            Button("Exclude an App\u2026",
                   [store, panel] {
                       OpenPanelConfiguration configuration;
                       configuration.title = excludePanelTitle;
                       configuration.allowedExtensions = {"app"};
                       configuration.directory = "/Applications";
                       chooseOne(panel, std::move(configuration), [store](const std::filesystem::path& location) {
                           if (auto bundle = ApplicationBundleMetadata::fromBundleURL(location))
                               store->setExcluded(bundle->bundleIdentifier, true);
                       });
                   })
                .accessibilityIdentifier("settings.typingHistory.exclude"),
            Button("Import Cotypist Export\u2026",
                   [store, panel, importFolder] {
                       OpenPanelConfiguration configuration;
                       configuration.title = importPanelTitle;
                       configuration.message = importPanelMessage;
                       configuration.allowedExtensions = {"json"};
                       configuration.directory = importFolder;
                       chooseOne(panel, std::move(configuration), [store](const std::filesystem::path& file) {
                           store->importCotypistExport(file);
                       });
                   })
                .disabled(!model.isImportEnabled())
                .help(importPanelMessage)
                .accessibilityIdentifier("settings.typingHistory.import"),
            Button("Delete All\u2026", [confirming] { confirming.set(true); })
                .foregroundStyle(Color::red_())
                .disabled(!model.isDeleteAllEnabled())
                .accessibilityIdentifier("settings.typingHistory.deleteAll"));
        Node statusRow = historyRow(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                                           std::move(status)),
                                    std::move(buttons));
        rows.push_back(confirmationDialog(std::move(statusRow), std::string(Model::kConfirmTitle),
                                          confirming.binding(), std::string(Model::kConfirmMessage),
                                          {{model.deleteActionLabel(), DialogButton::Role::destructive,
                                            [store] { store->deleteAll(); }}}));
        return Section(std::string(Model::kTitle), std::move(rows));
    });
}

}  // namespace dravel
