#include "Platform/fonts/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

#include "Platform/fonts/FaceAliases.h"
#include "Platform/fonts/FaceData.h"

namespace dravel::platform {

namespace {

bool validSize(double size) { return std::isfinite(size) && size > 0; }

std::string stringValue(FcPattern* pattern, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

double numberValue(FcPattern* pattern, const char* object, double fallback) {
    FcValue value;
    if (FcPatternGet(pattern, object, 0, &value) != FcResultMatch) return fallback;
    switch (value.type) {
        case FcTypeInteger: return value.u.i;
        case FcTypeDouble: return value.u.d;
        case FcTypeRange: {
            double begin = 0, end = 0;
            if (FcRangeGetDouble(value.u.r, &begin, &end)) return (begin + end) / 2;
            return fallback;
        }
        default: return fallback;
    }
}

// A fontconfig face as a descriptor; nothing for faces this facility does
// not offer (named instances of variable fonts, faces without a name).
std::optional<FontDescriptor> descriptorOf(FcPattern* pattern) {
    FontDescriptor d;
    d.path = stringValue(pattern, FC_FILE);
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    if (d.path.empty() || index < 0 || (index >> 16) != 0) return std::nullopt;
    d.index = index;
    d.postScriptName = stringValue(pattern, FC_POSTSCRIPT_NAME);
    d.familyName = stringValue(pattern, FC_FAMILY);
    if (d.postScriptName.empty() || d.familyName.empty()) return std::nullopt;
    d.styleName = stringValue(pattern, FC_STYLE);
    d.displayName = stringValue(pattern, FC_FULLNAME);
    if (d.displayName.empty()) d.displayName = d.styleName.empty() ? d.familyName : d.familyName + " " + d.styleName;
    const double openType = FcWeightToOpenTypeDouble(numberValue(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR));
    d.traits.weight = FontWeight::fromOpenType(openType);
    d.traits.bold = openType >= 700;
    d.traits.italic = numberValue(pattern, FC_SLANT, FC_SLANT_ROMAN) > FC_SLANT_ROMAN;
    d.traits.width = std::clamp((numberValue(pattern, FC_WIDTH, FC_WIDTH_NORMAL) - 100.0) / 100.0, -1.0, 1.0);
    d.traits.monospace = numberValue(pattern, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
    return d;
}

// Installed (and registered) faces whose `object` matches `value` as
// fontconfig compares it, in a stable order; callers check the match exactly
// (or pass `keep`, which sees each face's pattern). Faces that share a
// PostScript name (two packages of one family, a registered copy) come
// newest version first, as fontconfig prefers the newer one for the family.
std::vector<FontDescriptor> listInstalled(const char* object, std::string_view value,
                                          const std::function<bool(FcPattern*)>& keep = nullptr) {
    std::vector<std::pair<FontDescriptor, int>> found;  // with the face's version
    const std::string text(value);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8*>(text.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME,
                                            FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SPACING, FC_FONTVERSION, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            if (keep && !keep(set->fonts[i])) continue;
            int version = 0;
            FcPatternGetInteger(set->fonts[i], FC_FONTVERSION, 0, &version);
            if (auto d = descriptorOf(set->fonts[i])) found.emplace_back(std::move(*d), version);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // A stable order, whatever order the configuration lists files in.
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        const FontDescriptor& a = x.first;
        const FontDescriptor& b = y.first;
        if (a.postScriptName != b.postScriptName) return a.postScriptName < b.postScriptName;
        if (x.second != y.second) return x.second > y.second;
        if (a.path != b.path) return a.path < b.path;
        return a.index < b.index;
    });
    std::vector<FontDescriptor> out;
    out.reserve(found.size());
    for (auto& [descriptor, version] : found) out.push_back(std::move(descriptor));
    return out;
}

bool familyListContains(FcPattern* pattern, std::string_view family) {
    for (int n = 0;; ++n) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(pattern, FC_FAMILY, n, &value) != FcResultMatch) return false;
        if (value && family == reinterpret_cast<const char*>(value)) return true;
    }
}

std::vector<FontDescriptor> installedFamily(std::string_view family) {
    // fontconfig ignores case and blanks in family names.
    std::vector<FontDescriptor> out =
        listInstalled(FC_FAMILY, family, [family](FcPattern* face) { return familyListContains(face, family); });
    // One face per PostScript name (a registered copy of an installed face).
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FontDescriptor& a, const FontDescriptor& b) {
                              return a.postScriptName == b.postScriptName;
                          }),
              out.end());
    return out;
}

