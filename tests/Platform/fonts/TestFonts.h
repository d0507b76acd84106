#pragma once

// Helpers for the fonts tests: a private temporary folder and font files
// with names that no installed face has, made from an installed face.

#include <filesystem>
#include <optional>
#include <string>

namespace dravel::platform::testing {

// A fresh owner-only folder, removed with its contents at destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes a copy of the installed face at `sourcePath` whose naming table
// says `family`, `style` and `postScriptName` (file created 0600), and whose
// revision is `revision` when one is given.
bool writeRenamedFont(const std::string& sourcePath, const std::filesystem::path& destination,
                      const std::string& family, const std::string& style, const std::string& postScriptName,
                      std::optional<double> revision = std::nullopt);

inline constexpr const char* kLiberationSansRegular =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

}  // namespace dravel::platform::testing
