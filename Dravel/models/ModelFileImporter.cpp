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

ModelFileImporter::Outcome ModelFileImporter::importFiles(const std::filesystem::path& folder,
                                                           const std::vector<std::filesystem::path>& sources) {
    Outcome outcome;
    if (!ModelStagingArea(folder).ensureModelsFolder()) {
        DravelLog::models().error("Failed to create the model directory", {{"destination", folder.string()}});
        outcome.problems.push_back("Nothing was imported: the models folder " + folder.string() +
                                   " could not be created. Check that your home folder can be written to.");
        return outcome;
    }
    for (const auto& source : sources) {
        std::string name = source.filename().string();
        const std::string quoted = "\u201c" + name + "\u201d";
        auto destination = folder / name;
        if (!ModelFileName::isValid(name) ||
            !platform::text::hasSuffixCaseInsensitive(name, ".gguf")) {
            logFailure(source, destination, "the file name is not a valid model file name");
            outcome.problems.push_back(quoted + " was not imported: only model files whose names end in .gguf can be.");
            continue;
        }
        if (sameFile(source, destination)) continue;
        if (std::filesystem::exists(std::filesystem::symlink_status(destination))) continue;
        if (auto header = ModelFileValidator::verifyGGUFHeader(source); !header) {
            if (header.error().kind == ModelValidationError::Kind::fileUnreadable) {
                logFailure(source, destination, "it could not be read");
                outcome.problems.push_back(quoted + " was not imported: it could not be read. Check that it is a file "
                                                    "you may open, then try again.");
            } else {
                logFailure(source, destination, "it is not a GGUF model");
                outcome.problems.push_back(quoted + " was not imported: it is not a GGUF model. Choose a model file "
                                                    "in the GGUF format, such as one from the model hub.");
            }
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
            outcome.problems.push_back(quoted + " was not imported: it could not be copied into the models folder (" +
                                       copyError.message() + "). Check that it can be read and that the disk has "
                                       "room, then try again.");
            continue;
        }
        // Never replaces a file that appeared meanwhile.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
            int failure = errno;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            if (failure != EEXIST) {
                logFailure(source, destination, std::strerror(failure));
                outcome.problems.push_back(quoted + " was not imported: it could not be moved into place in the "
                                                    "models folder (" + std::strerror(failure) + "). Try again.");
            }
            continue;
        }
        DravelLog::models().info("Imported model: " + name, {{"destination", destination.string()}});
        outcome.imported = true;
    }
    return outcome;
}

}  // namespace dravel
