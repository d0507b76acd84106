#pragma once

// Copies GGUF files the user already has into the models folder: each under
// a hidden ".import-" + UUID name first, then moved to its own name without
// ever replacing a file that is there. Runs away from the main thread.

#include <filesystem>
#include <vector>

namespace dravel {

struct ModelFileImporter {
    // True when at least one file was moved into place.
    static bool importFiles(const std::filesystem::path& modelsFolder, const std::vector<std::filesystem::path>& sources);
};

}  // namespace dravel
