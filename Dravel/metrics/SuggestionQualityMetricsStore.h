#pragma once

// What became of the engines' suggestions: generations, shown, accepted and
// withheld by reason. Kept across launches as JSON data under the defaults
// key "dravelQualityMetricsCounters". Main thread.

#include "Dravel/metrics/SuggestionMetricsInterfaces.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/Published.h"

#include <map>

namespace dravel {

class SuggestionQualityMetricsStore final : public SuggestionQualityMetricsStoring {
public:
    static constexpr std::string_view kDefaultsKey = "dravelQualityMetricsCounters";

    struct Counters {
        std::int64_t generated = 0;
        std::int64_t shown = 0;
        // Suggestions the user took text from. The coordinator counts a
        // suggestion once, at its first accepted chunk, however many chunks
        // follow (not once per insertion).
        std::int64_t acceptedSuggestions = 0;
        // Shown suggestions that were accepted at least once, never more
        // than `shown`: the acceptance rate's numerator.
        std::int64_t acceptedShownSuggestions = 0;
        std::map<std::string, std::int64_t> suppressedByReason;
        std::optional<platform::WallTime> firstRecordedAt;

        std::int64_t totalSuppressed() const;
        friend bool operator==(const Counters&, const Counters&) = default;
    };

    SuggestionQualityMetricsStore(platform::UserDefaults& userDefaults, const platform::Clock& clock);

    const platform::Published<Counters>& counters() const { return counters_; }
    platform::Published<Counters>& counters() { return counters_; }

    void recordGenerated() override;
    void recordShown(const std::optional<std::string>& revokingSuppression) override;
    void recordAccepted() override;
    void recordSuppressed(const std::string& reason) override;
    void reset();

    // The stored form; none when the data does not decode.
    static std::optional<std::string> encode(const Counters& counters);
    static std::optional<Counters> decode(std::string_view data);

private:
    template <class Change>
    void record(Change change);

    platform::UserDefaults& userDefaults_;
    const platform::Clock& clock_;
    platform::Published<Counters> counters_;
    // Whether the latest shown suggestion has been counted as accepted
    // (true while none has been shown since launch or reset).
    bool latestShownCounted_ = true;
};

}  // namespace dravel
