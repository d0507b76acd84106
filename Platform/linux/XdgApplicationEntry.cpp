#include "Platform/linux/XdgApplicationEntry.h"

#include "Platform/foundation/Folders.h"
#include "Platform/linux/DesktopEntryValues.h"

namespace dravel::platform {

XdgApplicationEntry::XdgApplicationEntry(std::optional<std::filesystem::path> applicationsFolder,
                                         std::filesystem::path executable, std::string applicationName,
                                         std::optional<std::filesystem::path> icon)
    : folder_(std::move(applicationsFolder)),
      executable_(std::move(executable)),
      applicationName_(std::move(applicationName)),
      icon_(std::move(icon)) {}

std::optional<std::filesystem::path> XdgApplicationEntry::entryPath() const {
    if (!folder_) return std::nullopt;
    return *folder_ / (applicationName_ + ".desktop");
}

std::expected<XdgApplicationEntry::Outcome, std::string> XdgApplicationEntry::install() const {
    const auto path = entryPath();
    if (!path) return std::unexpected("No applications folder: the user has no home folder");
    if (executable_.empty() || !executable_.is_absolute()) return std::unexpected("The program's own path is unknown");
    const std::string icon = icon_ && icon_->is_absolute() ? icon_->string() : std::string();
    if (desktopEntryValueHasControlCharacter(executable_.string()) ||
        desktopEntryValueHasControlCharacter(applicationName_) || desktopEntryValueHasControlCharacter(icon))
        return std::unexpected("The program's path cannot be written to a desktop entry");
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + applicationName_ +
                        "\nComment=Inline text completion in every application\nExec=" +
                        desktopEntryExecArgument(executable_.string()) + "\n";
    if (!icon.empty()) entry += "Icon=" + icon + "\n";
    entry += "Terminal=false\nCategories=Utility;\n";

    // Anything larger than the entry, or not a regular file, is not it.
    if (auto present = readRegularFile(*path, entry.size(), LinkPolicy::refuse); present && *present == entry)
        return Outcome::unchanged;
    if (auto made = createSharedDirectory(*folder_); !made) return std::unexpected(made.error().description());
    if (auto written = writeFileAtomicallyOwnerOnly(*path, entry); !written)
        return std::unexpected(written.error().description());
    return Outcome::written;
}

}  // namespace dravel::platform
