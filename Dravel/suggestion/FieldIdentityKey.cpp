#include "Dravel/suggestion/FieldIdentityKey.h"

namespace dravel {

namespace {

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::uint64_t fieldIdentityKey(std::string_view bundleIdentifier, std::int32_t processIdentifier,
                               std::string_view elementIdentifier) {
    // Each text is closed by a zero byte, the process identifier is fed as
    // four little-endian bytes.
    static constexpr char kZero[1] = {0};
    std::uint64_t hash = 14695981039346656037ULL;
    hash = fnv1a(hash, bundleIdentifier);
    hash = fnv1a(hash, std::string_view(kZero, 1));
    const auto pid = static_cast<std::uint32_t>(processIdentifier);
    const char pidBytes[4] = {static_cast<char>(pid & 0xff), static_cast<char>((pid >> 8) & 0xff),
                              static_cast<char>((pid >> 16) & 0xff), static_cast<char>((pid >> 24) & 0xff)};
    hash = fnv1a(hash, std::string_view(pidBytes, 4));
    hash = fnv1a(hash, elementIdentifier);
    return fnv1a(hash, std::string_view(kZero, 1));
}

std::uint64_t fieldIdentityKey(const FocusedInputContext& context) {
    return fieldIdentityKey(context.bundleIdentifier, context.processIdentifier, context.elementIdentifier);
}

}  // namespace dravel
