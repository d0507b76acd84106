#pragma once

// The in-memory record of every model download of this run, keyed by the
// download address: running (progress, speed, remaining time, stop intent),
// paused, failed, downloaded or idle. Pure and synchronous; its owner, the
// download manager, keeps it on the main thread.

#include "Dravel/models/ModelDownloadState.h"
#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dravel {

class ModelTransferTable {
public:
    struct Running {
        std::optional<double> progress;
        std::optional<std::string> speedFormatted;
        std::optional<std::string> etaFormatted;
        std::optional<DownloadStopIntent> stopIntent;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Phase {
        enum class Kind { running, paused, failed, downloaded, idle };
        Kind kind = Kind::idle;
        Running running;                  // running
        std::optional<double> progress;   // paused
        std::string message;              // failed: why; downloaded: the file's note
        friend bool operator==(const Phase&, const Phase&) = default;
    };
    struct Transfer {
        std::optional<DownloadableRuntimeModel> model;
        Phase phase;
        friend bool operator==(const Transfer&, const Transfer&) = default;
    };
    enum class StartResult { blocked, alreadyRunning, alreadyInstalled, started };
    struct StartOutcome {
        StartResult result = StartResult::started;
        std::optional<DownloadableRuntimeModel> blockedBy;
    };
    struct Finish {
        enum class Kind { paused, failed, completed, cancelled };
        Kind kind = Kind::completed;
        std::string message;  // failed: why; completed: a note on the installed file
    };

    std::optional<ModelDownloadState> state(const std::string& forKey) const;
    StartOutcome start(const DownloadableRuntimeModel& model, bool isInstalled);
    bool requestPause(const std::string& forKey);
    bool requestCancel(const std::string& forKey);
    void finish(const std::string& forKey, const Finish& with, bool isInstalled);
    void resetTransfer(const std::string& forKey, bool isInstalled);
    void reconcile(const std::vector<DownloadableRuntimeModel>& catalog, const std::set<std::string>& installedFilenames);
    // A paused entry for a transfer found on disk at launch.
    void restorePaused(const DownloadableRuntimeModel& model, std::optional<double> progress);
    // A failed entry for a transfer whose failed run left data on disk; a
    // retry continues it.
    void restoreFailed(const DownloadableRuntimeModel& model, std::string message);
    // Replaces a running entry's progress; false when the entry is not running.
    bool applyProgress(const std::string& forKey, std::optional<double> progress, std::optional<std::string> speed,
                       std::optional<std::string> eta);

    const std::map<std::string, Transfer>& transfers() const { return transfers_; }
    bool isRunning(const std::string& forKey) const;
    friend bool operator==(const ModelTransferTable&, const ModelTransferTable&) = default;

private:
    std::optional<DownloadableRuntimeModel> blockingModel(const DownloadableRuntimeModel& model) const;

    std::map<std::string, Transfer> transfers_;
};

}  // namespace dravel
