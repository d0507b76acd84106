#pragma once

// Where downloads wait inside the models folder until they are checked and
// moved into place: one hidden folder per download address and backend
// (".aria2-staging-" or ".download-staging-" + 12 hex digits of the
// address's SHA-256 + "-" + the file name) holding the partial file and a
// record of the transfer, so that a later run can resume it. At launch,
// leftovers are swept and resumable transfers listed. Checked files leave
// it for the models folder with the mode every installed model has.

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// The mode of every installed model, however it arrived: readable by all.
inline constexpr std::filesystem::perms kInstalledModelMode = std::filesystem::perms(0644);

class ModelStagingArea {
public:
    enum class Backend { aria2, http };
    struct Record {
        DownloadableRuntimeModel model;
        std::optional<std::string> validator;  // ETag or Last-Modified of the partial's source
        std::optional<std::string> failure;    // why the last run failed, when it did
    };
    struct Resumable {
        DownloadableRuntimeModel model;
        std::optional<double> progress;
        // The failure of the run that left it; none when it was paused.
        std::optional<std::string> failure;
    };

    static constexpr std::string_view recordName = ".transfer.json";

    explicit ModelStagingArea(std::filesystem::path modelsFolder) : folder_(std::move(modelsFolder)) {}

    static std::string addressHash(const std::string& downloadURL);
    std::filesystem::path stagingFolder(const DownloadableRuntimeModel& model, Backend backend) const;
    // Creates the staging folder (owner-only) and writes its record.
    bool prepare(const DownloadableRuntimeModel& model, Backend backend, const std::optional<std::string>& validator) const;
    std::optional<Record> readRecord(const std::filesystem::path& stagingFolder) const;
    // Notes in the records of the model's staging folders why their run
    // failed, so that the next launch shows the transfer failed, not paused.
    void recordFailure(const DownloadableRuntimeModel& model, const std::string& message) const;
    // Removes both backends' staging folders of the model; errors ignored.
    void discard(const DownloadableRuntimeModel& model) const;
    // Removes import copies, stray staged files and staging folders without
    // a sound record; returns the transfers that can resume.
    std::vector<Resumable> sweep() const;

    // Creates the models folder as models folders are: readable by all,
    // 0755, in the application's own folder (its parent, made owner-only
    // when missing); a folder that exists is left as it is.
    bool ensureModelsFolder() const;
    // Moves a checked staged file to its final name in the models folder,
    // replacing a file of that name, with the mode of every installed
    // model (0644). Only a regular file is moved.
    std::expected<void, std::string> install(const std::filesystem::path& staged, const std::string& filename) const;

private:
    std::filesystem::path folder_;
};

}  // namespace dravel
