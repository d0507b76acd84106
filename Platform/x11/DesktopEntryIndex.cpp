#include "Platform/x11/DesktopEntryIndex.h"

#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Text.h"

#include <set>

namespace dravel::platform::x11 {

namespace fs = std::filesystem;

DesktopEntryIndex::DesktopEntryIndex(std::vector<fs::path> dataDirectories,
                                     std::optional<std::vector<std::string>> localeNames)
    : directories_(dataDirectories.empty() ? defaultDataDirectories() : std::move(dataDirectories)),
      localeNames_(localeNames ? std::move(*localeNames) : DesktopEntry::localeNames(ProcessInfo::current())) {}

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
            if (auto entry = DesktopEntry::read(it->path(), std::move(id), localeNames_))
                entries_.push_back(std::move(*entry));
        }
    }
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryAtFile(const fs::path& file) const {
    load();
    std::error_code ec;
    for (const auto& e : entries_)
        if (e.file == file || fs::equivalent(e.file, file, ec)) return e;
    if (file.extension() != ".desktop") return std::nullopt;
    return DesktopEntry::read(file, file.stem().string(), localeNames_);
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForApplication(
    const std::vector<WindowClass>& windows, const std::string& executableName) const {
    load();
    for (const auto& window : windows)
        if (auto entry = entryForWindow(window)) return entry;
    return entryForExecutable(executableName);
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForWindow(const WindowClass& window) const {
    for (const std::string* name : {&window.className, &window.instance}) {
        if (name->empty()) continue;
        for (const auto& e : entries_)
            if (e.startupWindowClass == *name) return e;
    }
    for (const std::string* name : {&window.className, &window.instance}) {
        if (name->empty()) continue;
        for (const auto& e : entries_) {
            const std::string_view id = e.identifier;
            if (text::equalsIgnoringASCIICase(id, *name)) return e;
            if (id.size() > name->size() && id[id.size() - name->size() - 1] == '.' &&
                text::equalsIgnoringASCIICase(id.substr(id.size() - name->size()), *name))
                return e;
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForExecutable(const std::string& executableName) const {
    if (executableName.empty()) return std::nullopt;
    // Among the entries that start the program, the program's own.
    const Entry* best = nullptr;
    auto rank = [&](const Entry& e) {
        return (e.identifier == executableName ? 4 : 0) + (e.programTakesOptions ? 0 : 2) + (e.noDisplay ? 0 : 1);
    };
    for (const auto& e : entries_)
        if (e.program == executableName && (!best || rank(e) > rank(*best))) best = &e;
    if (best) return *best;
    for (const auto& e : entries_)
        if (e.startupWindowClass == executableName) return e;
    return std::nullopt;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryWithIdentifier(const std::string& identifier) const {
    load();
    for (const auto& e : entries_)
        if (e.identifier == identifier) return e;
    return std::nullopt;
}

}  // namespace dravel::platform::x11
