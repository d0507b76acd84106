#include "Platform/foundation/DesktopEntry.h"

#include <fstream>
#include <system_error>

namespace dravel::platform {

namespace fs = std::filesystem;

namespace {

std::string_view trimmedEntryText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The words of an Exec line, unquoted.
std::vector<std::string> execWords(std::string_view exec) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec[i] == ' ') ++i;
        if (i >= exec.size()) break;
        std::string word;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
            ++i;
        } else {
            for (; i < exec.size() && exec[i] != ' '; ++i) word += exec[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// "de_AT.UTF-8@euro" as the names looked up, most specific first.
void appendLocaleVariants(std::string_view locale, std::vector<std::string>& out) {
    std::string_view modifier;
    if (const auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);
        locale = locale.substr(0, at);
    }
    if (const auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    std::string_view language = locale;
    std::string_view country;
    if (const auto underscore = locale.find('_'); underscore != std::string_view::npos) {
        language = locale.substr(0, underscore);
        country = locale.substr(underscore);
    }
    if (language.empty()) return;
    auto add = [&](std::string name) {
        for (const auto& known : out)
            if (known == name) return;
        out.push_back(std::move(name));
    };
    if (!country.empty() && !modifier.empty()) add(std::string(language) + std::string(country) + std::string(modifier));
    if (!country.empty()) add(std::string(language) + std::string(country));
    if (!modifier.empty()) add(std::string(language) + std::string(modifier));
    add(std::string(language));
}

}  // namespace

std::vector<std::string> DesktopEntry::localeNames(const ProcessInfo& process) {
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = process.environment(variable); value && !value->empty()) {
            locale = *value;
            break;
        }
    }
    std::vector<std::string> names;
    if (locale.empty() || locale == "C" || locale.starts_with("C.") || locale == "POSIX") return names;
    if (auto languages = process.environment("LANGUAGE"); languages && !languages->empty()) {
        std::string_view list = *languages;
        while (!list.empty()) {
            const auto colon = list.find(':');
            appendLocaleVariants(list.substr(0, colon), names);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    appendLocaleVariants(locale, names);
    return names;
}

std::optional<DesktopEntry> DesktopEntry::read(const fs::path& file, std::string identifier,
                                               std::span<const std::string> localeNames) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file);
    if (!in) return std::nullopt;
    DesktopEntry entry;
    entry.identifier = std::move(identifier);
    entry.file = file;
    // The most wanted translation of Name found so far (its place among the
    // locale's names).
    std::size_t translation = localeNames.size();
    bool inMain = false, hidden = false, application = false;
    for (std::string raw; std::getline(in, raw);) {
        const std::string_view line = trimmedEntryText(raw);
        if (line.starts_with('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || line.starts_with('#')) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trimmedEntryText(line.substr(0, eq)), value = trimmedEntryText(line.substr(eq + 1));
        if (key == "Name") {
            if (translation == localeNames.size()) entry.name = value;
        } else if (key.starts_with("Name[") && key.ends_with(']')) {
            const std::string_view locale = key.substr(5, key.size() - 6);
            for (std::size_t i = 0; i < translation; ++i) {
                if (localeNames[i] != locale) continue;
                if (!value.empty()) {
                    entry.name = value;
                    translation = i;
                }
                break;
            }
        } else if (key == "Exec") {
            const auto words = execWords(value);
            entry.program = words.empty() ? std::string() : fs::path(words.front()).filename().string();
            entry.programTakesOptions = false;
            for (std::size_t i = 1; i < words.size(); ++i)
                if (words[i].starts_with('-')) entry.programTakesOptions = true;
        } else if (key == "StartupWMClass") {
            entry.startupWindowClass = value;
        } else if (key == "Icon") {
            entry.icon = value;
        } else if (key == "Type") {
            application = value == "Application";
        } else if (key == "Hidden") {
            hidden = value == "true";
        } else if (key == "NoDisplay") {
            entry.noDisplay = value == "true";
        }
    }
    if (!application || hidden) return std::nullopt;
    return entry;
}

}  // namespace dravel::platform
