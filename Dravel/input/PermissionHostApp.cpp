#include "Dravel/input/PermissionHostApp.h"

namespace dravel {

PermissionHostApp::PermissionHostApp(const platform::BundleInfo& bundle, const platform::Workspace& workspace)
    : bundleURL(bundle.bundleURL) {
    if (auto name = bundle.infoValue(platform::BundleInfo::displayNameKey)) displayName = *name;
    else if (auto plain = bundle.infoValue(platform::BundleInfo::nameKey)) displayName = *plain;
    else displayName = bundleURL.stem().string();
    icon = workspace.iconForFile(bundleURL);
}

}  // namespace dravel
