#include "Dravel/typeface/HostFaceMemory.h"

#include "Platform/foundation/URL.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace dravel {

namespace {

// Nearest integer, halves away from zero; nothing when not finite or out
// of the 64-bit range.
std::optional<std::int64_t> rounded(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::round(value);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

using json = nlohmann::json;

// An integer member; a float with an integral value in range reads too.
std::optional<std::int64_t> integerFromJson(const json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::floor(d) != d) return std::nullopt;
        return rounded(d);
    }
    return std::nullopt;
}

std::optional<HostFaceMemory::Key> keyFromJson(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto host = value.find("host");
    auto reported = value.find("reportedSize");
    auto caret = value.find("caretHeight");
    auto multiplier = value.find("sizeMultiplier");
    if (host == value.end() || !host->is_string()) return std::nullopt;
    std::int64_t numbers[3] = {0, 0, 0};
    int index = 0;
    for (auto it : {reported, caret, multiplier}) {
        if (it == value.end()) return std::nullopt;
        auto number = integerFromJson(*it);
        if (!number) return std::nullopt;
        numbers[index++] = *number;
    }
    return HostFaceMemory::Key{host->get<std::string>(), numbers[0], numbers[1], numbers[2]};
}

// Outer optional: readable; inner: present.
std::optional<std::optional<HostFaceMemory::Face>> faceFromJson(const json& record) {
    auto it = record.find("face");
    if (it == record.end() || it->is_null()) return std::optional<HostFaceMemory::Face>{};
    if (!it->is_object()) return std::nullopt;
    auto name = it->find("fontName");
    auto size = it->find("pointSize");
    if (name == it->end() || !name->is_string() || size == it->end() || !size->is_number()) return std::nullopt;
    HostFaceMemory::Face face{name->get<std::string>(), size->get<double>(), std::nullopt};
    if (auto measured = it->find("advanceMeasured"); measured != it->end() && !measured->is_null()) {
        if (!measured->is_boolean()) return std::nullopt;
        face.advanceMeasured = measured->get<bool>();
    }
    return std::optional<HostFaceMemory::Face>{face};
}

std::optional<std::optional<double>> pitchFromJson(const json& record) {
    auto it = record.find("pitch");
    if (it == record.end() || it->is_null()) return std::optional<double>{};
    if (!it->is_number()) return std::nullopt;
    return std::optional<double>{it->get<double>()};
}

struct StoredRecord {
    HostFaceMemory::Key key;
    std::optional<HostFaceMemory::Face> face;
    std::optional<double> pitch;
};

}  // namespace

