#include "Platform/x11/DesktopEntryIndex.h"

#include "Platform/foundation/Folders.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace dravel::platform::x11 {

namespace fs = std::filesystem;

namespace {

// The program of an Exec line: its first word, unquoted, as a file name.
std::string programOf(const std::string& exec) {
    std::string word;
    std::size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) word += exec[i];
    }
    return fs::path(word).filename().string();
}

// Whether an Exec line passes the program anything but field codes ("%U"):
// an entry that starts it with options is one of its actions (a panel's
// "Create Launcher", a settings dialog), not the program itself.
bool passesOptions(const std::string& exec) {
    std::istringstream words(exec);
    std::string word;
    words >> word;
    while (words >> word)
        if (!(word.size() == 2 && word[0] == '%')) return true;
    return false;
}

}  // namespace

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> dataDirectories)
    : directories_(dataDirectories.empty() ? defaultDataDirectories() : std::move(dataDirectories)) {}

std::vector<fs::path> DesktopEntryIndex::defaultDataDirectories() {
    return Folders(ProcessInfo::current()).dataDirectories();
}

void DesktopEntryIndex::load() const {
    if (loaded_) return;
    loaded_ = true;
    std::set<std::string> seen;  // an id found earlier hides later ones
    for (const auto& directory : directories_) {
        const fs::path applications = directory / "applications";
        std::error_code ec;
        for (fs::recursive_directory_iterator it(applications, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".desktop") continue;
            std::string id = fs::relative(it->path(), applications, ec).replace_extension().string();
            for (char& c : id)
                if (c == '/') c = '-';
            if (!seen.insert(id).second) continue;
            if (auto indexed = read(it->path(), std::move(id))) entries_.push_back(std::move(*indexed));
        }
    }
}

std::optional<DesktopEntryIndex::Indexed> DesktopEntryIndex::read(const fs::path& file, std::string identifier) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file);
    Indexed indexed{.entry = {.identifier = std::move(identifier), .name = {}, .file = file, .icon = {}},
                    .program = {},
                    .startupClass = {}};
    bool inMain = false, hidden = false, application = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('[')) {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Name") indexed.entry.name = value;
        else if (key == "Exec") {
            indexed.program = programOf(value);
            indexed.withOptions = passesOptions(value);
        }
        else if (key == "NoDisplay") indexed.notShown = value == "true";
        else if (key == "StartupWMClass") indexed.startupClass = value;
        else if (key == "Icon") indexed.entry.icon = value;
        else if (key == "Type") application = value == "Application";
        else if (key == "Hidden") hidden = value == "true";
    }
    if (!application || hidden) return std::nullopt;
    return indexed;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryAtFile(const fs::path& file) const {
    load();
    std::error_code ec;
    for (const auto& e : entries_)
        if (e.entry.file == file || fs::equivalent(e.entry.file, file, ec)) return e.entry;
    if (file.extension() != ".desktop") return std::nullopt;
    if (auto read = DesktopEntryIndex::read(file, file.stem().string())) return read->entry;
    return std::nullopt;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForExecutable(const std::string& executableName) const {
    if (executableName.empty()) return std::nullopt;
    load();
    // Of the entries that start the executable, the one that stands for it:
    // shown in the menu and starting it plainly, before one that only
    // starts it with options, before one the menu hides (an action's
    // handler, such as xfce4-panel's "Create Launcher on the panel").
    const Indexed* best = nullptr;
    const auto rank = [](const Indexed& e) { return (e.notShown ? 2 : 0) + (e.withOptions ? 1 : 0); };
    for (const auto& e : entries_)
        if (e.program == executableName && (!best || rank(e) < rank(*best))) best = &e;
    if (best) return best->entry;
    for (const auto& e : entries_)
        if (e.startupClass == executableName) return e.entry;
    return std::nullopt;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryWithIdentifier(const std::string& identifier) const {
    load();
    for (const auto& e : entries_)
        if (e.entry.identifier == identifier) return e.entry;
    return std::nullopt;
}

}  // namespace dravel::platform::x11
