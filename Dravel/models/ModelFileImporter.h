#pragma once

// Copies GGUF files the user already has into the models folder: each under
// a hidden ".import-" + UUID name first, then moved to its own name without
// ever replacing a file that is there. Runs away from the main thread.

#include <filesystem>
#include <string>
#include <vector>

namespace dravel {

struct ModelFileImporter {
    struct Outcome {
        // At least one file was moved into place.
        bool imported = false;
        // One sentence per chosen file that was refused or failed, for the
        // person who chose it: what happened and what to do. A file already
        // in the models folder is no failure and is not named.
        std::vector<std::string> problems;
    };

    static Outcome importFiles(const std::filesystem::path& modelsFolder,
                               const std::vector<std::filesystem::path>& sources);
};

}  // namespace dravel