FontWeight requestedWeight(const FaceRequest& request) {
    if (request.weight) return *request.weight;
    return request.bold ? FontWeight::bold() : FontWeight::regular();
}

// The face closest to the request: the right slope first, then the nearest
// weight, then the width nearest normal; the first in order on a tie.
const FontDescriptor* closest(const std::vector<FontDescriptor>& faces, const FaceRequest& request) {
    const FontWeight weight = requestedWeight(request);
    const FontDescriptor* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const FontDescriptor& face : faces) {
        double score = (face.traits.italic != request.italic) ? 1000 : 0;
        score += std::abs(face.traits.weight.value - weight.value) * 100;
        score += std::abs(face.traits.width) * 10;
        if (score < bestScore) {
            bestScore = score;
            best = &face;
        }
    }
    return best;
}

const FaceAlias* aliasForFamily(std::string_view family) {
    for (const FaceAlias& alias : faceAliases()) {
        if (alias.family == family) return &alias;
    }
    return nullptr;
}

const SystemFaceFamily* systemFamilyNamed(std::string_view family) {
    if (family == systemFaceFamily().family) return &systemFaceFamily();
    if (family == monospacedSystemFaceFamily().family) return &monospacedSystemFaceFamily();
    return nullptr;
}

const SystemWeightName& nearestWeightName(FontWeight weight) {
    const SystemWeightName* best = &systemWeightNames()[3];
    double distance = std::numeric_limits<double>::infinity();
    for (const SystemWeightName& name : systemWeightNames()) {
        const double d = std::abs(name.weight.value - weight.value);
        if (d < distance) {
            distance = d;
            best = &name;
        }
    }
    return *best;
}

