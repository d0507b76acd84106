#include "Dravel/base/ApplicationBundleMetadata.h"

#include "Dravel/base/IdentityText.h"
#include "Platform/foundation/DesktopEntry.h"
#include "Platform/foundation/ProcessInfo.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace dravel {
namespace {

std::optional<BundleInfoDictionary> readJsonObject(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<std::string> stringValue(const BundleInfoDictionary& info, const std::string& key) {
    if (!info.is_object()) return std::nullopt;
    auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A desktop entry's application, as a bundle's dictionaries: its name as
// the desktop localises it; none for another kind of entry or a hidden one.
std::optional<ApplicationBundle> applicationEntry(const std::filesystem::path& location,
                                                  const std::vector<std::string>& preferredLanguages) {
    auto entry = platform::DesktopEntry::read(location, location.stem().string(), preferredLanguages);
    if (!entry) return std::nullopt;
    ApplicationBundle bundle;
    bundle.location = location;
    bundle.info["CFBundleIdentifier"] = entry->identifier;
    if (!entry->name.empty()) bundle.info["CFBundleName"] = entry->name;
    return bundle;
}

}  // namespace

std::optional<ApplicationBundle> ApplicationBundle::open(const std::filesystem::path& location,
                                                         const std::vector<std::string>& preferredLanguages) {
    std::error_code ec;
    if (location.extension() == ".desktop" && std::filesystem::is_regular_file(location, ec))
        return applicationEntry(location, preferredLanguages);
    if (!std::filesystem::is_directory(location, ec)) return std::nullopt;
    auto info = readJsonObject(location / "Contents" / "Info.json");
    if (!info) return std::nullopt;
    ApplicationBundle bundle;
    bundle.location = location;
    bundle.info = std::move(*info);
    for (const std::string& language : preferredLanguages) {
        if (auto localized = readJsonObject(location / "Contents" / "Resources" / (language + ".lproj") / "InfoPlist.json")) {
            bundle.localizedInfo = std::move(*localized);
            break;
        }
    }
    return bundle;
}

std::vector<std::string> ApplicationBundle::preferredLanguages() {
    std::vector<std::string> languages = platform::DesktopEntry::localeNames(platform::ProcessInfo::current());
    if (std::find(languages.begin(), languages.end(), "en") == languages.end()) languages.push_back("en");
    return languages;
}

std::optional<std::string> ApplicationBundle::bundleIdentifier() const {
    return stringValue(info, "CFBundleIdentifier");
}

std::optional<std::string> ApplicationBundle::localizedString(const std::string& key) const {
    if (localizedInfo.is_object() && localizedInfo.contains(key)) {
        // A localized entry replaces the plain one, whatever its kind.
        return stringValue(localizedInfo, key);
    }
    return stringValue(info, key);
}

std::optional<ApplicationBundleMetadata> ApplicationBundleMetadata::fromBundleURL(const std::filesystem::path& bundleURL) {
    auto bundle = ApplicationBundle::open(bundleURL);
    if (!bundle) return std::nullopt;
    return fromBundle(*bundle);
}

std::optional<ApplicationBundleMetadata> ApplicationBundleMetadata::fromBundle(const ApplicationBundle& bundle) {
    auto rawIdentifier = bundle.bundleIdentifier();
    if (!rawIdentifier) return std::nullopt;
    std::string identifier = identity_text::trimmedWhitespaceAndNewlines(*rawIdentifier);
    if (identifier.empty()) return std::nullopt;

    std::string name;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto value = bundle.localizedString(key)) {
            name = identity_text::trimmedWhitespaceAndNewlines(*value);
            if (!name.empty()) break;
        }
    }
    if (name.empty()) {
        std::filesystem::path location = bundle.location;
        if (!location.has_filename()) location = location.parent_path();  // a trailing slash
        name = identity_text::trimmedWhitespaceAndNewlines(location.stem().string());
    }
    if (name.empty()) name = identifier;
    return ApplicationBundleMetadata{std::move(identifier), std::move(name)};
}

std::optional<std::string> shortVersionString(const BundleInfoDictionary& info) {
    return stringValue(info, "CFBundleShortVersionString");
}

std::optional<std::string> buildNumber(const BundleInfoDictionary& info) {
    return stringValue(info, "CFBundleVersion");
}

std::optional<std::string> versionLabel(const BundleInfoDictionary& info) {
    auto version = shortVersionString(info);
    if (!version || version->empty()) return std::nullopt;
    return "v" + *version;
}

}  // namespace dravel
