#include "Dravel/typeface/HostFontRegistry.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "Platform/fonts/FontCatalog.h"
#include "Platform/foundation/Text.h"

namespace dravel {

namespace fs = std::filesystem;
namespace text = platform::text;

namespace {

bool opens(const std::string& name) { return platform::FontCatalog::shared().font(name, 12).has_value(); }

}  // namespace

const std::set<std::string, std::less<>>& HostFontRegistry::supportedBundleIdentifiers() {
    static const std::set<std::string, std::less<>> ids{"com.microsoft.Word", "com.microsoft.Excel",
                                                        "com.microsoft.Powerpoint", "com.microsoft.Outlook",
                                                        "com.microsoft.onenote.mac"};
    return ids;
}

const std::set<std::string, std::less<>>& HostFontRegistry::fontFileExtensions() {
    static const std::set<std::string, std::less<>> extensions{"ttf", "otf", "ttc", "dfont"};
    return extensions;
}

const std::vector<std::string>& HostFontRegistry::fontFolders() {
    static const std::vector<std::string> folders{"Contents/Resources/DFonts", "Contents/Resources/OtherFonts",
                                                  "Contents/Resources/Fonts"};
    return folders;
}

std::optional<HostFontRegistry::FontFace> HostFontRegistry::FontFace::from(const platform::FontDescriptor& d) {
    if (d.postScriptName.empty()) return std::nullopt;
    FontFace face;
    face.postScriptName = d.postScriptName;
    if (!d.familyName.empty()) face.familyName = d.familyName;
    face.isItalic = d.traits.italic;
    face.weight = d.traits.weight.value;
    face.width = d.traits.width;
    return face;
}

bool HostFontRegistry::FontFace::isPreferred(const FontFace& b, const FontFace& a) {
    if (a.isItalic != b.isItalic) return !b.isItalic;
    if (std::abs(a.weight) != std::abs(b.weight)) return std::abs(b.weight) < std::abs(a.weight);
    if (std::abs(a.width) != std::abs(b.width)) return std::abs(b.width) < std::abs(a.width);
    return b.postScriptName < a.postScriptName;
}

HostFontRegistry::HostFontRegistry(platform::RunLoop& mainRunLoop, const platform::Logger& logger,
                                   std::shared_ptr<const CodeSignatureChecking> signatures)
    : mainRunLoop_(mainRunLoop), logger_(logger), signatures_(std::move(signatures)) {}

HostFontRegistry::~HostFontRegistry() {
    lifetime_.invalidate();
    executor_.waitUntilIdle();
}

void HostFontRegistry::ensureFontAvailable(std::string name, std::string bundleIdentifier, fs::path bundle,
                                           platform::OnceCallback<void(bool)> completion) {
    // The executor takes copyable work: the completion travels in a shared box.
    auto box = std::make_shared<platform::OnceCallback<void(bool)>>(std::move(completion));
    executor_.execute([this, owner = lifetime_.handle(), name = std::move(name), bundleIdentifier = std::move(bundleIdentifier),
                       bundle = std::move(bundle), box]() mutable {
        const bool available = ensureFontAvailableNow(name, bundleIdentifier, bundle);
        mainRunLoop_.post(owner, [available, box] { box->runIfPending(available); });
    });
}

bool HostFontRegistry::ensureFontAvailableNow(const std::string& name, const std::string& bundleIdentifier,
                                              const fs::path& bundle) {
    if (opens(name)) return true;
    if (!supportedBundleIdentifiers().contains(bundleIdentifier)) return false;
    const BundleState state = bundleState(fs::weakly_canonical(bundle).lexically_normal(), bundleIdentifier);
    const auto* index = std::get_if<Indexed>(&state);
    if (index == nullptr) return false;
    const std::string key = text::asciiLowercased(name);
    const fs::path* file = nullptr;
    if (auto it = index->postScript.find(key); it != index->postScript.end()) {
        file = &it->second;
    } else if (auto family = index->family.find(key); family != index->family.end()) {
        file = &family->second;
    }
    if (file == nullptr) return false;
    if (!registeredFiles_.contains(*file)) {
        registeredFiles_.insert(*file);  // never tried twice, even after a failure
        auto registered = platform::FontCatalog::shared().registerFontFile(file->string());
        if (!registered) {
            logger_.debug("Host font registration failed",
                          {{"font_name", name}, {"bundle_id", bundleIdentifier}, {"error", std::string(platform::description(registered.error()))}});
        }
    }
    if (!opens(name)) return false;
    logger_.info("Registered host-bundled font for ghost text",
                 {{"font_name", name}, {"bundle_id", bundleIdentifier}, {"file", file->filename().string()}});
    return true;
}

HostFontRegistry::BundleState HostFontRegistry::bundleState(const fs::path& bundle, const std::string& bundleIdentifier) {
    if (auto it = bundles_.find(bundle); it != bundles_.end()) return it->second;
    const bool trusted =
        signatures_ && signatures_->satisfies(bundle, designatedRequirement(bundleIdentifier, teamIdentifier));
    BundleState state;
    if (!trusted) {
        logger_.info("Host bundle failed the font trust check; keeping the system font",
                     {{"bundle_id", bundleIdentifier}, {"bundle_path", bundle.string()}});
        state = Untrusted{};
    } else {
        state = indexFonts(bundle);
    }
    bundles_.emplace(bundle, state);
    return state;
}

std::vector<fs::path> HostFontRegistry::fontFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return files;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const std::string filename = it->path().filename().string();
        if (filename.starts_with(".")) continue;
        std::string extension = it->path().extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        if (fontFileExtensions().contains(text::asciiLowercased(extension))) files.push_back(it->path());
    }
    return files;
}

HostFontRegistry::BundleState HostFontRegistry::indexFonts(const fs::path& bundle) {
    auto& catalog = platform::FontCatalog::shared();
    Indexed index;
    std::map<std::string, std::pair<FontFace, fs::path>> families;
    for (const std::string& folder : fontFolders()) {
        for (const fs::path& file : fontFiles(bundle / folder)) {
            auto descriptors = catalog.descriptors(file.string());
            if (!descriptors) continue;
            for (const auto& descriptor : *descriptors) {
                auto face = FontFace::from(descriptor);
                if (!face) continue;
                index.postScript.try_emplace(text::asciiLowercased(face->postScriptName), file);
                if (!face->familyName) continue;
                const std::string key = text::asciiLowercased(*face->familyName);
                auto it = families.find(key);
                if (it == families.end()) {
                    families.emplace(key, std::pair{*face, file});
                } else if (FontFace::isPreferred(*face, it->second.first)) {
                    it->second = {*face, file};
                }
            }
        }
    }
    if (index.postScript.empty() && families.empty()) return NoFonts{};
    for (auto& [key, chosen] : families) index.family.emplace(key, chosen.second);
    return index;
}

}  // namespace dravel