std::size_t HostFaceMemory::KeyHash::operator()(const Key& key) const {
    std::size_t h = std::hash<std::string>{}(key.host);
    for (std::int64_t v : {key.reportedSize, key.caretHeight, key.sizeMultiplier}) {
        h ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

std::optional<std::string> HostFaceMemory::siteOf(std::string_view url) {
    const auto page = platform::URL::parse(url, platform::URL::Characters::lenient);
    if (!page || page->scheme().empty() || page->unbracketedHost().empty()) return std::nullopt;
    std::string site(page->unbracketedHost());
    if (const auto port = page->port()) site += ":" + std::to_string(*port);
    return site;
}

std::optional<HostFaceMemory::Key> HostFaceMemory::Key::make(const std::optional<std::string>& bundleIdentifier,
                                                             const std::optional<std::string>& pageURLString,
                                                             bool isWebBrowser, std::optional<double> reportedSize,
                                                             double caretHeight, double sizeMultiplier) {
    if (!bundleIdentifier || bundleIdentifier->empty() || !(caretHeight > 0)) return std::nullopt;
    Key key;
    if (!isWebBrowser) {
        key.host = *bundleIdentifier;
    } else {
        if (!pageURLString) return std::nullopt;
        auto site = siteOf(*pageURLString);
        if (!site) return std::nullopt;
        key.host = *bundleIdentifier + "|" + *site;
    }
    if (reportedSize) {
        auto quarter = rounded(*reportedSize * 4);
        if (!quarter) return std::nullopt;
        key.reportedSize = *quarter;
        key.caretHeight = -1;
    } else {
        auto bucket = rounded(caretHeight * 0.5);
        if (!bucket) return std::nullopt;
        key.reportedSize = -1;
        key.caretHeight = *bucket;
    }
    auto percent = rounded(sizeMultiplier * 100);
    if (!percent) return std::nullopt;
    key.sizeMultiplier = *percent;
    return key;
}

std::optional<HostFaceMemory::Entry> HostFaceMemory::entry(const Key& key) const {
    if (const Entry* e = entries_.value(key)) return *e;
    return std::nullopt;
}

bool HostFaceMemory::store(Entry entry, const Key& key) {
    const Entry* before = entries_.value(key);
    const bool changed = before == nullptr || !(*before == entry);
    entries_.insert(std::move(entry), key);
    return changed;
}

bool HostFaceMemory::rememberFace(const Face& face, const Key& key) {
    Entry next;
    if (const Entry* before = entries_.value(key)) next.pitch = before->pitch;
    next.face = face;
    return store(std::move(next), key);
}

bool HostFaceMemory::rememberPitch(double pitch, const Key& key) {
    if (!(pitch > 0) || !std::isfinite(pitch)) return false;
    Entry next;
    if (const Entry* before = entries_.value(key)) next.face = before->face;
    next.pitch = pitch;
    return store(std::move(next), key);
}

HostFaceMemory HostFaceMemory::decoded(const std::optional<std::vector<std::uint8_t>>& encoded) {
    HostFaceMemory memory;
    if (!encoded) return memory;
    const json root = json::parse(encoded->begin(), encoded->end(), nullptr, false);
    if (root.is_discarded() || !root.is_array()) return memory;
    // Every record must read before any is used: one bad record makes the
    // whole value unreadable.
    std::vector<StoredRecord> records;
    records.reserve(root.size());
    for (const json& record : root) {
        if (!record.is_object()) return memory;
        auto keyIt = record.find("key");
        if (keyIt == record.end()) return memory;
        auto key = keyFromJson(*keyIt);
        auto face = faceFromJson(record);
        auto pitch = pitchFromJson(record);
        if (!key || !face || !pitch) return memory;
        records.push_back({std::move(*key), std::move(*face), *pitch});
    }
    const std::size_t first = records.size() > static_cast<std::size_t>(capacity) ? records.size() - capacity : 0;
    for (std::size_t i = first; i < records.size(); ++i) {
        const StoredRecord& record = records[i];
        if (record.key.isBrowserSite()) continue;
        if (record.face) {
            memory.rememberFace(*record.face, record.key);
            if (record.pitch && std::isfinite(*record.pitch)) {
                const double reference =
                    record.face->pointSize * 100.0 / static_cast<double>(std::max<std::int64_t>(record.key.sizeMultiplier, 1));
                if (std::isfinite(reference) && reference > 0) {
                    const double ratio = *record.pitch / reference;
                    if (ratio >= 0.95 && ratio <= 2.6) memory.rememberPitch(*record.pitch, record.key);
                }
            }
        } else if (record.pitch) {
            memory.rememberPitch(*record.pitch, record.key);
        }
    }
    return memory;
}

std::optional<std::vector<std::uint8_t>> HostFaceMemory::encoded() const {
    json array = json::array();
    for (const Key& key : entries_.insertionOrder()) {
        if (key.isBrowserSite()) continue;
        const Entry* entry = entries_.value(key);
        if (entry == nullptr) continue;
        json record{{"key",
                     {{"host", key.host},
                      {"reportedSize", key.reportedSize},
                      {"caretHeight", key.caretHeight},
                      {"sizeMultiplier", key.sizeMultiplier}}}};
        if (entry->face && !std::isfinite(entry->face->pointSize)) return std::nullopt;
        if (entry->pitch && !std::isfinite(*entry->pitch)) return std::nullopt;
        if (entry->face) {
            json face{{"fontName", entry->face->fontName}, {"pointSize", entry->face->pointSize}};
            if (entry->face->advanceMeasured) face["advanceMeasured"] = *entry->face->advanceMeasured;
            record["face"] = std::move(face);
        }
        if (entry->pitch) record["pitch"] = *entry->pitch;
        array.push_back(std::move(record));
    }
    try {
        const std::string text = array.dump();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const json::exception&) {
        // Invalid UTF-8 in a name, or a number JSON cannot hold.
        return std::nullopt;
    }
}

}  // namespace dravel
