#pragma once

// The program's information record (the stand-in for the main bundle's
// information dictionary).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dravel::platform {

struct BundleInfo {
    static constexpr std::string_view identifierKey = "CFBundleIdentifier";
    static constexpr std::string_view nameKey = "CFBundleName";
    static constexpr std::string_view displayNameKey = "CFBundleDisplayName";
    static constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
    static constexpr std::string_view buildNumberKey = "CFBundleVersion";

    std::string bundleIdentifier = "com.dravel.app";
    std::string name = "Dravel";
    std::string shortVersion;  // "1.0.0", from the build
    std::string buildNumber;   // from the build
    // Further information-file values (an update feed address, a public
    // signing key, ...). Empty unless set.
    std::map<std::string, std::string, std::less<>> infoValues;
    // The bundle's resource folder (emoji catalogue, spelling dictionaries).
    // Empty when the program has none.
    std::filesystem::path resourceFolder;
    // Where the application itself lies (the bundle's URL). Empty when
    // unknown.
    std::filesystem::path bundleURL;
    // The source tree this build was made from (this program's source and
    // build instructions, as its licence offers them). Empty when unknown.
    std::filesystem::path sourceFolder;

    // The program's own record: identifier, name, version and build number
    // of this build, no further values; its resource folder is "Resources"
    // beside the folder of the running program (bin/../Resources), its
    // location the folder holding both (bin/..), and its source folder the
    // one it was built from.
    static BundleInfo main();

    // The information value for a key: the four fields above under their
    // keys (absent when empty), else infoValues.
    std::optional<std::string> infoValue(std::string_view key) const;
    // Like infoValue, but an empty string when absent.
    std::string infoString(std::string_view key) const;
};

}  // namespace dravel::platform
