#include "Dravel/history/TypingHistoryArchive.h"

#include "Platform/foundation/Json.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace dravel {

namespace {

using platform::Json;

// Seconds from 1970-01-01 to 2001-01-01, the reference date of stored dates.
constexpr std::int64_t kReferenceDateOffsetSeconds = 978307200;

double archiveSeconds(platform::WallTime time) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    const std::int64_t sinceReference = micros - kReferenceDateOffsetSeconds * 1'000'000;
    return static_cast<double>(sinceReference) / 1e6;
}

std::optional<platform::WallTime> archiveDate(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) return std::nullopt;
    const auto micros = static_cast<std::int64_t>(std::llround(seconds * 1e6)) +
                        kReferenceDateOffsetSeconds * 1'000'000;
    return platform::wallTime(std::chrono::sys_time<std::chrono::microseconds>(std::chrono::microseconds(micros)));
}

const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> requiredString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<TypingHistoryRecord> decodeRecord(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    TypingHistoryRecord record;
    auto id = requiredString(object, "id");
    if (!id) return std::nullopt;
    auto uuid = platform::Uuid::parse(*id);
    if (!uuid) return std::nullopt;
    record.id = *uuid;
    auto bundle = requiredString(object, "bundleIdentifier");
    if (!bundle) return std::nullopt;
    record.bundleIdentifier = std::move(*bundle);
    if (const Json* domain = member(object, "domain"); domain && !domain->is_null()) {
        if (!domain->is_string()) return std::nullopt;
        record.domain = domain->get<std::string>();
    }
    const Json* created = member(object, "createdAt");
    const Json* updated = member(object, "updatedAt");
    if (!created || !updated) return std::nullopt;
    auto createdAt = archiveDate(*created);
    auto updatedAt = archiveDate(*updated);
    if (!createdAt || !updatedAt) return std::nullopt;
    record.createdAt = *createdAt;
    record.updatedAt = *updatedAt;
    auto text = requiredString(object, "text");
    if (!text) return std::nullopt;
    record.text = std::move(*text);
    auto source = requiredString(object, "source");
    if (!source) return std::nullopt;
    auto parsed = parseTypingHistoryRecordSource(*source);
    if (!parsed) return std::nullopt;
    record.source = *parsed;
    if (const Json* typed = member(object, "typedLength"); typed && !typed->is_null()) {
        if (typed->is_number_unsigned()) {
            const auto value = typed->get<std::uint64_t>();
            record.typedLength = value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : static_cast<std::int64_t>(value);
        } else if (typed->is_number_integer()) {
            // The program never writes a negative length; one read from disk
            // counts as nothing typed.
            record.typedLength = std::max<std::int64_t>(0, typed->get<std::int64_t>());
        } else {
            return std::nullopt;
        }
    }
    return record;
}

}  // namespace

std::string TypingHistoryArchive::encode(const std::vector<TypingHistoryRecord>& records, std::int64_t version) {
    // Built as text so that each record keeps its key order.
    std::string out = "{\"version\":" + std::to_string(version) + ",\"records\":[";
    bool first = true;
    for (const TypingHistoryRecord& record : records) {
        platform::OrderedJson object = platform::OrderedJson::object();
        object["id"] = record.id.uuidString();
        object["bundleIdentifier"] = record.bundleIdentifier;
        if (record.domain) object["domain"] = *record.domain;
        object["createdAt"] = archiveSeconds(record.createdAt);
        object["updatedAt"] = archiveSeconds(record.updatedAt);
        object["text"] = record.text;
        object["source"] = std::string(rawValue(record.source));
        if (record.typedLength) object["typedLength"] = *record.typedLength;
        if (!first) out += ',';
        first = false;
        out += platform::dumpJson(object);
    }
    out += "]}";
    return out;
}

std::optional<TypingHistoryArchive> TypingHistoryArchive::decode(std::string_view json) {
    auto parsed = platform::parseJson(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json* version = member(*parsed, "version");
    const Json* records = member(*parsed, "records");
    if (!version || !records || !records->is_array()) return std::nullopt;
    if (!version->is_number_integer()) return std::nullopt;
    TypingHistoryArchive archive;
    archive.version = version->is_number_unsigned() && version->get<std::uint64_t>() >
                                                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                          ? std::numeric_limits<std::int64_t>::max()
                          : version->get<std::int64_t>();
    archive.records.reserve(records->size());
    for (const Json& object : *records) {
        auto record = decodeRecord(object);
        if (!record) return std::nullopt;
        archive.records.push_back(std::move(*record));
    }
    return archive;
}

}  // namespace dravel
