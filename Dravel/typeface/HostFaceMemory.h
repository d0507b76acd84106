#pragma once

// Remembers, per host and size bucket, the ghost face and size the typeface
// resolver settled on when it had good grounds, and the line pitch the host
// reported. Persisted as one JSON value in user defaults (see
// `defaultsKey`); entries for pages shown in web browsers ("browser-site"
// keys, whose host contains "|") live only as long as the process and are
// never written or read back. Main thread only; a plain value.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dravel/base/BoundedCache.h"

namespace dravel {

struct HostFaceMemory {
    static constexpr std::string_view defaultsKey = "dravelHostFaceMemory";
    static constexpr std::int64_t capacity = 48;

    struct Key {
        std::string host;
        std::int64_t reportedSize = -1;   // quarter points, or -1
        std::int64_t caretHeight = -1;    // 2-point buckets, or -1
        std::int64_t sizeMultiplier = 100;  // percent
        friend bool operator==(const Key&, const Key&) = default;

        // Nothing when the host or caret height cannot form a key (see the
        // implementation for the rules).
        static std::optional<Key> make(const std::optional<std::string>& bundleIdentifier,
                                       const std::optional<std::string>& pageURLString, bool isWebBrowser,
                                       std::optional<double> reportedSize, double caretHeight,
                                       double sizeMultiplier);
        bool isBrowserSite() const { return host.find('|') != std::string::npos; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    struct Face {
        std::string fontName;
        double pointSize = 0;
        std::optional<bool> advanceMeasured;
        friend bool operator==(const Face&, const Face&) = default;
    };

    struct Entry {
        std::optional<Face> face;
        std::optional<double> pitch;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // An empty memory.
    HostFaceMemory() = default;
    // The memory stored in `encoded`; empty when absent or unreadable.
    static HostFaceMemory decoded(const std::optional<std::vector<std::uint8_t>>& encoded);
    // JSON bytes of every entry but browser-site ones, oldest first.
    std::optional<std::vector<std::uint8_t>> encoded() const;

    std::optional<Entry> entry(const Key& key) const;
    // True when the stored entry is new or differs from before.
    bool rememberFace(const Face& face, const Key& key);
    // Only a finite pitch greater than 0 is remembered.
    bool rememberPitch(double pitch, const Key& key);

    const BoundedCache<Key, Entry, KeyHash>& entries() const { return entries_; }

    // The host part of a page address ("host" or "host:port"); nothing when
    // the address does not parse or has no host.
    static std::optional<std::string> siteOf(std::string_view pageURL);

private:
    bool store(Entry entry, const Key& key);
    BoundedCache<Key, Entry, KeyHash> entries_{capacity};
};

}  // namespace dravel
