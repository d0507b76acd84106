#include "Dravel/focus/FocusedInputContext.h"

#include "Platform/foundation/Text.h"

#include <functional>
#include <string_view>

namespace dravel {

namespace {

// FNV-1a over the bytes it is fed, seeded once per run.
class Hasher {
public:
    explicit Hasher(std::uint64_t seed) : state_(0xcbf29ce484222325ULL ^ seed) {}
    void bytes(const void* data, std::size_t count) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; ++i) {
            state_ ^= p[i];
            state_ *= 0x100000001b3ULL;
        }
    }
    void combine(std::string_view s) {
        const std::uint64_t n = s.size();
        bytes(&n, sizeof n);
        bytes(s.data(), s.size());
    }
    template <typename T>
    void combine(T value) {
        bytes(&value, sizeof value);
    }
    std::uint64_t finish() const { return state_; }

private:
    std::uint64_t state_;
};

std::uint64_t perRunSeed() {
    static const std::uint64_t seed = [] {
        // The address of a static differs between runs under address-space
        // randomisation; keys never leave memory.
        static const char anchor = 0;
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&anchor)) * 0x9E3779B97F4A7C15ULL;
    }();
    return seed;
}

}  // namespace

FocusedInputContext::FocusedInputContext(const FocusedInputSnapshot& snapshot, std::uint64_t generation)
    : FocusedInputSnapshot(snapshot), generation(generation) {
    trailingTextUnavailable = false;
}

FocusedInputContext::FocusedInputContext(FocusedInputSnapshot&& snapshot, std::uint64_t generation)
    : FocusedInputSnapshot(std::move(snapshot)), generation(generation) {
    trailingTextUnavailable = false;
}

bool FocusedInputContext::hasTrailingContent() const {
    namespace text = platform::text;
    std::size_t offset = 0;
    while (offset < trailingText.size()) {
        const char32_t c = text::decodeNext(trailingText, offset);
        if (!text::contains(text::CharacterSet::whitespacesAndNewlines, c)) return true;
    }
    return false;
}

std::uint64_t FocusedInputContext::focusedInputIdentityKey() const {
    const std::uint64_t seed = perRunSeed();
    Hasher element(seed);
    element.combine(std::string_view(bundleIdentifier));
    element.combine(processIdentifier);
    element.combine(std::string_view(elementIdentifier));

    Hasher key(seed);
    key.combine(element.finish());
    const FocusedInputSessionIdentity identity = sessionIdentity();
    key.combine(identity.processIdentifier);
    key.combine(std::string_view(identity.bundleIdentifier));
    key.combine(identity.focusChangeSequence);
    for (const auto* part : {&identity.focusedURLString, &identity.windowTitle}) {
        key.combine(static_cast<std::uint8_t>(part->has_value() ? 1 : 0));
        if (*part) key.combine(std::string_view(**part));
    }
    return key.finish();
}

bool operator==(const FocusedInputContext& a, const FocusedInputContext& b) {
    return static_cast<const FocusedInputSnapshot&>(a) == static_cast<const FocusedInputSnapshot&>(b) &&
           a.generation == b.generation;
}

}  // namespace dravel
