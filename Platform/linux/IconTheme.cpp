#include "Platform/linux/IconTheme.h"

#include "Platform/foundation/Folders.h"
#include "Platform/linux/DBusSession.h"
#include "Platform/imageio/ImageDecoder.h"

#include <gio/gio.h>

#include <climits>
#include <cstring>
#include <set>
#include <system_error>

namespace dravel::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFallbackTheme = "hicolor";
constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::vector<std::string> stringList(GKeyFile* keys, const char* group, const char* key) {
    std::vector<std::string> out;
    gsize count = 0;
    if (gchar** values = g_key_file_get_string_list(keys, group, key, &count, nullptr)) {
        for (gsize i = 0; i < count; ++i)
            if (values[i][0]) out.emplace_back(values[i]);
        g_strfreev(values);
    }
    return out;
}

int integer(GKeyFile* keys, const char* group, const char* key, int fallback) {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(keys, group, key, &error);
    if (error) {
        g_clear_error(&error);
        return fallback;
    }
    return value;
}

// A GTK settings file's value for `key`; empty when it has none.
std::string gtkSetting(const char* key) {
    const auto config = Folders(ProcessInfo::current()).configuration();
    if (!config) return {};
    for (const char* toolkit : {"gtk-3.0", "gtk-4.0"}) {
        const fs::path file = *config / toolkit / "settings.ini";
        if (!isFile(file)) continue;
        GKeyFile* keys = g_key_file_new();
        std::string value;
        if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr))
            if (gchar* text = g_key_file_get_string(keys, "Settings", key, nullptr)) {
                value = text;
                g_free(text);
            }
        g_key_file_free(keys);
        if (!value.empty()) return value;
    }
    return {};
}

}  // namespace

bool IconTheme::Directory::matches(int iconSize) const {
    switch (type) {
        case Type::fixed: return size == iconSize;
        case Type::scalable: return minimumSize <= iconSize && iconSize <= maximumSize;
        case Type::threshold: return size - threshold <= iconSize && iconSize <= size + threshold;
    }
    return false;
}

int IconTheme::Directory::distance(int iconSize) const {
    switch (type) {
        case Type::fixed: return std::abs(size - iconSize);
        case Type::scalable:
            if (iconSize < minimumSize) return minimumSize - iconSize;
            if (iconSize > maximumSize) return iconSize - maximumSize;
            return 0;
        case Type::threshold:
            if (iconSize < size - threshold) return minimumSize - iconSize;
            if (iconSize > size + threshold) return iconSize - maximumSize;
            return 0;
    }
    return INT_MAX;
}

IconTheme::IconTheme(Options options) : options_(std::move(options)) {
    if (options_.baseDirectories.empty()) {
        const Folders folders(ProcessInfo::current());
        if (const auto home = folders.home()) options_.baseDirectories.push_back(*home / ".icons");
        for (const auto& data : folders.dataDirectories()) options_.baseDirectories.push_back(data / "icons");
    }
    if (options_.pixmapDirectories.empty()) options_.pixmapDirectories.emplace_back("/usr/share/pixmaps");
    if (options_.themeName.empty()) options_.themeName = desktopThemeName();
}

std::string IconTheme::desktopThemeName() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr) {
        std::string name;
        if (g_settings_schema_has_key(schema, "icon-theme")) {
            DBusSession::keepProcessWhenSharedBusCloses();
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            gchar* value = g_settings_get_string(settings, "icon-theme");
            name = value ? value : "";
            g_free(value);
            g_object_unref(settings);
        }
        g_settings_schema_unref(schema);
        if (!name.empty()) return name;
    }
    return gtkSetting("gtk-icon-theme-name");
}