std::string canonicalPath(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace

struct FontCatalog::Impl {
    // The desktop's interface and monospace families, when the system faces
    // are the desktop's own.
    std::optional<std::string> interfaceFamily;
    std::optional<std::string> monospaceFamily;
    std::unordered_map<std::string, std::shared_ptr<const FaceData>> dataByFile;
    // Lookups by name and by family, found or not; dropped whenever the
    // set of registered files changes.
    StringMap<std::shared_ptr<const FontFace>> facesByName;
    StringMap<std::shared_ptr<const FontFace>> facesByRequest;

    void forgetLookups() {
        facesByName.clear();
        facesByRequest.clear();
    }
    std::vector<std::string> registeredFiles;

    std::shared_ptr<const FaceData> data(const std::string& path, int index) {
        std::string key = path + '\n' + std::to_string(index);
        if (auto it = dataByFile.find(key); it != dataByFile.end()) return it->second;
        auto loaded = FaceData::load(path, index);
        if (loaded) dataByFile.emplace(std::move(key), loaded);
        return loaded;
    }

    std::shared_ptr<const FontFace> make(const FontDescriptor& descriptor) {
        auto loaded = data(descriptor.path, descriptor.index);
        if (!loaded) return nullptr;
        return std::make_shared<const FontFace>(FontFace{std::move(loaded), descriptor});
    }

    std::shared_ptr<const FontFace> cache(std::shared_ptr<const FontFace> face) {
        if (face) facesByName.emplace(face->descriptor.postScriptName, face);
        return face;
    }

    std::shared_ptr<const FontFace> remember(std::string_view name, std::shared_ptr<const FontFace> face) {
        facesByName.emplace(std::string(name), face);
        return face;
    }

    std::optional<FontDescriptor> installedByPostScriptName(std::string_view name) {
        for (FontDescriptor& d : listInstalled(FC_POSTSCRIPT_NAME, name)) {
            if (d.postScriptName == name) return std::move(d);
        }
        return std::nullopt;
    }

    // The installed face a mapped face is drawn with.
    std::optional<FontDescriptor> aliasDescriptor(const FaceAlias& alias, const AliasFace& face) {
        const auto backing = installedFamily(alias.backingFamily);
        const FontDescriptor* chosen = closest(backing, FaceRequest{face.bold, face.italic, std::nullopt});
        if (!chosen || chosen->traits.italic != face.italic || chosen->traits.bold != face.bold) return std::nullopt;
        FontDescriptor d = *chosen;
        d.postScriptName = std::string(face.postScriptName);
        d.familyName = std::string(alias.family);
        d.styleName = std::string(face.styleName);
        d.displayName = (face.styleName == "Regular" || face.styleName == "Roman")
                            ? std::string(alias.family)
                            : std::string(alias.family) + " " + std::string(face.styleName);
        return d;
    }

    std::optional<FontDescriptor> systemDescriptor(const SystemFaceFamily& family, const SystemWeightName& weight,
                                                   bool italic) {
        for (std::string_view backingFamily : family.backingFamilies) {
            const auto backing = installedFamily(backingFamily);
            const FontDescriptor* chosen = closest(backing, FaceRequest{false, italic, weight.weight});
            if (!chosen) continue;
            FontDescriptor d = *chosen;
            const std::string suffix = std::string(weight.name) + (italic ? "Italic" : "");
            d.postScriptName = std::string(family.postScriptPrefix) + suffix;
            d.familyName = std::string(family.family);
            d.styleName = std::string(weight.name) + (italic ? " Italic" : "");
            d.displayName = std::string(family.displayPrefix) + d.styleName;
            d.traits.weight = weight.weight;
            d.traits.bold = weight.weight.value >= FontWeight::bold().value;
            d.traits.italic = italic;
            d.traits.monospace = family.monospace;
            return d;
        }
        return std::nullopt;
    }

    std::shared_ptr<const FontFace> systemFace(const SystemFaceFamily& family, FontWeight weight, bool italic) {
        if (interfaceFamily) {
            const std::string& desktop = family.monospace ? *monospaceFamily : *interfaceFamily;
            return familyFace(desktop, FaceRequest{false, italic, weight});
        }
        const SystemWeightName& name = nearestWeightName(weight);
        const std::string postScriptName =
            std::string(family.postScriptPrefix) + std::string(name.name) + (italic ? "Italic" : "");
        if (auto it = facesByName.find(postScriptName); it != facesByName.end()) return it->second;
        auto d = systemDescriptor(family, name, italic);
        if (!d) return nullptr;
        return cache(make(*d));
    }

    // ".SFNS-Semibold", ".SFNSMono-BoldItalic", ...
    std::shared_ptr<const FontFace> systemFaceNamed(std::string_view name) {
        for (const SystemFaceFamily* family : {&monospacedSystemFaceFamily(), &systemFaceFamily()}) {
            if (!name.starts_with(family->postScriptPrefix)) continue;
            std::string_view rest = name.substr(family->postScriptPrefix.size());
            bool italic = false;
            if (rest.ends_with("Italic")) {
                italic = true;
                rest.remove_suffix(6);
            }
            for (const SystemWeightName& weight : systemWeightNames()) {
                if (weight.name == rest) return systemFace(*family, weight.weight, italic);
            }
        }
        return nullptr;
    }

    std::shared_ptr<const FontFace> faceNamed(std::string_view name) {
        if (name.empty()) return nullptr;
        if (auto it = facesByName.find(name); it != facesByName.end()) return it->second;
        return remember(name, lookUpName(name));
    }

    std::shared_ptr<const FontFace> lookUpName(std::string_view name) {
        if (name.starts_with(".")) return interfaceFamily ? nullptr : systemFaceNamed(name);
        if (auto installed = installedByPostScriptName(name)) return make(*installed);
        for (const FaceAlias& alias : faceAliases()) {
            for (const AliasFace& face : alias.faces) {
                if (face.postScriptName != name) continue;
                if (auto d = aliasDescriptor(alias, face)) return make(*d);
                return nullptr;
            }
        }
        return nullptr;
    }

    std::vector<FontDescriptor> familyFaces(std::string_view family) {
        if (family.empty()) return {};
        if (const SystemFaceFamily* system = interfaceFamily ? nullptr : systemFamilyNamed(family)) {
            std::vector<FontDescriptor> out;
            for (const SystemWeightName& weight : systemWeightNames()) {
                for (bool italic : {false, true}) {
                    if (auto d = systemDescriptor(*system, weight, italic)) out.push_back(std::move(*d));
                }
            }
            std::sort(out.begin(), out.end(), [](const FontDescriptor& a, const FontDescriptor& b) {
                return a.postScriptName < b.postScriptName;
            });
            return out;
        }
        auto installed = installedFamily(family);
        if (!installed.empty()) return installed;
        std::vector<FontDescriptor> out;
        if (const FaceAlias* alias = aliasForFamily(family)) {
            for (const AliasFace& face : alias->faces) {
                if (auto d = aliasDescriptor(*alias, face)) out.push_back(std::move(*d));
            }
            std::sort(out.begin(), out.end(), [](const FontDescriptor& a, const FontDescriptor& b) {
                return a.postScriptName < b.postScriptName;
            });
        }
        return out;
    }

    std::shared_ptr<const FontFace> familyFace(std::string_view family, const FaceRequest& request) {
        if (const SystemFaceFamily* system = interfaceFamily ? nullptr : systemFamilyNamed(family)) {
            return systemFace(*system, requestedWeight(request), request.italic);
        }
        char key[96];
        const int length = std::snprintf(key, sizeof key, "\n%d%d%.6f\n", request.bold ? 1 : 0,
                                         request.italic ? 1 : 0, requestedWeight(request).value);
        std::string requestKey(family);
        requestKey.append(key, static_cast<std::size_t>(std::max(0, length)));
        if (auto it = facesByRequest.find(requestKey); it != facesByRequest.end()) return it->second;
        std::shared_ptr<const FontFace> face;
        const auto faces = familyFaces(family);
        if (const FontDescriptor* chosen = closest(faces, request)) {
            if (auto it = facesByName.find(chosen->postScriptName); it != facesByName.end() && it->second) {
                face = it->second;
            } else {
                face = cache(make(*chosen));
            }
        }
        facesByRequest.emplace(std::move(requestKey), face);
        return face;
    }

    // fontconfig's own choice for a family request, substitutions included.
    std::optional<FontDescriptor> matchedDescriptor(std::string_view family, const FaceRequest& request) {
        const std::string text(family);
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(text.c_str()));
        FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(requestedWeight(request).openType()));
        FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::optional<FontDescriptor> d;
        if (match) {
            d = descriptorOf(match);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return d;
    }

    std::shared_ptr<const FontFace> matchedFace(std::string_view family, const FaceRequest& request) {
        char key[96];
        const int length = std::snprintf(key, sizeof key, "\n%d%d%.6f\nmatch", request.bold ? 1 : 0,
                                         request.italic ? 1 : 0, requestedWeight(request).value);
        std::string requestKey(family);
        requestKey.append(key, static_cast<std::size_t>(std::max(0, length)));
        if (auto it = facesByRequest.find(requestKey); it != facesByRequest.end()) return it->second;
        std::shared_ptr<const FontFace> face;
        if (auto d = matchedDescriptor(family, request)) {
            // The face of that name, so that the newest of twin faces serves.
            face = faceNamed(d->postScriptName);
            if (!face || face->descriptor.familyName != d->familyName) face = make(*d);
        }
        facesByRequest.emplace(std::move(requestKey), face);
        return face;
    }

    std::expected<std::vector<FontDescriptor>, FontError> queryFile(const std::string& path) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) return std::unexpected(FontError::fileNotFound);
        if (!std::filesystem::is_regular_file(path, error)) return std::unexpected(FontError::notAFontFile);
        if (FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fclose(file);
        } else {
            return std::unexpected(FontError::unreadableFile);
        }
        std::vector<FontDescriptor> out;
        FcFontSet* set = FcFontSetCreate();
        FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.c_str()), -1, nullptr, nullptr, set);
        for (int i = 0; i < set->nfont; ++i) {
            if (auto d = descriptorOf(set->fonts[i])) out.push_back(std::move(*d));
        }
        FcFontSetDestroy(set);
        // Faces HarfBuzz cannot read are no faces at all.
        std::erase_if(out, [&](const FontDescriptor& d) { return !data(d.path, d.index); });
        if (out.empty()) return std::unexpected(FontError::notAFontFile);
        return out;
    }
};

