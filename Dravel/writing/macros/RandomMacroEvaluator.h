#pragma once

#include "Dravel/writing/macros/MacroEvaluating.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace dravel {

// Random values: uuid, dice and dN rolls, coin flips, random numbers in a
// range. Also the maker of the short identifiers of suggestion requests.
class RandomMacroEvaluator final : public MacroEvaluating {
public:
    // A uniformly drawn integer of the closed range [lowest, highest].
    using RandomSource = std::function<std::int64_t(std::int64_t lowest, std::int64_t highest)>;
    using UUIDSource = std::function<std::string()>;

    RandomMacroEvaluator(RandomSource randomSource, UUIDSource uuidSource)
        : randomSource_(std::move(randomSource)), uuidSource_(std::move(uuidSource)) {}

    // The secure system generator and new upper-case hyphenated UUIDs.
    static RandomMacroEvaluator system();

    std::optional<MacroResult> evaluate(std::string_view query) const override;

    // "req_" and eight symbols of "0123456789abcdefghjkmnpqrstvwxyz": the
    // first five bytes of a new random UUID, 40 random bits.
    static std::string makeRequestID();
    // The bytes as one bit stream, most significant bit first, five bits a
    // symbol; a last group of fewer bits is filled with zero bits.
    static std::string base32Encoded(std::span<const std::uint8_t> bytes);

private:
    std::optional<std::string> rangeForm(std::string_view query) const;
    std::string draw(std::int64_t lowest, std::int64_t highest) const;

    RandomSource randomSource_;
    UUIDSource uuidSource_;
};

}  // namespace dravel