const IconTheme::Theme* IconTheme::theme(const std::string& name) const {
    if (auto it = themes_.find(name); it != themes_.end()) return it->second ? &*it->second : nullptr;
    std::optional<Theme> found;
    // A theme name is one folder's name, never a path.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        Theme theme{.name = name, .roots = {}, .directories = {}, .parents = {}};
        fs::path index;
        for (const auto& base : options_.baseDirectories) {
            std::error_code error;
            if (!fs::is_directory(base / name, error)) continue;
            theme.roots.push_back(base / name);
            if (index.empty() && isFile(base / name / "index.theme")) index = base / name / "index.theme";
        }
        if (!index.empty()) {
            GKeyFile* keys = g_key_file_new();
            // The theme format separates its lists with commas.
            g_key_file_set_list_separator(keys, ',');
            if (g_key_file_load_from_file(keys, index.c_str(), G_KEY_FILE_NONE, nullptr)) {
                theme.parents = stringList(keys, "Icon Theme", "Inherits");
                std::vector<std::string> folders = stringList(keys, "Icon Theme", "Directories");
                for (auto& scaled : stringList(keys, "Icon Theme", "ScaledDirectories")) folders.push_back(scaled);
                for (const auto& folder : folders) {
                    const char* group = folder.c_str();
                    if (!g_key_file_has_group(keys, group)) continue;
                    // Only the folders of unscaled icons: a scale of 2 holds
                    // twice the pixels of its size.
                    if (integer(keys, group, "Scale", 1) != 1) continue;
                    Directory directory;
                    directory.path = folder;
                    directory.size = integer(keys, group, "Size", 0);
                    if (directory.size <= 0) continue;
                    directory.minimumSize = integer(keys, group, "MinSize", directory.size);
                    directory.maximumSize = integer(keys, group, "MaxSize", directory.size);
                    directory.threshold = integer(keys, group, "Threshold", 2);
                    gchar* type = g_key_file_get_string(keys, group, "Type", nullptr);
                    const std::string kind = type ? type : "Threshold";
                    g_free(type);
                    directory.type = kind == "Fixed"      ? Directory::Type::fixed
                                     : kind == "Scalable" ? Directory::Type::scalable
                                                          : Directory::Type::threshold;
                    theme.directories.push_back(std::move(directory));
                }
                found = std::move(theme);
            }
            g_key_file_free(keys);
        }
    }
    auto [it, inserted] = themes_.emplace(name, std::move(found));
    return it->second ? &*it->second : nullptr;
}

const std::vector<std::string>& IconTheme::themes() const {
    if (chain_) return *chain_;
    chain_.emplace();
    std::set<std::string> seen;
    // The user's theme and its ancestors, depth first, each once.
    std::vector<std::string> pending{options_.themeName};
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(name).second) continue;
        const Theme* found = theme(name);
        if (!found) continue;
        chain_->push_back(name);
        for (auto parent = found->parents.rbegin(); parent != found->parents.rend(); ++parent) pending.push_back(*parent);
    }
    if (!seen.contains(kFallbackTheme) && theme(kFallbackTheme)) chain_->push_back(kFallbackTheme);
    return *chain_;
}

std::optional<fs::path> IconTheme::lookupIn(const Theme& theme, const std::string& name, int size) const {
    const auto fileIn = [&](const Directory& directory) -> std::optional<fs::path> {
        for (const auto& root : theme.roots)
            for (const char* extension : kExtensions)
                if (fs::path file = root / directory.path / (name + extension); isFile(file)) return file;
        return std::nullopt;
    };
    for (const auto& directory : theme.directories)
        if (directory.matches(size))
            if (auto file = fileIn(directory)) return file;
    std::optional<fs::path> closest;
    int best = INT_MAX;
    for (const auto& directory : theme.directories) {
        const int distance = directory.distance(size);
        if (distance >= best) continue;
        if (auto file = fileIn(directory)) {
            closest = std::move(file);
            best = distance;
        }
    }
    return closest;
}

std::optional<fs::path> IconTheme::lookup(const std::string& name, int size) const {
    if (name.empty() || size <= 0) return std::nullopt;
    if (name.front() == '/') {
        if (isFile(name)) return fs::path(name);
        return std::nullopt;
    }
    // A name is a name, never a way out of the icon folders.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    std::string bare = name;
    for (const char* extension : kExtensions)
        if (bare.size() > std::strlen(extension) && bare.ends_with(extension)) bare.resize(bare.size() - std::strlen(extension));
    for (const auto& themeName : themes())
        if (const Theme* found = theme(themeName))
            if (auto file = lookupIn(*found, bare, size)) return file;
    for (const auto& folder : options_.pixmapDirectories)
        for (const char* extension : kExtensions)
            if (const fs::path file = folder / (bare + extension); isFile(file)) return file;
    return std::nullopt;
}

std::shared_ptr<const Bitmap> IconTheme::icon(const std::string& name, int size) const {
    const auto key = std::pair(name, size);
    if (auto it = icons_.find(key); it != icons_.end()) return it->second;
    std::shared_ptr<const Bitmap> pixels;
    if (auto file = lookup(name, size))
        if (auto decoded = ImageDecoder::decodeFile(*file, size)) pixels = std::make_shared<const Bitmap>(std::move(*decoded));
    icons_.emplace(key, pixels);
    return pixels;
}

}  // namespace dravel::platform
