#pragma once

#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/workspace/Workspace.h"

#include <filesystem>
#include <string>

namespace dravel {

// This application as the permission guidance shows and drags it: the name
// the user knows, where its bundle lies and its icon.
struct PermissionHostApp {
    static constexpr platform::Size iconSize{48, 48};

    std::string displayName;
    std::filesystem::path bundleURL;
    platform::ApplicationIcon icon;  // drawn at `iconSize`

    PermissionHostApp() = default;
    PermissionHostApp(std::string name, std::filesystem::path url, platform::ApplicationIcon image)
        : displayName(std::move(name)), bundleURL(std::move(url)), icon(std::move(image)) {}
    // From a bundle: "CFBundleDisplayName" when set, else "CFBundleName",
    // else the bundle's file name without its extension; the icon is the
    // workspace's for the bundle's path.
    PermissionHostApp(const platform::BundleInfo& bundle, const platform::Workspace& workspace);

    friend bool operator==(const PermissionHostApp&, const PermissionHostApp&) = default;
};

}  // namespace dravel
