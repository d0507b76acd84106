#pragma once

// The program's entry in the desktop's application menu: a desktop entry in
// the user's applications folder ($XDG_DATA_HOME/applications, else
// ~/.local/share/applications) that starts the given program, the same one
// its autostart entry starts.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace dravel::platform {

class XdgApplicationEntry {
public:
    enum class Outcome {
        written,    // the entry is new, or it said something else before
        unchanged,  // it was there already, word for word
    };

    // `applicationsFolder` absent means the user has no home: installing fails.
    XdgApplicationEntry(std::optional<std::filesystem::path> applicationsFolder, std::filesystem::path executable,
                        std::string applicationName, std::optional<std::filesystem::path> icon);

    std::optional<std::filesystem::path> entryPath() const;
    // Writes the entry unless it is there already; the error says why not.
    std::expected<Outcome, std::string> install() const;

private:
    std::optional<std::filesystem::path> folder_;
    std::filesystem::path executable_;
    std::string applicationName_;
    std::optional<std::filesystem::path> icon_;
};

}  // namespace dravel::platform
