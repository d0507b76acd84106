#pragma once

// Where downloads wait inside the models folder until they are checked and
// moved into place: one hidden folder per download address and backend
// (".aria2-staging-" or ".download-staging-" + 12 hex digits of the
// address's SHA-256 + "-" + the file name) holding the partial file and a
// record of the transfer, so that a later run can resume it. At launch,
// leftovers are swept and resumable transfers listed.

#include "Dravel/models/catalog/DownloadableRuntimeModel.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

class ModelStagingArea {
public:
    enum class Backend { aria2, http };
    struct Record {
        DownloadableRuntimeModel model;
        std::optional<std::string> validator;  // ETag or Last-Modified of the partial's source
    };
    struct Resumable {
        DownloadableRuntimeModel model;
        std::optional<double> progress;
    };

    static constexpr std::string_view recordName = ".transfer.json";

    explicit ModelStagingArea(std::filesystem::path modelsFolder) : folder_(std::move(modelsFolder)) {}

    static std::string addressHash(const std::string& downloadURL);
    std::filesystem::path stagingFolder(const DownloadableRuntimeModel& model, Backend backend) const;
    // Creates the staging folder (owner-only) and writes its record.
    bool prepare(const DownloadableRuntimeModel& model, Backend backend, const std::optional<std::string>& validator) const;
    std::optional<Record> readRecord(const std::filesystem::path& stagingFolder) const;
    // Removes both backends' staging folders of the model; errors ignored.
    void discard(const DownloadableRuntimeModel& model) const;
    // Removes import copies, stray staged files and staging folders without
    // a sound record; returns the transfers that can resume.
    std::vector<Resumable> sweep() const;

private:
    std::filesystem::path folder_;
};

}  // namespace dravel
