#include "Dravel/models/ModelDownloadManager.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/models/ModelFileImporter.h"
#include "Dravel/models/ModelFileValidator.h"
#include "Dravel/models/ModelHubAddress.h"
#include "Dravel/models/ModelSourceProbe.h"
#include "Dravel/models/catalog/ModelFileName.h"
#include "Dravel/runtime/BundledRuntimeLocator.h"

#include "Platform/foundation/Folders.h"
#include "Platform/foundation/URL.h"
#include "Platform/http/RunLoopDelivery.h"

#include <cstdio>
#include <limits>
#include <system_error>

namespace dravel {
namespace {

struct TransferProgress {
    std::optional<double> fraction;
    std::optional<std::string> speed;
    std::optional<std::string> eta;
    std::uint64_t bytes = 0;
    bool fromBytes = false;  // speed and ETA still to compute from `bytes`
    std::optional<std::uint64_t> total;
};

std::string formatBytesPerSecond(double rate) {
    char buffer[32];
    if (rate >= 1073741824.0) std::snprintf(buffer, sizeof buffer, "%.1f GB/s", rate / 1073741824.0);
    else if (rate >= 1048576.0) std::snprintf(buffer, sizeof buffer, "%.1f MB/s", rate / 1048576.0);
    else if (rate >= 1024.0) std::snprintf(buffer, sizeof buffer, "%.0f KB/s", rate / 1024.0);
    else std::snprintf(buffer, sizeof buffer, "%.0f B/s", rate);
    return buffer;
}

std::string formatRemaining(double seconds) {
    auto total = static_cast<long long>(seconds + 0.5);
    long long h = total / 3600, m = (total % 3600) / 60, s = total % 60;
    std::string out;
    if (h) out += std::to_string(h) + "h ";
    if (h || m) out += std::to_string(m) + "m ";
    out += std::to_string(s) + "s";
    return out;
}

// What the failures a row shows call the model: the name its row and button
// give it ("glimbo-2-nano"), not the file it is stored in.
const std::string& shownName(const DownloadableRuntimeModel& model) {
    return model.displayName.empty() ? model.filename : model.displayName;
}

// The size a download must not pass, when the listing or the record gives one.
std::optional<std::uint64_t> knownSize(const DownloadableRuntimeModel& model) {
    if (!model.expectedSizeBytes || *model.expectedSizeBytes < 1) return std::nullopt;
    return static_cast<std::uint64_t>(*model.expectedSizeBytes);
}

DownloadOutcome modelsFolderFailure() { return DownloadOutcome::failed("The models folder could not be created."); }

bool isHTTPAddress(const std::string& url) { return url.starts_with("https://") || url.starts_with("http://"); }

// The scheme, host and port of an address ("https://host:443"); empty when
// it is none.
std::string originOf(const std::string& url) {
    auto parsed = platform::URL::parse(url);
    if (!parsed) return {};
    const std::uint16_t port = parsed->port().value_or(parsed->scheme() == "https" ? 443 : 80);
    return parsed->scheme() + "://" + parsed->lowercasedHost() + ":" + std::to_string(port);
}

}  // namespace

struct ModelDownloadManager::Live {
    std::uint64_t attempt = 0;
    platform::CancellationToken token;
    std::shared_ptr<Aria2DownloadService> aria2;
    std::shared_ptr<ProgressCoalescer<TransferProgress>> progress;
    std::optional<std::uint64_t> lastBytes;
    std::optional<platform::MonotonicTime> lastTime;
    DownloadableRuntimeModel resolved;
    std::optional<std::uint64_t> total;  // the listed size, else the announced one
    std::filesystem::path partial;       // where what arrives is kept
    std::optional<DownloadOutcome> stopping;  // why the manager stopped the backend
};

ModelDownloadManager::ModelDownloadManager(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      staging_(deps_.runtimeDirectory),
      space_(deps_.runtimeDirectory, deps_.availableBytes ? deps_.availableBytes : platform::availableDiskBytes) {
    searchDirectories_ = searchDirectories(deps_.runtimeDirectory, deps_.otherSearchDirectories);
    refreshInstalledModels();
    auto table = transferTable.get();
    for (auto& found : staging_.sweep()) {
        if (installedModelFilenames_.contains(found.model.filename)) staging_.discard(found.model);
        else if (found.failure) table.restoreFailed(found.model, *found.failure);
        else table.restorePaused(found.model, found.progress);
    }
    table.reconcile(DownloadableRuntimeModel::catalog(), installedModelFilenames_);
    transferTable.set(std::move(table));
}

std::vector<std::filesystem::path> ModelDownloadManager::searchDirectories(
    const std::filesystem::path& primary, const std::vector<std::filesystem::path>& others) {
    std::vector<std::filesystem::path> folders{primary};
    for (const auto& folder : others) {
        bool seen = false;
        for (const auto& existing : folders) seen |= existing.lexically_normal() == folder.lexically_normal();
        if (!seen) folders.push_back(folder);
    }
    return folders;
}

ModelDownloadManager::~ModelDownloadManager() {
    *alive_ = false;
    for (auto& [key, live] : live_) {
        if (live->progress) live->progress->stop();
        if (live->aria2) live->aria2->requestStop(DownloadStopIntent::pause);
        live->token.cancel();
    }
}

void ModelDownloadManager::mutateTable(const std::function<void(ModelTransferTable&)>& change) {
    auto table = transferTable.get();
    change(table);
    if (!(table == transferTable.get())) transferTable.set(std::move(table));
}

bool ModelDownloadManager::isInstalled(const DownloadableRuntimeModel& model) const {
    return installedModelFilenames_.contains(model.filename);
}

ModelDownloadState ModelDownloadManager::state(const DownloadableRuntimeModel& model) const {
    if (auto state = transferTable.get().state(model.id())) return *state;
    return isInstalled(model) ? ModelDownloadState::downloaded() : ModelDownloadState::idle();
}

ModelDownloadManager::Live* ModelDownloadManager::current(const std::string& key, std::uint64_t attempt) {
    auto it = live_.find(key);
    if (it == live_.end() || it->second->attempt != attempt) return nullptr;
    return it->second.get();
}

std::optional<DownloadStopIntent> ModelDownloadManager::stopIntent(const std::string& key) const {
    auto it = transferTable.get().transfers().find(key);
    if (it == transferTable.get().transfers().end()) return std::nullopt;
    if (it->second.phase.kind != ModelTransferTable::Phase::Kind::running) return std::nullopt;
    return it->second.phase.running.stopIntent;
}

void ModelDownloadManager::refreshInstalledModels() {
    std::set<std::string> names;
    for (const auto& folder : searchDirectories_) {
        for (const auto& file : BundledRuntimeLocator::ggufModelFiles(folder, BundledRuntimeLocator::scanDepth))
            names.insert(file.filename().string());
    }
    installedModelFilenames_ = std::move(names);
}

void ModelDownloadManager::reconcileTransferTable() {
    mutateTable([&](ModelTransferTable& table) {
        table.reconcile(DownloadableRuntimeModel::catalog(), installedModelFilenames_);
    });
}

void ModelDownloadManager::download(const DownloadableRuntimeModel& model) {
    const std::string& key = model.id();
    ModelTransferTable::StartOutcome outcome;
    mutateTable([&](ModelTransferTable& table) { outcome = table.start(model, isInstalled(model)); });
    auto& log = DravelLog::models();
    switch (outcome.result) {
        case ModelTransferTable::StartResult::alreadyRunning:
            log.debug("Download already in progress for " + model.filename);
            return;
        case ModelTransferTable::StartResult::alreadyInstalled:
            log.debug("Model " + model.filename + " already installed, skipping download");
            return;
        case ModelTransferTable::StartResult::blocked:
            log.info("Blocked a conflicting model download",
                     {{"active_source", outcome.blockedBy ? outcome.blockedBy->id() : std::string()},
                      {"destination", model.filename}});
            return;
        case ModelTransferTable::StartResult::started: break;
    }
    log.info("Starting download for " + model.filename);
    auto live = std::make_unique<Live>();
    live->attempt = nextAttempt_++;
    live->resolved = model;
    std::uint64_t attempt = live->attempt;
    live_[key] = std::move(live);
    std::weak_ptr<bool> alive = alive_;
    deps_.runLoop.post([this, alive, model, attempt] {
        if (alive.expired() || !current(model.id(), attempt)) return;
        resolveVerification(model, attempt);
    });
}

void ModelDownloadManager::resolveVerification(const DownloadableRuntimeModel& model, std::uint64_t attempt) {
    if (!ModelFileName::isValid(model.filename)) {
        return end(model, attempt, DownloadOutcome::failed("The model filename is not valid."), false);
    }
    if (!isHTTPAddress(model.downloadURL)) {
        return end(model, attempt, DownloadOutcome::failed("The model's download address is not valid."), false);
    }
    if (endIfStopRequested(model, attempt)) return;
    auto reference = ModelHubAddress::parseDownloadURL(model.downloadURL, deps_.hub.origin());
    if (!reference || (model.expectedSizeBytes && model.sha256)) return chooseBackend(model, attempt);

    // The hub's listing gives the exact size and the LFS object's digest.
    std::string folder;
    std::string leaf = reference->path;
    if (auto slash = leaf.rfind('/'); slash != std::string::npos) {
        folder = leaf.substr(0, slash);
    }
    const platform::CancellationToken token = current(model.id(), attempt)->token;
    std::weak_ptr<bool> alive = alive_;
    deps_.hub.fetchRepoFiles(
        reference->repoId, token,
        [this, alive, model, attempt, path = reference->path](
            std::expected<std::vector<HFRepoFile>, HuggingFaceAPIError> files) {
            if (alive.expired()) return;
            Live* live = current(model.id(), attempt);
            if (!live || endIfStopRequested(model, attempt)) return;
            if (!files) {
                return end(model, attempt,
                           DownloadOutcome::failed("Couldn't verify " + shownName(model) +
                                                   " against the model hub's file listing: " +
                                                   files.error().description()),
                           false);
            }
            auto entry = std::ranges::find_if(*files, [&](const HFRepoFile& file) { return file.path == path; });
            if (entry == files->end()) {
                return end(model, attempt,
                           DownloadOutcome::failed("The model hub does not list " + shownName(model) +
                                                   ", so it cannot be verified."),
                           false);
            }
            DownloadableRuntimeModel resolved = model;
            if (!resolved.expectedSizeBytes) resolved.expectedSizeBytes = entry->size;
            if (!resolved.sha256 && entry->lfsSha256) resolved.sha256 = entry->lfsSha256;
            live->resolved = resolved;
            chooseBackend(model, attempt);
        },
        folder);
}

bool ModelDownloadManager::endIfStopRequested(const DownloadableRuntimeModel& model, std::uint64_t attempt) {
    auto intent = stopIntent(model.id());
    if (!intent) return false;
    end(model, attempt, *intent == DownloadStopIntent::pause ? DownloadOutcome::paused() : DownloadOutcome::cancelled(),
        *intent == DownloadStopIntent::cancel);
    return true;
}

bool ModelDownloadManager::endIfStoppedForRoom(const DownloadableRuntimeModel& model, std::uint64_t attempt) {
    Live* live = current(model.id(), attempt);
    if (!live || !live->stopping) return false;
    end(model, attempt, *live->stopping, true);
    return true;
}

void ModelDownloadManager::chooseBackend(const DownloadableRuntimeModel& model, std::uint64_t attempt) {
    Live* live = current(model.id(), attempt);
    if (!live) return;
    if (const auto& listed = live->resolved.expectedSizeBytes) {
        if (auto wrong = ModelDiskSpace::implausibleSize(shownName(model), *listed))
            return end(model, attempt, DownloadOutcome::failed(*wrong), false);
    }
    std::optional<std::filesystem::path> executable;
    if (deps_.processes && deps_.locateAria2) executable = deps_.locateAria2();
    if (executable || !deps_.processes || !deps_.provisioner) return probeSource(model, attempt, executable);
    std::weak_ptr<bool> alive = alive_;
    // A pause or cancel while aria2 is being provisioned answers at once.
    deps_.provisioner->ensureExecutable(
        live->token, [this, alive, model, attempt](std::expected<std::filesystem::path, Aria2ProvisioningError> result) {
            if (alive.expired() || !current(model.id(), attempt)) return;
            if (endIfStopRequested(model, attempt)) return;
            if (!result) {
                DravelLog::models().debug("aria2 is unavailable; using the HTTP client: " + result.error().description());
                return probeSource(model, attempt, std::nullopt);
            }
            probeSource(model, attempt, *result);
        });
}

void ModelDownloadManager::probeSource(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                       std::optional<std::filesystem::path> aria2) {
    Live* live = current(model.id(), attempt);
    if (!live) return;
    if (!staging_.ensureModelsFolder()) return end(model, attempt, modelsFolderFailure(), false);
    std::weak_ptr<bool> alive = alive_;
    ModelSourceProbe::probe(
        deps_.http, deps_.runLoop, live->resolved.downloadURL, live->token,
        [this, alive, model, attempt, aria2](std::expected<ModelSource, DownloadOutcome> source) {
            if (alive.expired()) return;
            Live* live = current(model.id(), attempt);
            if (!live || endIfStopRequested(model, attempt)) return;
            if (!source) return end(model, attempt, source.error(), false);
            live->total = knownSize(live->resolved);
            if (!live->total && source->announcedBytes) {
                const auto announced = static_cast<std::int64_t>(
                    std::min<std::uint64_t>(*source->announcedBytes, std::numeric_limits<std::int64_t>::max()));
                if (auto wrong = ModelDiskSpace::implausibleSize(shownName(model), announced))
                    return end(model, attempt, DownloadOutcome::failed(*wrong), false);
                live->total = *source->announcedBytes;
            }
            if (aria2) return runAria2(model, attempt, *aria2, source->finalURL);
            startHTTPTransfer(model, attempt, source->validator);
        });
}

bool ModelDownloadManager::hasRoom(const DownloadableRuntimeModel& model, std::uint64_t attempt) {
    Live* live = current(model.id(), attempt);
    if (!live) return false;
    auto lack = space_.shortfall(shownName(model), live->total, live->partial);
    if (!lack) return true;
    end(model, attempt, DownloadOutcome::discarding(*lack), true);
    return false;
}

void ModelDownloadManager::watchRoom(const std::string& key) {
    auto it = live_.find(key);
    if (it == live_.end() || it->second->stopping) return;
    Live& live = *it->second;
    auto lack = space_.shortfall(shownName(live.resolved), live.total, live.partial);
    if (!lack) return;
    // The backend stops, and its end takes what arrived away with it.
    live.stopping = DownloadOutcome::discarding(*lack);
    if (live.progress) live.progress->stop();
    if (live.aria2) live.aria2->requestStop(DownloadStopIntent::cancel);
    live.token.cancel();
}

DownloadOutcome ModelDownloadManager::failureForRoom(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                                     DownloadOutcome outcome) const {
    auto it = live_.find(model.id());
    if (outcome.kind != DownloadOutcome::Kind::failed || it == live_.end() || it->second->attempt != attempt)
        return outcome;
    // A transfer that failed on a full disk says so, and what it left goes.
    if (auto lack = space_.shortfall(shownName(model), it->second->total, it->second->partial))
        return DownloadOutcome::discarding(*lack);
    return outcome;
}

void ModelDownloadManager::runAria2(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                    const std::filesystem::path& executable, const std::string& sourceURL) {
    Live* live = current(model.id(), attempt);
    if (!live) return;
    const auto& resolved = live->resolved;
    auto folder = staging_.stagingFolder(resolved, ModelStagingArea::Backend::aria2);
    if (!staging_.prepare(resolved, ModelStagingArea::Backend::aria2, std::nullopt)) {
        return end(model, attempt, DownloadOutcome::failed("The model's staging folder could not be created."), false);
    }
    live->partial = folder / resolved.filename;
    if (!hasRoom(model, attempt)) return;
    std::weak_ptr<bool> alive = alive_;
    std::string key = model.id();
    live->progress = ProgressCoalescer<TransferProgress>::make(
        deps_.runLoop, deps_.progressInterval, [this, alive, key](const TransferProgress& report) {
            if (alive.expired()) return;
            applyProgress(key, report.fraction, report.speed, report.eta);
            watchRoom(key);
        });
    auto progress = live->progress;
    live->aria2 = std::make_shared<Aria2DownloadService>(
        *deps_.processes, deps_.http, [progress](const Aria2Progress& report) {
            progress->report(TransferProgress{report.progressFraction, report.speedFormatted, report.etaFormatted});
        });
    if (auto intent = stopIntent(key)) live->aria2->requestStop(*intent);
    const auto expected = knownSize(resolved);
    // Where the address led to another origin, the probe reached it only
    // on the Internet; aria2c is kept to the same.
    const bool publicOnly = originOf(sourceURL) != originOf(resolved.downloadURL);
    live->aria2->start(executable, sourceURL, resolved.filename, folder, expected,
                       expected.value_or(ModelDiskSpace::maximumModelBytes), publicOnly,
                       [this, alive, model, attempt,
                        &loop = deps_.runLoop](std::expected<std::filesystem::path, DownloadOutcome> result) {
                           loop.post([this, alive, model, attempt, result] {
                               if (alive.expired() || !current(model.id(), attempt)) return;
                               if (endIfStoppedForRoom(model, attempt)) return;
                               if (!result) {
                                   return end(model, attempt, failureForRoom(model, attempt, result.error()),
                                              result.error().kind == DownloadOutcome::Kind::cancelled);
                               }
                               validateAndInstall(model, attempt,
                                                  Staged{*result, std::nullopt, ModelStagingArea::Backend::aria2});
                           });
                       });
}

void ModelDownloadManager::startHTTPTransfer(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                             std::optional<std::string> validator) {
    Live* live = current(model.id(), attempt);
    if (!live) return;
    const auto& resolved = live->resolved;
    auto folder = staging_.stagingFolder(resolved, ModelStagingArea::Backend::http);
    auto partial = folder / resolved.filename;
    auto record = staging_.readRecord(folder);
    // Continue a partial file only when its source is provably the same, or
    // when a digest will catch a changed source.
    bool sameSource = record && record->validator && validator && *record->validator == *validator &&
                      record->model.downloadURL == resolved.downloadURL;
    bool changedSource = record && record->validator && validator && *record->validator != *validator;
    if (changedSource || (!sameSource && !resolved.sha256)) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }
    if (!staging_.prepare(resolved, ModelStagingArea::Backend::http, validator)) {
        return end(model, attempt, DownloadOutcome::failed("The model's staging folder could not be created."), false);
    }
    live->partial = partial;
    if (!hasRoom(model, attempt)) return;
    std::weak_ptr<bool> alive = alive_;
    std::string key = model.id();
    live->progress = ProgressCoalescer<TransferProgress>::make(
        deps_.runLoop, deps_.progressInterval, [this, alive, key](const TransferProgress& report) {
            if (alive.expired()) return;
            auto it = live_.find(key);
            if (it == live_.end()) return;
            Live& entry = *it->second;
            auto now = deps_.runLoop.clock().now();
            std::optional<std::string> speed, eta;
            if (entry.lastBytes && entry.lastTime && now > *entry.lastTime && report.bytes >= *entry.lastBytes) {
                double seconds = std::chrono::duration<double>(now - *entry.lastTime).count();
                double rate = static_cast<double>(report.bytes - *entry.lastBytes) / seconds;
                speed = formatBytesPerSecond(rate);
                if (report.total && rate > 0)
                    eta = formatRemaining(static_cast<double>(*report.total - std::min(*report.total, report.bytes)) / rate);
            }
            entry.lastBytes = report.bytes;
            entry.lastTime = now;
            if (!entry.total) entry.total = report.total;
            applyProgress(key, report.fraction, speed, eta);
            watchRoom(key);
        });
    auto progress = live->progress;
    platform::HTTPDownloadRequest request;
    request.request.url = resolved.downloadURL;
    request.request.redirectPolicy = platform::RedirectPolicy::publicHTTPS;
    request.request.timeout = std::chrono::seconds(60);
    request.destination = partial;
    request.resume = true;
    request.ifRange = validator;
    const auto expectedBytes = knownSize(resolved);
    request.maxFileBytes = expectedBytes.value_or(ModelDiskSpace::maximumModelBytes);
    auto deliver = platform::onRunLoop<std::expected<platform::HTTPDownloadResult, platform::HTTPError>>(
        deps_.runLoop,
        [this, alive, model, attempt, partial,
         expectedBytes](std::expected<platform::HTTPDownloadResult, platform::HTTPError> result) {
            if (alive.expired() || !current(model.id(), attempt)) return;
            if (endIfStoppedForRoom(model, attempt) || endIfStopRequested(model, attempt)) return;
            if (!result && result.error().code() == platform::HTTPError::Code::responseTooLarge) {
                return end(model, attempt,
                           expectedBytes ? DownloadOutcome::oversized(*expectedBytes)
                                         : DownloadOutcome::beyondModelSize(ModelDiskSpace::maximumModelBytes),
                           true);
            }
            if (!result) {
                bool badStatus = result.error().code() == platform::HTTPError::Code::unacceptableStatus;
                auto outcome = DownloadOutcome::failed(ModelSourceProbe::failureMessage(result.error()));
                return end(model, attempt, failureForRoom(model, attempt, outcome), badStatus);
            }
            validateAndInstall(model, attempt,
                               Staged{partial, static_cast<std::int64_t>(result->fileSize),
                                      ModelStagingArea::Backend::http});
        });
    deps_.http.download(
        std::move(request), live->token,
        [progress](const platform::HTTPDownloadProgress& report) {
            std::optional<double> fraction;
            if (report.expectedFileSize && *report.expectedFileSize > 0)
                fraction = static_cast<double>(report.bytesInFile) / static_cast<double>(*report.expectedFileSize);
            progress->report(TransferProgress{fraction, {}, {}, report.bytesInFile, true, report.expectedFileSize});
        },
        deliver);
}

void ModelDownloadManager::validateAndInstall(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                              Staged staged) {
    Live* live = current(model.id(), attempt);
    if (!live) return;
    if (live->progress) live->progress->stop();
    auto resolved = live->resolved;
    auto token = live->token;
    std::weak_ptr<bool> alive = alive_;
    auto& loop = deps_.runLoop;
    loop.background().execute([this, alive, &loop, model, attempt, staged, resolved, token, staging = staging_] {
        auto checked = ModelFileValidator::validate(staged.file, staged.reportedSize, resolved.expectedSizeBytes,
                                                    resolved.sha256, token);
        std::optional<std::string> failure;
        bool cancelled = false;
        if (!checked) {
            cancelled = checked.error().kind == ModelValidationError::Kind::cancelled;
            // Named as its row names it, not by the staged file's name.
            ModelValidationError error = checked.error();
            error.filename = shownName(resolved);
            failure = error.description();
        } else if (token.isCancelled()) {
            cancelled = true;
        } else if (auto installed = staging.install(staged.file, resolved.filename); !installed) {
            failure = installed.error();
        }
        std::string note = resolved.sha256 ? std::string() : std::string(ModelDownloadState::unverifiedNote);
        loop.post([this, alive, model, attempt, failure, cancelled, note] {
            if (alive.expired() || !current(model.id(), attempt)) return;
            if (endIfStoppedForRoom(model, attempt)) return;
            if (cancelled || stopIntent(model.id())) {
                auto intent = stopIntent(model.id());
                bool pause = intent == DownloadStopIntent::pause;
                return end(model, attempt, pause ? DownloadOutcome::paused() : DownloadOutcome::cancelled(), !pause);
            }
            if (failure) return end(model, attempt, DownloadOutcome::failed(*failure), true);
            complete(model, attempt, note);
        });
    });
}

void ModelDownloadManager::applyProgress(const std::string& key, std::optional<double> fraction,
                                         std::optional<std::string> speed, std::optional<std::string> eta) {
    mutateTable([&](ModelTransferTable& table) {
        if (fraction) fraction = std::clamp(*fraction, 0.0, 1.0);
        table.applyProgress(key, fraction, std::move(speed), std::move(eta));
    });
}

void ModelDownloadManager::complete(const DownloadableRuntimeModel& model, std::uint64_t attempt,
                                    const std::string& note) {
    DravelLog::models().info("Download complete for " + model.filename);
    if (auto it = live_.find(model.id()); it != live_.end() && it->second->attempt == attempt) live_.erase(it);
    staging_.discard(model);
    refreshInstalledModels();
    mutateTable([&](ModelTransferTable& table) {
        table.finish(model.id(), {ModelTransferTable::Finish::Kind::completed, note}, isInstalled(model));
    });
    if (onModelDirectoryChanged) onModelDirectoryChanged();
}

void ModelDownloadManager::end(const DownloadableRuntimeModel& model, std::uint64_t attempt, DownloadOutcome outcome,
                               bool discardPartial) {
    auto it = live_.find(model.id());
    if (it == live_.end() || it->second->attempt != attempt) return;
    if (it->second->progress) it->second->progress->stop();
    it->second->token.cancel();
    live_.erase(it);
    ModelTransferTable::Finish finish;
    switch (outcome.kind) {
        case DownloadOutcome::Kind::failed:
            DravelLog::models().error("Download failed for " + model.filename + ": " + outcome.message);
            finish = {ModelTransferTable::Finish::Kind::failed, outcome.message};
            // What is left continues on a retry, also after a restart, which
            // shows the transfer failed; data that cannot be continued goes.
            if (discardPartial || outcome.partialUnusable) staging_.discard(model);
            else staging_.recordFailure(model, outcome.message);
            break;
        case DownloadOutcome::Kind::cancelled:
            DravelLog::models().info("Download cancelled by user for " + model.filename);
            staging_.discard(model);
            finish = {ModelTransferTable::Finish::Kind::cancelled, {}};
            break;
        case DownloadOutcome::Kind::paused:
            DravelLog::models().info("Download paused by user for " + model.filename);
            finish = {ModelTransferTable::Finish::Kind::paused, {}};
            break;
    }
    mutateTable([&](ModelTransferTable& table) { table.finish(model.id(), finish, isInstalled(model)); });
}

void ModelDownloadManager::pause(const DownloadableRuntimeModel& model) {
    bool running = false;
    mutateTable([&](ModelTransferTable& table) { running = table.requestPause(model.id()); });
    if (!running) return;
    auto it = live_.find(model.id());
    if (it == live_.end()) return;
    if (it->second->aria2) it->second->aria2->requestStop(DownloadStopIntent::pause);
    else it->second->token.cancel();  // the HTTP client keeps the partial file
}

void ModelDownloadManager::cancel(const DownloadableRuntimeModel& model) {
    bool running = false;
    mutateTable([&](ModelTransferTable& table) { running = table.requestCancel(model.id()); });
    auto it = live_.find(model.id());
    if (running && it != live_.end()) {
        if (it->second->aria2) it->second->aria2->requestStop(DownloadStopIntent::cancel);
        it->second->token.cancel();
        return;
    }
    staging_.discard(model);
    mutateTable([&](ModelTransferTable& table) { table.resetTransfer(model.id(), isInstalled(model)); });
}

void ModelDownloadManager::deleteModel(const std::string& filename) {
    if (!ModelFileName::isValid(filename)) {
        DravelLog::models().error("Failed to delete model " + filename + ": the file name is not valid");
        return;
    }
    auto path = deps_.runtimeDirectory / filename;
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status)) return;
    if (std::filesystem::is_directory(status)) {
        DravelLog::models().error("Failed to delete model " + filename + ": it is a folder");
        return;
    }
    std::filesystem::remove(path, error);
    if (error) {
        DravelLog::models().error("Failed to delete model " + filename + ": " + error.message());
        return;
    }
    refreshInstalledModels();
    reconcileTransferTable();
    if (onModelDirectoryChanged) onModelDirectoryChanged();
}

