#include "Dravel/models/ModelStagingArea.h"

#include "Dravel/models/RegularFile.h"
#include "Dravel/models/catalog/ModelFileName.h"

#include "Platform/crypto/Crypto.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Json.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace dravel {
namespace {

constexpr std::string_view kAria2Prefix = ".aria2-staging-";
constexpr std::string_view kHTTPPrefix = ".download-staging-";

platform::Json toJson(const ModelStagingArea::Record& record) {
    platform::Json json;
    json["filename"] = record.model.filename;
    json["displayName"] = record.model.displayName;
    json["downloadURL"] = record.model.downloadURL;
    json["approximateSizeInGigabytes"] = record.model.approximateSizeInGigabytes;
    if (record.model.expectedSizeBytes) json["expectedSizeBytes"] = *record.model.expectedSizeBytes;
    if (record.model.sha256) json["sha256"] = *record.model.sha256;
    if (record.validator) json["validator"] = *record.validator;
    if (record.failure) json["failure"] = *record.failure;
    return json;
}

// A record is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

}  // namespace

std::string ModelStagingArea::addressHash(const std::string& downloadURL) {
    return platform::hexString(platform::SHA256::hash(downloadURL)).substr(0, 12);
}

std::filesystem::path ModelStagingArea::stagingFolder(const DownloadableRuntimeModel& model, Backend backend) const {
    std::string prefix(backend == Backend::aria2 ? kAria2Prefix : kHTTPPrefix);
    return folder_ / (prefix + addressHash(model.downloadURL) + "-" + model.filename);
}

bool ModelStagingArea::prepare(const DownloadableRuntimeModel& model, Backend backend,
                               const std::optional<std::string>& validator) const {
    if (!ModelFileName::isValid(model.filename)) return false;
    auto staging = stagingFolder(model, backend);
    if (!platform::createOwnerOnlyDirectory(staging)) return false;
    return platform::writeFileAtomicallyOwnerOnly(staging / recordName,
                                                  platform::dumpJson(toJson(Record{model, validator})))
        .has_value();
}

std::optional<ModelStagingArea::Record> ModelStagingArea::readRecord(const std::filesystem::path& staging) const {
    auto text = RegularFile::read(staging / recordName, kMaxRecordBytes);
    if (!text) return std::nullopt;
    auto json = platform::parseJson(*text);
    if (!json || !json->is_object()) return std::nullopt;
    try {
        Record record;
        record.model.filename = json->at("filename").get<std::string>();
        record.model.displayName = json->at("displayName").get<std::string>();
        record.model.downloadURL = json->at("downloadURL").get<std::string>();
        record.model.approximateSizeInGigabytes = json->value("approximateSizeInGigabytes", 0.0);
        if (json->contains("expectedSizeBytes"))
            record.model.expectedSizeBytes = json->at("expectedSizeBytes").get<std::int64_t>();
        if (json->contains("sha256")) record.model.sha256 = json->at("sha256").get<std::string>();
        if (json->contains("validator")) record.validator = json->at("validator").get<std::string>();
        if (json->contains("failure")) record.failure = json->at("failure").get<std::string>();
        if (!ModelFileName::isValid(record.model.filename)) return std::nullopt;
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void ModelStagingArea::recordFailure(const DownloadableRuntimeModel& model, const std::string& message) const {
    if (!ModelFileName::isValid(model.filename)) return;
    for (Backend backend : {Backend::aria2, Backend::http}) {
        auto staging = stagingFolder(model, backend);
        auto record = readRecord(staging);
        if (!record) continue;
        record->failure = message;
        (void)platform::writeFileAtomicallyOwnerOnly(staging / recordName, platform::dumpJson(toJson(*record)));
    }
}

bool ModelStagingArea::ensureModelsFolder() const {
    std::error_code error;
    if (std::filesystem::is_directory(folder_, error)) return true;
    // The models folder lies in the application's own folder, which is
    // owner-only; the desktop's shared folders above it are made 0755.
    if (folder_.has_parent_path() && !platform::createOwnerOnlyDirectory(folder_.parent_path())) return false;
    if (::mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // The umask may have taken bits the folder should have.
    struct stat info {};
    if (::lstat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if ((info.st_mode & 07777) != 0755) ::chmod(folder_.c_str(), 0755);
    return true;
}

std::expected<void, std::string> ModelStagingArea::install(const std::filesystem::path& staged,
                                                           const std::string& filename) const {
    if (!ModelFileName::isValid(filename)) return std::unexpected("The model filename is not valid.");
    RegularFile file(staged);
    if (!file.isOpen() || ::fchmod(file.descriptor(), static_cast<mode_t>(kInstalledModelMode)) != 0)
        return std::unexpected("The model file could not be moved into place: it is not a regular file.");
    // Same file system: the move is one atomic rename, replacing an older
    // file of that name.
    std::error_code error;
    std::filesystem::rename(staged, folder_ / filename, error);
    if (error) return std::unexpected("The model file could not be moved into place: " + error.message());
    return {};
}

void ModelStagingArea::discard(const DownloadableRuntimeModel& model) const {
    if (!ModelFileName::isValid(model.filename)) return;
    std::error_code ignored;
    std::filesystem::remove_all(stagingFolder(model, Backend::aria2), ignored);
    std::filesystem::remove_all(stagingFolder(model, Backend::http), ignored);
}

std::vector<ModelStagingArea::Resumable> ModelStagingArea::sweep() const {
    std::vector<Resumable> out;
    std::error_code error;
    std::vector<std::filesystem::directory_entry> entries;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        std::error_code ignored;
        bool isFolder = entry.is_directory(ignored) && !entry.is_symlink(ignored);
        if (name.starts_with(".import-")) {
            std::filesystem::remove(entry.path(), ignored);
            continue;
        }
        bool aria2 = name.starts_with(kAria2Prefix);
        bool http = name.starts_with(kHTTPPrefix);
        if (!aria2 && !http) {
            if (!isFolder && name.find(".staging-") != std::string::npos) std::filesystem::remove(entry.path(), ignored);
            continue;
        }
        if (!isFolder) {
            std::filesystem::remove(entry.path(), ignored);
            continue;
        }
        auto record = readRecord(entry.path());
        Backend backend = aria2 ? Backend::aria2 : Backend::http;
        if (!record || stagingFolder(record->model, backend) != entry.path()) {
            std::filesystem::remove_all(entry.path(), ignored);
            continue;
        }
        std::optional<double> progress;
        auto partial = entry.path() / record->model.filename;
        auto size = std::filesystem::file_size(partial, ignored);
        if (!ignored && http && record->model.expectedSizeBytes && *record->model.expectedSizeBytes > 0)
            progress = static_cast<double>(size) / static_cast<double>(*record->model.expectedSizeBytes);
        out.push_back({record->model, progress, record->failure});
    }
    return out;
}

}  // namespace dravel
