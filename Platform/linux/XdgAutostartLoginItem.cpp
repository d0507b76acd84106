#include "Platform/linux/XdgAutostartLoginItem.h"

#include "Platform/foundation/Folders.h"
#include "Platform/linux/DesktopEntryValues.h"

#include <system_error>

namespace dravel::platform {

XdgAutostartLoginItem::XdgAutostartLoginItem(std::optional<std::filesystem::path> autostartFolder,
                                             std::filesystem::path executable, std::string applicationName,
                                             bool launchedWithMarker)
    : folder_(std::move(autostartFolder)),
      executable_(std::move(executable)),
      applicationName_(std::move(applicationName)),
      launchedWithMarker_(launchedWithMarker) {}

std::optional<std::filesystem::path> XdgAutostartLoginItem::entryPath() const {
    if (!folder_) return std::nullopt;
    return *folder_ / (applicationName_ + ".desktop");
}

std::expected<void, LoginItemError> XdgAutostartLoginItem::registerForLogin() {
    auto path = entryPath();
    if (!path) return std::unexpected(LoginItemError{"No autostart folder: the user has no home folder"});
    if (executable_.empty() || !executable_.is_absolute())
        return std::unexpected(LoginItemError{"The application's own path is unknown"});
    if (desktopEntryValueHasControlCharacter(executable_.string()) || desktopEntryValueHasControlCharacter(applicationName_))
        return std::unexpected(LoginItemError{"The application's path cannot be written to an autostart entry"});
    if (auto made = createSharedDirectory(*folder_); !made) return std::unexpected(LoginItemError{made.error().description()});
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + applicationName_ +
                        "\nExec=env " + std::string(launchMarkerVariable) + "=1 " +
                        desktopEntryExecArgument(executable_.string()) +
                        "\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n";
    auto written = writeFileAtomicallyOwnerOnly(*path, entry);
    if (!written) return std::unexpected(LoginItemError{written.error().description()});
    return {};
}

std::expected<void, LoginItemError> XdgAutostartLoginItem::unregisterForLogin() {
    auto path = entryPath();
    if (!path) return {};
    std::error_code ec;
    std::filesystem::remove(*path, ec);
    if (ec) return std::unexpected(LoginItemError{"Cannot remove " + path->string() + ": " + ec.message()});
    return {};
}

bool XdgAutostartLoginItem::isRegistered() const {
    auto path = entryPath();
    std::error_code ec;
    return path && std::filesystem::exists(*path, ec);
}

}  // namespace dravel::platform
