#pragma once

// What a text field's own drawing tells about its typeface: pieces of the
// field's text with the width in points at which the host draws them. Used
// to decide which font family draws those texts at those widths, and which
// sample is long enough to scale the system font from. A plain value, one
// per field; no references, no threads.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dravel {

struct TypefaceEvidence {
    static constexpr std::size_t maximumSamples = 8;
    static constexpr std::size_t adoptionMinimumCharacters = 12;
    static constexpr std::size_t usableMinimumCharacters = 8;
    static constexpr double widthTolerance = 0.02;

    struct Sample {
        std::string text;
        double width = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // The family decision.
    struct ResolverChoice {
        std::string family;
        friend bool operator==(const ResolverChoice&, const ResolverChoice&) = default;
    };
    struct Switched {
        std::string family;
        friend bool operator==(const Switched&, const Switched&) = default;
    };
    struct Undecidable {
        std::optional<std::string> last;
        friend bool operator==(const Undecidable&, const Undecidable&) = default;
    };
    struct Pending {
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    // Pending first: a new decision is pending.
    using FamilyDecision = std::variant<Pending, ResolverChoice, Switched, Undecidable>;

    // The scaling adoption.
    struct Adopted {
        Sample sample;
        friend bool operator==(const Adopted&, const Adopted&) = default;
    };
    struct Refined {
        Sample sample;
        friend bool operator==(const Refined&, const Refined&) = default;
    };
    struct NoAdoption {
        friend bool operator==(const NoAdoption&, const NoAdoption&) = default;
    };
    // None first: a new adoption is none.
    using ScalingAdoption = std::variant<NoAdoption, Adopted, Refined>;

    struct Verdict {
        enum class Kind { family, singleSample, undecidable };
        Kind kind = Kind::singleSample;
        std::string family;  // for `family`
        friend bool operator==(const Verdict&, const Verdict&) = default;
        // "singleSample", "undecidable" or family("Name").
        std::string description() const;
    };

    std::vector<Sample> samples;
    FamilyDecision familyDecision;
    ScalingAdoption scalingAdoption;

    friend bool operator==(const TypefaceEvidence&, const TypefaceEvidence&) = default;

    void record(std::string_view text, double width, const std::optional<std::string>& resolverFamily);
    Verdict verdict(const std::vector<std::string>& candidates, std::string_view systemFamily, double pointSize);

    // The adopted or refined sample, if any.
    const Sample* scalingSample() const;
    // The family named by the decision (resolver choice, switched, or the
    // last one before it became undecidable), if any.
    std::optional<std::string> decidedFamily() const;

    // Whether the family draws every sample within the tolerance.
    static bool familyFits(std::string_view family, const std::vector<const Sample*>& usable,
                           std::string_view systemFamily, double pointSize);
};

}  // namespace dravel
