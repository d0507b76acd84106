#include "Platform/foundation/BundleInfo.h"

#ifndef DRAVEL_VERSION
#define DRAVEL_VERSION "0.0.0"
#endif
#ifndef DRAVEL_BUILD_NUMBER
#define DRAVEL_BUILD_NUMBER "0"
#endif
#ifndef DRAVEL_SOURCE_FOLDER
#define DRAVEL_SOURCE_FOLDER ""
#endif

namespace dravel::platform {

BundleInfo BundleInfo::main() {
    BundleInfo info;
    info.shortVersion = DRAVEL_VERSION;
    info.buildNumber = DRAVEL_BUILD_NUMBER;
    info.sourceFolder = DRAVEL_SOURCE_FOLDER;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        info.resourceFolder = executable.parent_path().parent_path() / "Resources";
        info.bundleURL = executable.parent_path().parent_path();
    }
    return info;
}

std::optional<std::string> BundleInfo::infoValue(std::string_view key) const {
    const std::string* field = nullptr;
    if (key == identifierKey) field = &bundleIdentifier;
    else if (key == nameKey) field = &name;
    else if (key == shortVersionKey) field = &shortVersion;
    else if (key == buildNumberKey) field = &buildNumber;
    if (field) {
        if (field->empty()) return std::nullopt;
        return *field;
    }
    if (auto it = infoValues.find(key); it != infoValues.end()) return it->second;
    return std::nullopt;
}

std::string BundleInfo::infoString(std::string_view key) const { return infoValue(key).value_or(std::string()); }

}  // namespace dravel::platform
