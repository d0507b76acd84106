#pragma once

// Owns the local model files: the models folder and the other folders
// scanned for GGUF files, the installed file names, and every download from
// its start to its end. A download is resolved against the model hub's file
// listing (size and SHA-256 of the LFS object), its address followed to the
// server that serves the file (only along redirects a download may follow),
// checked for a plausible size and for room on the disk, fetched by `aria2c`
// when it is available and by the HTTP client otherwise into a staging
// folder beside its final place (stopped, and what arrived removed, when the
// disk runs short of room meanwhile), checked (size, digest, GGUF header) and
// only then moved into place. Main thread only.

#include "Dravel/models/Aria2DownloadService.h"
#include "Dravel/models/Aria2Provisioner.h"
#include "Dravel/models/HuggingFaceAPIClient.h"
#include "Dravel/models/ModelDiskSpace.h"
#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/models/ModelStagingArea.h"
#include "Dravel/models/ModelTransferTable.h"
#include "Dravel/models/ProgressCoalescer.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include "Platform/http/HTTPClient.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/Published.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/OpenPanel.h"
#include "Platform/workspace/Workspace.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dravel {

class ModelDownloadManager {
public:
    struct Dependencies {
        platform::RunLoop& runLoop;
        platform::HTTPClient& http;
        HuggingFaceAPIClient& hub;
        platform::ProcessLaunching* processes = nullptr;
        Aria2Provisioner* provisioner = nullptr;
        platform::ui::OpenPanel* openPanel = nullptr;
        // Shows the models folder; none: the folder is only created.
        platform::Workspace* workspace = nullptr;
        std::filesystem::path runtimeDirectory;
        // Scanned for installed models after the runtime folder.
        std::vector<std::filesystem::path> otherSearchDirectories;
        // The `aria2c` look-up; none disables the aria2 backend.
        std::function<std::optional<std::filesystem::path>()> locateAria2;
        // The rate at which progress reaches the table (and room is checked).
        platform::Duration progressInterval = std::chrono::seconds(1);
        // The bytes still free where the models folder lies; none: the
        // file system's own figure.
        ModelDiskSpace::AvailableBytes availableBytes;
    };

    explicit ModelDownloadManager(Dependencies dependencies);
    ~ModelDownloadManager();
    ModelDownloadManager(const ModelDownloadManager&) = delete;
    ModelDownloadManager& operator=(const ModelDownloadManager&) = delete;

    platform::Published<ModelTransferTable> transferTable;
    // What went wrong with the files of the last import, one sentence a
    // file (what happened and what to do); empty when all went well. A new
    // import clears it.
    platform::Published<std::vector<std::string>> importProblems;
    // Runs after a completed download, an import that added a file, or a deletion.
    std::function<void()> onModelDirectoryChanged;

    void download(const DownloadableRuntimeModel& model);
    void pause(const DownloadableRuntimeModel& model);
    void cancel(const DownloadableRuntimeModel& model);
    // Shows the open panel and imports the chosen GGUF files (in the
    // background), then says in `importProblems` which were refused and
    // why; `panelClosed` runs once the panel has closed, whatever the user
    // chose.
    void importModel(std::function<void()> panelClosed = {});
    void deleteModel(const std::string& filename);
    // Creates the models folder when needed and opens it in the file manager.
    void openModelsDirectory();
    void refreshInstalledModels();
    // The table brought in line with the catalogue and the installed files.
    void reconcileTransferTable();

    // The state a model's row shows.
    ModelDownloadState state(const DownloadableRuntimeModel& model) const;
    const std::set<std::string>& installedModelFilenames() const { return installedModelFilenames_; }
    const std::filesystem::path& runtimeDirectoryURL() const { return deps_.runtimeDirectory; }
    const std::vector<std::filesystem::path>& runtimeSearchDirectories() const { return searchDirectories_; }
    // The folders that later rescans read (the next `refreshInstalledModels()`).
    void setRuntimeSearchDirectories(std::vector<std::filesystem::path> folders) {
        searchDirectories_ = std::move(folders);
    }
    // `primary` first, then `others`, each folder once.
    static std::vector<std::filesystem::path> searchDirectories(const std::filesystem::path& primary,
                                                                const std::vector<std::filesystem::path>& others);
    bool hasLiveTransfer(const DownloadableRuntimeModel& model) const { return live_.contains(model.id()); }

private:
    struct Live;
    struct Staged {
        std::filesystem::path file;
        std::optional<std::int64_t> reportedSize;
        ModelStagingArea::Backend backend;
    };

    void mutateTable(const std::function<void(ModelTransferTable&)>& change);
    Live* current(const std::string& key, std::uint64_t attempt);
    std::optional<DownloadStopIntent> stopIntent(const std::string& key) const;
    // Ends the transfer as the user asked, if they did; true when it ended.
    bool endIfStopRequested(const DownloadableRuntimeModel& model, std::uint64_t attempt);
    // Ends a transfer that was stopped for want of room; true when it ended.
    bool endIfStoppedForRoom(const DownloadableRuntimeModel& model, std::uint64_t attempt);
    void resolveVerification(const DownloadableRuntimeModel& model, std::uint64_t attempt);
    void chooseBackend(const DownloadableRuntimeModel& model, std::uint64_t attempt);
    void probeSource(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                     std::optional<std::filesystem::path> aria2);
    // Ends the transfer with the room it lacks, if it lacks room.
    bool hasRoom(const DownloadableRuntimeModel& model, std::uint64_t attempt);
    // With each progress report: stops a transfer that lacks room.
    void watchRoom(const std::string& key);
    // A failure on a disk without room becomes the failure for room.
    DownloadOutcome failureForRoom(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                   DownloadOutcome outcome) const;
    void runAria2(const DownloadableRuntimeModel& model, std::uint64_t attempt, const std::filesystem::path& executable,
                  const std::string& sourceURL);
    void startHTTPTransfer(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                           std::optional<std::string> validator);
    void validateAndInstall(const DownloadableRuntimeModel& model, std::uint64_t attempt, Staged staged);
    void applyProgress(const std::string& key, std::optional<double> fraction, std::optional<std::string> speed,
                       std::optional<std::string> eta);
    void end(const DownloadableRuntimeModel& model, std::uint64_t attempt, DownloadOutcome outcome,
             bool discardPartial);
    void complete(const DownloadableRuntimeModel& model, std::uint64_t attempt, const std::string& note);
    bool isInstalled(const DownloadableRuntimeModel& model) const;

    Dependencies deps_;
    ModelStagingArea staging_;
    ModelDiskSpace space_;
    std::vector<std::filesystem::path> searchDirectories_;
    std::set<std::string> installedModelFilenames_;
    std::map<std::string, std::unique_ptr<Live>> live_;
    std::uint64_t nextAttempt_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel
