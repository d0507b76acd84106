#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// Remembers for 15 seconds where an explicitly dismissed suggestion stood and
// how it began, so that the same suggestion is not put back at once. Times
// are uptime seconds. Main thread.
class SuggestionDismissalMemory {
public:
    static constexpr std::size_t kPrecedingCharacters = 256;
    static constexpr std::size_t kTrailingCharacters = 192;
    static constexpr std::size_t kAllowedTypedCharacters = 64;
    static constexpr std::size_t kKeyCharacters = 128;
    static constexpr double kLifetimeSeconds = 15;
    static constexpr std::size_t kCapacity = 8;

    // The leading white space and the first word after it, cut to 128
    // characters.
    static std::string normalizedKey(std::string_view text);

    void record(std::uint64_t identityKey, std::string_view preceding, std::string_view trailing,
                std::string_view target, double now);
    bool suppresses(std::uint64_t identityKey, std::string_view preceding, std::string_view trailing,
                    std::string_view target, double now) const;

    std::size_t count() const { return entries_.size(); }

private:
    struct Entry {
        std::uint64_t identityKey = 0;
        std::string preceding;
        std::string trailing;
        std::string target;
        double expiresAt = 0;
    };
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace dravel
