#include "Dravel/models/ModelFileImporter.h"

#include "Dravel/base/DravelLog.h"
#include "Dravel/models/ModelFileValidator.h"
#include "Dravel/models/ModelStagingArea.h"
#include "Dravel/models/catalog/ModelFileName.h"

#include "Platform/foundation/Text.h"
#include "Platform/foundation/Uuid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <system_error>

namespace dravel {
namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

void logFailure(const std::filesystem::path& source, const std::filesystem::path& destination,
                const std::string& reason) {
    DravelLog::models().error("Failed to import " + source.filename().string() + ": " + reason,
                              {{"source", source.string()}, {"destination", destination.string()}});
}

}  // namespace

bool ModelFileImporter::importFiles(const std::filesystem::path& folder,
                                    const std::vector<std::filesystem::path>& sources) {
    if (!ModelStagingArea(folder).ensureModelsFolder()) {
        DravelLog::models().error("Failed to create the model directory", {{"destination", folder.string()}});
        return false;
    }
    bool imported = false;
    for (const auto& source : sources) {
        std::string name = source.filename().string();
        auto destination = folder / name;
        if (!ModelFileName::isValid(name) ||
            !platform::text::hasSuffixCaseInsensitive(name, ".gguf")) {
            logFailure(source, destination, "the file name is not a valid model file name");
            continue;
        }
        if (sameFile(source, destination)) continue;
        if (std::filesystem::exists(std::filesystem::symlink_status(destination))) continue;
        if (auto header = ModelFileValidator::verifyGGUFHeader(source); !header) {
            logFailure(source, destination, "it is not a GGUF model");
            continue;
        }
        auto temporary = folder / (".import-" + platform::Uuid::random().uuidString());
        std::error_code copyError;
        std::filesystem::copy_file(source, temporary, copyError);
        // An imported model gets the mode of every installed one, not its source's.
        if (!copyError) std::filesystem::permissions(temporary, kInstalledModelMode, copyError);
        if (copyError) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            logFailure(source, destination, copyError.message());
            continue;
        }
        // Never replaces a file that appeared meanwhile.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
            int failure = errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            if (failure != EEXIST) logFailure(source, destination, std::strerror(failure));
            continue;
        }
        DravelLog::models().info("Imported model: " + name, {{"destination", destination.string()}});
        imported = true;
    }
    return imported;
}

}  // namespace dravel
