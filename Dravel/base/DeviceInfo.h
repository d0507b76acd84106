#pragma once

// The machine description attached to an issue report: program version,
// operating-system version, model, processor and memory, and the page address
// that carries them as query items.

#include "Platform/foundation/ProcessInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// Where the device values come from; tests script it.
class DeviceInfoSource {
public:
    virtual ~DeviceInfoSource() = default;
    // A value of the program's information record ("CFBundleShortVersionString",
    // "CFBundleVersion"); absent when not set.
    virtual std::optional<std::string> infoValue(std::string_view key) const = 0;
    // The raw bytes of a named system value ("hw.model",
    // "machdep.cpu.brand_string"); absent when the value cannot be read. The
    // bytes may hold a NUL terminator, padding or invalid UTF-8.
    virtual std::optional<std::string> systemValue(std::string_view name) const = 0;
    virtual platform::OperatingSystemVersion operatingSystemVersion() const = 0;
    virtual std::uint64_t physicalMemoryBytes() const = 0;
};

// The values of this machine: the information record of this build, the DMI
// product name for "hw.model", the processor's model name for
// "machdep.cpu.brand_string", the distribution's version and the installed
// memory.
class SystemDeviceInfoSource final : public DeviceInfoSource {
public:
    std::optional<std::string> infoValue(std::string_view key) const override;
    std::optional<std::string> systemValue(std::string_view name) const override;
    platform::OperatingSystemVersion operatingSystemVersion() const override;
    std::uint64_t physicalMemoryBytes() const override;
};

struct DeviceInfo {
    struct Snapshot {
        std::optional<std::string> appVersion;
        std::optional<std::string> macosVersion;
        std::optional<std::string> model;
        std::optional<std::string> chip;
        std::optional<std::int64_t> memoryGB;

        friend bool operator==(const Snapshot&, const Snapshot&) = default;

        // The address with the present values appended as query items after
        // its own; the address unchanged when it cannot be split into
        // components.
        std::string appendingQueryItems(std::string_view address) const;
    };

    // A fresh snapshot; a value that cannot be read is absent.
    static Snapshot current();
    static Snapshot current(const DeviceInfoSource& source);

    // A system value's bytes as text: up to the first NUL, invalid UTF-8
    // replaced, trimmed of white space and line breaks; absent when empty.
    static std::optional<std::string> systemText(std::optional<std::string> bytes);
    // "14.5", or "14.5.1" when the patch number is not 0.
    static std::string versionText(const platform::OperatingSystemVersion& version);
    // Bytes to whole GiB, halves rounded up; absent for 0.
    static std::optional<std::int64_t> memoryGigabytes(std::uint64_t bytes);
};

// The page of the project's issue tracker that the "Report Bug" action opens.
inline constexpr std::string_view kIssueReportPageAddress = "https://github.com/dravel-app/dravel/issues";

// The report link for a base address: the snapshot's query items appended;
// absent when the base address cannot be parsed (the action then does nothing).
std::optional<std::string> issueReportLink(std::string_view baseAddress, const DeviceInfo::Snapshot& snapshot);

}  // namespace dravel