FontCatalog& FontCatalog::shared() {
    static FontCatalog* catalog = new FontCatalog();  // lives to the end of the process
    return *catalog;
}

FontCatalog::FontCatalog() : impl_(std::make_unique<Impl>()) { FcInit(); }
FontCatalog::~FontCatalog() = default;

std::optional<Font> FontCatalog::font(std::string_view postScriptName, double pointSize) {
    if (!validSize(pointSize)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto face = impl_->faceNamed(postScriptName);
    if (!face) return std::nullopt;
    return Font(std::move(face), pointSize);
}

std::optional<Font> FontCatalog::font(std::string_view familyName, const FaceRequest& request, double pointSize) {
    if (!validSize(pointSize) || familyName.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto face = impl_->familyFace(familyName, request);
    if (!face) return std::nullopt;
    return Font(std::move(face), pointSize);
}

std::optional<Font> FontCatalog::matchedFont(std::string_view familyName, const FaceRequest& request,
                                             double pointSize) {
    if (!validSize(pointSize) || familyName.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto face = impl_->matchedFace(familyName, request);
    if (!face) return std::nullopt;
    return Font(std::move(face), pointSize);
}

void FontCatalog::useDesktopFaces(std::string_view interfaceFamily, std::string_view monospaceFamily) {
    std::lock_guard lock(mutex_);
    auto installedOrMatched = [this](std::string_view family, std::string_view generic) {
        if (!family.empty() && !installedFamily(family).empty()) return std::string(family);
        if (auto d = impl_->matchedDescriptor(family.empty() ? generic : family, FaceRequest{})) return d->familyName;
        return std::string(family.empty() ? generic : family);
    };
    impl_->interfaceFamily = installedOrMatched(interfaceFamily, "sans-serif");
    impl_->monospaceFamily = installedOrMatched(monospaceFamily, "monospace");
    impl_->forgetLookups();
}

std::optional<Font> FontCatalog::systemFont(double pointSize, FontWeight weight, bool italic) {
    if (!validSize(pointSize)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto face = impl_->systemFace(systemFaceFamily(), weight, italic);
    if (!face) return std::nullopt;
    return Font(std::move(face), pointSize);
}

std::optional<Font> FontCatalog::monospacedSystemFont(double pointSize, FontWeight weight, bool italic) {
    if (!validSize(pointSize)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto face = impl_->systemFace(monospacedSystemFaceFamily(), weight, italic);
    if (!face) return std::nullopt;
    return Font(std::move(face), pointSize);
}

std::optional<Font> FontCatalog::font(const FontDescriptor& descriptor, double pointSize) {
    if (!validSize(pointSize)) return std::nullopt;
    if (descriptor.path.empty()) return font(descriptor.postScriptName, pointSize);
    std::lock_guard lock(mutex_);
    auto face = impl_->make(descriptor);
    if (!face) return std::nullopt;
    return Font(std::move(face), pointSize);
}

std::vector<FontDescriptor> FontCatalog::faces(std::string_view familyName) {
    std::lock_guard lock(mutex_);
    return impl_->familyFaces(familyName);
}

Font FontCatalog::convert(const Font& font, FontTraitChange change) {
    const FontTraits traits = font.descriptor().traits;
    FaceRequest request{traits.bold, traits.italic, traits.weight};
    switch (change) {
        case FontTraitChange::bold:
            request.bold = true;
            request.weight = FontWeight{std::max(traits.weight.value, FontWeight::bold().value)};
            break;
        case FontTraitChange::unbold:
            request.bold = false;
            request.weight = FontWeight::regular();
            break;
        case FontTraitChange::italic: request.italic = true; break;
        case FontTraitChange::unitalic: request.italic = false; break;
    }
    std::lock_guard lock(mutex_);
    auto face = impl_->familyFace(font.familyName(), request);
    if (!face) return font;
    const FontTraits got = face->descriptor.traits;
    const bool achieved = (change == FontTraitChange::bold && got.bold) ||
                          (change == FontTraitChange::unbold && !got.bold) ||
                          (change == FontTraitChange::italic && got.italic) ||
                          (change == FontTraitChange::unitalic && !got.italic);
    if (!achieved) return font;
    return Font(std::move(face), font.pointSize(), font.slant());
}

std::expected<std::vector<FontDescriptor>, FontError> FontCatalog::descriptors(const std::string& path) {
    std::lock_guard lock(mutex_);
    return impl_->queryFile(path);
}

std::expected<std::vector<FontDescriptor>, FontError> FontCatalog::registerFontFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto faces = impl_->queryFile(path);
    if (!faces) return faces;
    const std::string canonical = canonicalPath(path);
    if (std::find(impl_->registeredFiles.begin(), impl_->registeredFiles.end(), canonical) !=
        impl_->registeredFiles.end()) {
        return faces;
    }
    if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(canonical.c_str()))) {
        return std::unexpected(FontError::registrationFailed);
    }
    impl_->registeredFiles.push_back(canonical);
    impl_->forgetLookups();
    return faces;
}

std::expected<void, FontError> FontCatalog::unregisterFontFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::string canonical = canonicalPath(path);
    auto it = std::find(impl_->registeredFiles.begin(), impl_->registeredFiles.end(), canonical);
    if (it == impl_->registeredFiles.end()) return std::unexpected(FontError::notRegistered);
    impl_->registeredFiles.erase(it);
    // fontconfig withdraws application fonts only all at once: clear them
    // and add back the files that stay registered.
    FcConfigAppFontClear(nullptr);
    std::erase_if(impl_->registeredFiles, [](const std::string& file) {
        return !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
    });
    impl_->forgetLookups();
    return {};
}

bool FontCatalog::isRegistered(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::string canonical = canonicalPath(path);
    return std::find(impl_->registeredFiles.begin(), impl_->registeredFiles.end(), canonical) !=
           impl_->registeredFiles.end();
}

std::optional<std::string_view> FontCatalog::mappedBackingFamily(std::string_view familyName) {
    if (const FaceAlias* alias = aliasForFamily(familyName)) return alias->backingFamily;
    return std::nullopt;
}

}  // namespace dravel::platform

#if defined(__SANITIZE_ADDRESS__)
// fontconfig 2.14 loses a few hundred bytes while it loads its
// configuration, once per process; keep the leak checker of sanitizer builds
// quiet about it in every program that uses fonts. Weak, so that a program
// with its own suppression list keeps it (and should list this one too).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
