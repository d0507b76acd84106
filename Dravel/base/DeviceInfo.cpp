#include "Dravel/base/DeviceInfo.h"

#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/Text.h"
#include "Platform/foundation/URL.h"

#include <string>
#include <vector>

namespace dravel {
namespace {

namespace text = platform::text;

bool isUnreserved(char c) {
    return text::isASCIILetter(c) || text::isASCIIDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Percent-encodes everything but the unreserved characters, so that "&", "=",
// "+", "#" and spaces inside a name or value stay part of it.
void appendEncoded(std::string& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : value) {
        if (isUnreserved(c)) {
            out.push_back(c);
        } else {
            auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
}

std::optional<std::string> nonEmptyInfoString(const DeviceInfoSource& source, std::string_view key) {
    std::optional<std::string> value = source.infoValue(key);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> SystemDeviceInfoSource::infoValue(std::string_view key) const {
    return platform::BundleInfo::main().infoValue(key);
}

std::optional<std::string> SystemDeviceInfoSource::systemValue(std::string_view name) const {
    std::string value;
    if (name == "hw.model") {
        value = platform::ProcessInfo::machineModel();
    } else if (name == "machdep.cpu.brand_string") {
        value = platform::ProcessInfo::processorName();
    } else {
        return std::nullopt;
    }
    if (value.empty()) return std::nullopt;
    return value;
}

platform::OperatingSystemVersion SystemDeviceInfoSource::operatingSystemVersion() const {
    return platform::ProcessInfo::operatingSystemVersion();
}

std::uint64_t SystemDeviceInfoSource::physicalMemoryBytes() const { return platform::ProcessInfo::physicalMemory(); }

std::optional<std::string> DeviceInfo::systemText(std::optional<std::string> bytes) {
    if (!bytes || bytes->empty()) return std::nullopt;
    std::string_view raw(*bytes);
    if (auto nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
    std::string repaired;
    repaired.reserve(raw.size());
    for (std::size_t offset = 0; offset < raw.size();) text::appendScalar(repaired, text::decodeNext(raw, offset));
    std::string_view trimmed = text::trimming(repaired, text::CharacterSet::whitespacesAndNewlines);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string DeviceInfo::versionText(const platform::OperatingSystemVersion& version) {
    std::string out = std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);
    if (version.patchVersion != 0) out += "." + std::to_string(version.patchVersion);
    return out;
}

std::optional<std::int64_t> DeviceInfo::memoryGigabytes(std::uint64_t bytes) {
    if (bytes == 0) return std::nullopt;
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    return static_cast<std::int64_t>(bytes / kGiB + (bytes % kGiB >= kGiB / 2 ? 1 : 0));
}

DeviceInfo::Snapshot DeviceInfo::current() { return current(SystemDeviceInfoSource{}); }

DeviceInfo::Snapshot DeviceInfo::current(const DeviceInfoSource& source) {
    Snapshot snapshot;
    snapshot.appVersion = nonEmptyInfoString(source, "CFBundleShortVersionString");
    if (!snapshot.appVersion) snapshot.appVersion = nonEmptyInfoString(source, "CFBundleVersion");
    snapshot.macosVersion = versionText(source.operatingSystemVersion());
    snapshot.model = systemText(source.systemValue("hw.model"));
    snapshot.chip = systemText(source.systemValue("machdep.cpu.brand_string"));
    snapshot.memoryGB = memoryGigabytes(source.physicalMemoryBytes());
    return snapshot;
}

std::string DeviceInfo::Snapshot::appendingQueryItems(std::string_view address) const {
    const auto url = platform::URL::parse(address);
    if (!url) return std::string(address);

    // The address's own items stay first, exactly as they were encoded.
    std::string query;
    if (url->query()) query.assign(*url->query());
    auto append = [&query](std::string_view name, std::string_view value) {
        if (value.empty()) return;
        if (!query.empty()) query.push_back('&');
        appendEncoded(query, name);
        query.push_back('=');
        appendEncoded(query, value);
    };
    if (appVersion) append("appVersion", *appVersion);
    if (macosVersion) append("macosVersion", *macosVersion);
    if (model) append("model", *model);
    if (chip) append("chip", *chip);
    if (memoryGB) append("memoryGB", std::to_string(*memoryGB));

    if (query.empty()) return url->replacingQuery(std::nullopt);
    return url->replacingQuery(query);
}

std::optional<std::string> issueReportLink(std::string_view baseAddress, const DeviceInfo::Snapshot& snapshot) {
    if (baseAddress.empty() || !platform::URL::parse(baseAddress)) return std::nullopt;
    return snapshot.appendingQueryItems(baseAddress);
}

}  // namespace dravel