void ModelDownloadManager::openModelsDirectory() {
    if (!staging_.ensureModelsFolder()) {
        DravelLog::models().error("Failed to ensure runtime directory before opening",
                                  {{"directory", deps_.runtimeDirectory.string()}});
        return;
    }
    if (deps_.workspace && !deps_.workspace->open(deps_.runtimeDirectory))
        DravelLog::models().error("Failed to open the models folder",
                                  {{"directory", deps_.runtimeDirectory.string()}});
}

void ModelDownloadManager::importModel(std::function<void()> panelClosed) {
    if (!deps_.openPanel) {
        if (panelClosed) panelClosed();
        return;
    }
    platform::ui::OpenPanelConfiguration configuration;
    configuration.canChooseFiles = true;
    configuration.canChooseDirectories = false;
    configuration.allowsMultipleSelection = true;
    configuration.allowedExtensions = {"gguf"};
    configuration.prompt = "Import";
    configuration.message = "Choose .gguf models to import into Dravel";
    std::weak_ptr<bool> alive = alive_;
    deps_.openPanel->begin(configuration, [this, alive, panelClosed = std::move(panelClosed)](
                                              platform::ui::OpenPanelResult result) {
        if (alive.expired()) return;
        if (result.confirmed && !result.urls.empty()) {
            importProblems.set({});
            auto& loop = deps_.runLoop;
            loop.background().execute([this, alive, &loop, folder = deps_.runtimeDirectory, urls = result.urls] {
                ModelFileImporter::Outcome outcome = ModelFileImporter::importFiles(folder, urls);
                loop.post([this, alive, outcome = std::move(outcome)] {
                    if (alive.expired()) return;
                    importProblems.set(outcome.problems);
                    if (!outcome.imported) return;
                    refreshInstalledModels();
                    reconcileTransferTable();
                    if (onModelDirectoryChanged) onModelDirectoryChanged();
                });
            });
        }
        if (panelClosed) panelClosed();
    });
}

}  // namespace dravel
