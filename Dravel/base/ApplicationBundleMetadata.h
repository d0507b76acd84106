#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

// An application bundle's information dictionary ("CFBundleIdentifier",
// "CFBundleName", "CFBundleDisplayName", "CFBundleShortVersionString",
// "CFBundleVersion", ...). On this platform a bundle is a folder holding
// Contents/Info.json; localized values live in
// Contents/Resources/<language>.lproj/InfoPlist.json. An application of a
// freedesktop desktop is its desktop entry (a .desktop file of Type
// Application): its file name without the extension is its identifier, its
// Name (Name[<language>] localized, as the desktop does) its name.
using BundleInfoDictionary = nlohmann::json;

struct ApplicationBundle {
    std::filesystem::path location;
    BundleInfoDictionary info = BundleInfoDictionary::object();
    BundleInfoDictionary localizedInfo = BundleInfoDictionary::object();  // the chosen language's overrides

    // Absent when the folder or its information file cannot be read.
    static std::optional<ApplicationBundle> open(const std::filesystem::path& location,
                                                 const std::vector<std::string>& preferredLanguages =
                                                     ApplicationBundle::preferredLanguages());
    // The languages the user reads, as the desktop's locale names them
    // (`platform::DesktopEntry::localeNames`), then English, the language
    // bundles are written in.
    static std::vector<std::string> preferredLanguages();

    std::optional<std::string> bundleIdentifier() const;
    // A string value, the localized one where the bundle provides it.
    std::optional<std::string> localizedString(const std::string& key) const;
};

// Identity of an application the user picked: both fields trimmed and
// non-empty.
struct ApplicationBundleMetadata {
    std::string bundleIdentifier;
    std::string displayName;

    static std::optional<ApplicationBundleMetadata> fromBundleURL(const std::filesystem::path& bundleURL);
    static std::optional<ApplicationBundleMetadata> fromBundle(const ApplicationBundle& bundle);

    friend bool operator==(const ApplicationBundleMetadata&, const ApplicationBundleMetadata&) = default;
};

// Version readers of a bundle's information dictionary.
std::optional<std::string> shortVersionString(const BundleInfoDictionary& info);  // "CFBundleShortVersionString"
std::optional<std::string> buildNumber(const BundleInfoDictionary& info);         // "CFBundleVersion"
std::optional<std::string> versionLabel(const BundleInfoDictionary& info);        // "v" + short version

}  // namespace dravel
