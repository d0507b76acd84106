#include "Dravel/models/ModelTransferTable.h"

#include "Platform/foundation/Text.h"

#include <algorithm>

namespace dravel {
namespace {

using PhaseKind = ModelTransferTable::Phase::Kind;

std::optional<double> clamped(std::optional<double> value) {
    if (!value) return std::nullopt;
    return std::clamp(*value, 0.0, 1.0);
}

std::string foldedName(const std::string& name) {
    return platform::text::lowercased(platform::text::normalizedNFC(name));
}

}  // namespace

std::optional<ModelDownloadState> ModelTransferTable::state(const std::string& forKey) const {
    auto it = transfers_.find(forKey);
    if (it == transfers_.end()) return std::nullopt;
    const Phase& phase = it->second.phase;
    switch (phase.kind) {
        case PhaseKind::running:
            return ModelDownloadState::downloading(phase.running.progress, phase.running.speedFormatted,
                                                   phase.running.etaFormatted);
        case PhaseKind::paused:
            return ModelDownloadState::paused(phase.progress);
        case PhaseKind::failed:
            return ModelDownloadState::failed(phase.message);
        case PhaseKind::downloaded:
            return ModelDownloadState::downloaded(phase.message);
        case PhaseKind::idle:
            return ModelDownloadState::idle();
    }
    return std::nullopt;
}

bool ModelTransferTable::isRunning(const std::string& forKey) const {
    auto it = transfers_.find(forKey);
    return it != transfers_.end() && it->second.phase.kind == PhaseKind::running;
}

std::optional<DownloadableRuntimeModel> ModelTransferTable::blockingModel(const DownloadableRuntimeModel& model) const {
    std::string wanted = foldedName(model.filename);
    for (const auto& [key, transfer] : transfers_) {
        if (key == model.id() || !transfer.model) continue;
        if (transfer.phase.kind != PhaseKind::running && transfer.phase.kind != PhaseKind::paused) continue;
        if (foldedName(transfer.model->filename) == wanted) return transfer.model;
    }
    return std::nullopt;
}

ModelTransferTable::StartOutcome ModelTransferTable::start(const DownloadableRuntimeModel& model, bool isInstalled) {
    const std::string& key = model.id();
    if (isRunning(key)) return {StartResult::alreadyRunning, std::nullopt};
    auto previous = transfers_.find(key);
    if (isInstalled) {
        Transfer entry;
        if (previous != transfers_.end()) entry.model = previous->second.model;
        entry.phase.kind = PhaseKind::downloaded;
        transfers_[key] = std::move(entry);
        return {StartResult::alreadyInstalled, std::nullopt};
    }
    if (auto blocker = blockingModel(model)) {
        Transfer entry{model, {}};
        entry.phase.kind = PhaseKind::failed;
        entry.phase.message = "Another source is already downloading " + model.filename + ". " +
                              "Cancel that transfer before downloading this file.";
        transfers_[key] = std::move(entry);
        return {StartResult::blocked, blocker};
    }
    std::optional<double> progress;
    if (auto current = state(key);
        current && (current->kind == ModelDownloadState::Kind::downloading ||
                    current->kind == ModelDownloadState::Kind::paused)) {
        progress = clamped(current->progress);
    }
    Transfer entry{model, {}};
    entry.phase.kind = PhaseKind::running;
    entry.phase.running.progress = progress;
    transfers_[key] = std::move(entry);
    return {StartResult::started, std::nullopt};
}

bool ModelTransferTable::requestPause(const std::string& forKey) {
    auto it = transfers_.find(forKey);
    if (it == transfers_.end() || it->second.phase.kind != PhaseKind::running) return false;
    auto& intent = it->second.phase.running.stopIntent;
    if (intent != DownloadStopIntent::cancel) intent = DownloadStopIntent::pause;
    return true;
}

bool ModelTransferTable::requestCancel(const std::string& forKey) {
    auto it = transfers_.find(forKey);
    if (it == transfers_.end() || it->second.phase.kind != PhaseKind::running) return false;
    it->second.phase.running.stopIntent = DownloadStopIntent::cancel;
    return true;
}

void ModelTransferTable::finish(const std::string& forKey, const Finish& with, bool isInstalled) {
    auto it = transfers_.find(forKey);
    if (it == transfers_.end() || it->second.phase.kind != PhaseKind::running) return;
    Phase& phase = it->second.phase;
    switch (with.kind) {
        case Finish::Kind::paused: {
            auto progress = clamped(phase.running.progress);
            phase = Phase{};
            phase.kind = PhaseKind::paused;
            phase.progress = progress;
            break;
        }
        case Finish::Kind::failed:
            phase = Phase{};
            phase.kind = PhaseKind::failed;
            phase.message = with.message;
            break;
        case Finish::Kind::completed:
            phase = Phase{};
            phase.kind = PhaseKind::downloaded;
            phase.message = with.message;
            break;
        case Finish::Kind::cancelled: resetTransfer(forKey, isInstalled); break;
    }
}

void ModelTransferTable::resetTransfer(const std::string& forKey, bool isInstalled) {
    Transfer entry;
    if (isInstalled) {
        if (auto it = transfers_.find(forKey); it != transfers_.end()) entry.model = it->second.model;
        entry.phase.kind = PhaseKind::downloaded;
    } else {
        entry.phase.kind = PhaseKind::idle;
    }
    transfers_[forKey] = std::move(entry);
}

void ModelTransferTable::reconcile(const std::vector<DownloadableRuntimeModel>& catalog,
                                   const std::set<std::string>& installedFilenames) {
    std::set<std::string> catalogueKeys;
    for (const auto& model : catalog) {
        const std::string& key = model.id();
        catalogueKeys.insert(key);
        bool installed = installedFilenames.contains(model.filename);
        auto it = transfers_.find(key);
        if (it != transfers_.end() &&
            (it->second.phase.kind == PhaseKind::running || it->second.phase.kind == PhaseKind::paused))
            continue;
        if (installed) {
            if (it != transfers_.end() && it->second.phase.kind == PhaseKind::downloaded) continue;
            Transfer entry;
            if (it != transfers_.end()) entry.model = it->second.model;
            entry.phase.kind = PhaseKind::downloaded;
            transfers_[key] = std::move(entry);
        } else if (it != transfers_.end() && it->second.phase.kind == PhaseKind::downloaded) {
            it->second.phase = Phase{};
        }
    }
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (catalogueKeys.contains(it->first)) {
            ++it;
            continue;
        }
        Transfer& transfer = it->second;
        if (!transfer.model) {
            it = transfers_.erase(it);
            continue;
        }
        bool installed = installedFilenames.contains(transfer.model->filename);
        switch (transfer.phase.kind) {
            case PhaseKind::running:
            case PhaseKind::paused:
                ++it;
                break;
            case PhaseKind::failed:
                if (installed) transfer.phase = Phase{PhaseKind::downloaded, {}, {}, {}};
                ++it;
                break;
            case PhaseKind::downloaded:
            case PhaseKind::idle:
                if (installed) {
                    if (transfer.phase.kind != PhaseKind::downloaded)
                        transfer.phase = Phase{PhaseKind::downloaded, {}, {}, {}};
                    ++it;
                } else {
                    it = transfers_.erase(it);
                }
                break;
        }
    }
}

void ModelTransferTable::restorePaused(const DownloadableRuntimeModel& model, std::optional<double> progress) {
    Transfer entry{model, {}};
    entry.phase.kind = PhaseKind::paused;
    entry.phase.progress = clamped(progress);
    transfers_[model.id()] = std::move(entry);
}

void ModelTransferTable::restoreFailed(const DownloadableRuntimeModel& model, std::string message) {
    Transfer entry{model, {}};
    entry.phase.kind = PhaseKind::failed;
    entry.phase.message = std::move(message);
    transfers_[model.id()] = std::move(entry);
}

bool ModelTransferTable::applyProgress(const std::string& forKey, std::optional<double> progress,
                                       std::optional<std::string> speed, std::optional<std::string> eta) {
    auto it = transfers_.find(forKey);
    if (it == transfers_.end() || it->second.phase.kind != PhaseKind::running) return false;
    auto& running = it->second.phase.running;
    running.progress = progress;
    running.speedFormatted = std::move(speed);
    running.etaFormatted = std::move(eta);
    return true;
}

}  // namespace dravel
