#include "Dravel/typeface/HostBundledFontRegistry.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace fs = std::filesystem;
namespace text = platform::text;

namespace {

std::string extensionOf(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return text::asciiLowercased(extension);
}

// Folders that the platform presents as single items; their contents are
// not walked.
bool isPackage(const fs::path& path) {
    static const std::set<std::string, std::less<>> packages{"app", "bundle", "framework", "plugin", "appex", "xpc"};
    return packages.contains(extensionOf(path));
}

bool opensAs(const std::string& name) {
    auto font = platform::FontCatalog::shared().font(name, 12);
    return font && font->fontName() == name;
}

}  // namespace

HostBundledFontRegistry::HostBundledFontRegistry(platform::RunLoop& runLoop, const platform::Logger& logger,
                                                 BundleLocator bundleLocator,
                                                 std::shared_ptr<const CodeSignatureChecking> signatures)
    : runLoop_(runLoop),
      logger_(logger),
      bundleLocator_(std::move(bundleLocator)),
      signatures_(std::move(signatures)) {}

HostBundledFontRegistry::~HostBundledFontRegistry() { lifetime_.invalidate(); }

const std::map<std::string, std::string, std::less<>>& HostBundledFontRegistry::trustedTeamIdentifiers() {
    static const std::map<std::string, std::string, std::less<>> table{{"com.anthropic.claudefordesktop", "Q6L2SF6YDW"}};
    return table;
}

const std::set<std::string, std::less<>>& HostBundledFontRegistry::fontFileExtensions() {
    static const std::set<std::string, std::less<>> extensions{"ttf", "otf", "ttc"};
    return extensions;
}

std::vector<std::string> HostBundledFontRegistry::candidateFontNames(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier || bundleIdentifier->empty()) return {};
    if (!trustedTeamIdentifiers().contains(*bundleIdentifier)) return {};
    if (auto it = scans_.find(*bundleIdentifier); it != scans_.end()) {
        if (auto* scanned = std::get_if<Scanned>(&it->second)) return scanned->names;
        return {};
    }
    std::optional<fs::path> bundle = bundleLocator_ ? bundleLocator_(*bundleIdentifier) : std::nullopt;
    if (!bundle) return {};

    scans_[*bundleIdentifier] = Scanning{};
    const std::string identifier = *bundleIdentifier;
    const fs::path bundlePath = *bundle;
    std::shared_ptr<const CodeSignatureChecking> signatures = signatures_;
    platform::RunLoop& runLoop = runLoop_;
    runLoop_.background().execute([this, owner = lifetime_.handle(), identifier, bundlePath, signatures, &runLoop] {
        std::optional<std::vector<std::string>> names;
        if (signatures && isTrusted(bundlePath, identifier, *signatures)) {
            names = scanFontNames(bundlePath / "Contents/Resources");
        }
        runLoop.post(owner, [this, identifier, bundlePath, names = std::move(names)] {
            if (names) {
                std::string joined;
                for (const auto& name : *names) joined += (joined.empty() ? "" : ",") + name;
                scans_[identifier] = Scanned{*names};
                logger_.debug("Host bundled fonts registered",
                              {{"stage", "host-fonts"}, {"bundle", identifier}, {"faces", joined}});
            } else {
                scans_[identifier] = Untrusted{};
                logger_.info("Host bundle failed the font trust check; keeping installed faces",
                             {{"stage", "host-fonts"}, {"bundle", identifier}, {"bundle_path", bundlePath.string()}});
            }
        });
    });
    return {};
}

bool HostBundledFontRegistry::isTrusted(const fs::path& bundle, const std::string& bundleIdentifier,
                                        const CodeSignatureChecking& signatures) {
    auto it = trustedTeamIdentifiers().find(bundleIdentifier);
    if (it == trustedTeamIdentifiers().end()) return false;
    return signatures.satisfies(bundle, designatedRequirement(bundleIdentifier, it->second));
}

std::vector<fs::path> HostBundledFontRegistry::fontFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error) return files;
    const auto componentCount = [](const fs::path& path) {
        const fs::path normal = path.lexically_normal();
        auto count = std::distance(normal.begin(), normal.end());
        if (normal.has_relative_path() && normal.filename().empty()) --count;  // a trailing separator
        return count;
    };
    const auto base = componentCount(folder);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        const bool hidden = path.filename().string().starts_with(".");
        const bool directory = it->is_directory(error);
        if (hidden || (directory && isPackage(path))) {
            if (directory) it.disable_recursion_pending();
            continue;
        }
        const auto depth = componentCount(path) - base;
        if (depth >= maximumDepth + 1) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code fileError;
        const bool regular = it->is_regular_file(fileError);
        if (fileError) continue;
        if (regular && fontFileExtensions().contains(extensionOf(path))) {
            files.push_back(path);
            if (files.size() >= maximumFontFiles) break;
        }
    }
    return files;
}

std::vector<std::string> HostBundledFontRegistry::scanFontNames(const fs::path& folder) {
    auto& catalog = platform::FontCatalog::shared();
    std::vector<std::string> result;
    for (const fs::path& file : fontFiles(folder)) {
        auto descriptors = catalog.descriptors(file.string());
        if (!descriptors) continue;
        std::vector<std::string> names;
        for (const auto& d : *descriptors) {
            if (!d.postScriptName.empty()) names.push_back(d.postScriptName);
        }
        if (names.empty()) continue;
        if (!std::all_of(names.begin(), names.end(), opensAs)) (void)catalog.registerFontFile(file.string());
        for (const auto& d : *descriptors) {
            if (d.postScriptName.empty() || !isTextFace(d)) continue;
            if (std::find(result.begin(), result.end(), d.postScriptName) != result.end()) continue;
            if (catalog.font(d.postScriptName, 12)) result.push_back(d.postScriptName);
        }
    }
    return result;
}

bool HostBundledFontRegistry::isTextFace(const platform::FontDescriptor& descriptor) {
    if (descriptor.traits.italic) return false;
    if (!(std::abs(descriptor.traits.weight.value) <= 0.15)) return false;
    auto font = platform::FontCatalog::shared().font(descriptor, 12);
    if (!font) return false;
    return font->glyph(U'a') != 0 && font->glyph(U'e') != 0 && font->glyph(U'n') != 0;
}

}  // namespace dravel
