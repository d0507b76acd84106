#pragma once

#include "Platform/log/Logger.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dravel {

// Learns how wide the host draws typed text from the caret's moves.
struct CaretAdvanceSampler {
    struct Observation {
        double caretX = 0;
        double lineY = 0;
        long documentCaret = 0;
        std::string precedingText;
        bool isPositioned = false;
        friend bool operator==(const Observation&, const Observation&) = default;
    };

    struct Sample {
        std::string text;
        double width = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    struct Lag {
        enum class Kind { textAhead, caretAhead, inStep };
        Kind kind = Kind::inStep;
        std::string text;   // textAhead
        double width = 0;   // caretAhead
        static Lag textAhead(std::string t) { return {Kind::textAhead, std::move(t), 0}; }
        static Lag caretAhead(double w) { return {Kind::caretAhead, {}, w}; }
        static Lag inStep() { return {}; }
        friend bool operator==(const Lag&, const Lag&) = default;
    };

    std::optional<Observation> last;
    std::vector<Sample> chunks;
    Lag lag;

    std::optional<Sample> observe(const Observation& observation);
    std::optional<Sample> observeCaretOnlyMove(double dx);
    std::optional<Sample> currentSample() const;

    friend bool operator==(const CaretAdvanceSampler&, const CaretAdvanceSampler&) = default;

private:
    void reset();
};

// One sampler for the field that has focus; a new key starts afresh.
class CaretAdvanceSampleStore {
public:
    struct Entry {
        std::optional<std::string> key;
        CaretAdvanceSampler sampler;
        std::optional<CaretAdvanceSampler::Observation> lastTraced;
    };

    std::optional<CaretAdvanceSampler::Sample> record(const CaretAdvanceSampler::Observation& observation,
                                                      const std::string& forKey);
    const Entry& entry() const { return entry_; }

private:
    void trace(const CaretAdvanceSampler::Observation& observation,
               const std::optional<CaretAdvanceSampler::Sample>& sample);
    Entry entry_;
    platform::Logger logger_{"com.dravel.focus"};
};

}  // namespace dravel
