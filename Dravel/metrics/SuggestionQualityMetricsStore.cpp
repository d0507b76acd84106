#include "Dravel/metrics/SuggestionQualityMetricsStore.h"

#include "Dravel/metrics/MetricsDates.h"
#include "Dravel/metrics/MetricsJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dravel {

namespace {

using metrics_json::integerValue;

}  // namespace

std::int64_t SuggestionQualityMetricsStore::Counters::totalSuppressed() const {
    std::int64_t total = 0;
    for (const auto& [reason, count] : suppressedByReason) total += count;
    return total;
}

SuggestionQualityMetricsStore::SuggestionQualityMetricsStore(platform::UserDefaults& userDefaults,
                                                             const platform::Clock& clock)
    : userDefaults_(userDefaults), clock_(clock) {
    if (auto data = userDefaults_.data(kDefaultsKey)) {
        std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        if (auto decoded = decode(text)) counters_.set(std::move(*decoded));
    }
}

template <class Change>
void SuggestionQualityMetricsStore::record(Change change) {
    Counters next = counters_.get();
    change(next);
    if (!next.firstRecordedAt) next.firstRecordedAt = clock_.wallNow();
    counters_.set(next);
    if (auto encoded = encode(next))
        userDefaults_.setData(kDefaultsKey, platform::DefaultsData(encoded->begin(), encoded->end()));
}

void SuggestionQualityMetricsStore::recordGenerated() {
    record([](Counters& c) { ++c.generated; });
}

void SuggestionQualityMetricsStore::recordShown(const std::optional<std::string>& revokingSuppression) {
    record([&](Counters& c) {
        if (revokingSuppression) {
            auto it = c.suppressedByReason.find(*revokingSuppression);
            if (it != c.suppressedByReason.end() && it->second >= 1) {
                if (it->second == 1)
                    c.suppressedByReason.erase(it);
                else
                    --it->second;
            }
        }
        ++c.shown;
    });
    latestShownCounted_ = false;
}

void SuggestionQualityMetricsStore::recordAccepted() {
    const bool countsShown = !latestShownCounted_;
    latestShownCounted_ = true;
    record([countsShown](Counters& c) {
        ++c.acceptedSuggestions;
        if (countsShown && c.acceptedShownSuggestions < c.shown) ++c.acceptedShownSuggestions;
    });
}

void SuggestionQualityMetricsStore::recordSuppressed(const std::string& reason) {
    record([&](Counters& c) { ++c.suppressedByReason[reason]; });
}

void SuggestionQualityMetricsStore::reset() {
    counters_.set(Counters{});
    latestShownCounted_ = true;
    userDefaults_.remove(kDefaultsKey);
}

std::optional<std::string> SuggestionQualityMetricsStore::encode(const Counters& counters) {
    nlohmann::json object = {
        {"generated", counters.generated},
        {"shown", counters.shown},
        {"acceptedSuggestions", counters.acceptedSuggestions},
        {"acceptedShownSuggestions", counters.acceptedShownSuggestions},
        {"suppressedByReason", nlohmann::json::object()},
    };
    for (const auto& [reason, count] : counters.suppressedByReason) object["suppressedByReason"][reason] = count;
    if (counters.firstRecordedAt)
        object["firstRecordedAt"] = metrics_dates::secondsSinceReferenceDate(*counters.firstRecordedAt);
    try {
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a reason that is not valid UTF-8
    }
}

std::optional<SuggestionQualityMetricsStore::Counters> SuggestionQualityMetricsStore::decode(std::string_view data) {
    auto object = nlohmann::json::parse(data, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    Counters counters;
    for (auto [key, field] : {std::pair{"generated", &counters.generated}, std::pair{"shown", &counters.shown},
                              std::pair{"acceptedSuggestions", &counters.acceptedSuggestions}}) {
        auto it = object.find(key);
        if (it == object.end()) return std::nullopt;
        auto value = integerValue(*it);
        if (!value) return std::nullopt;
        *field = *value;
    }
    auto reasons = object.find("suppressedByReason");
    if (reasons == object.end() || !reasons->is_object()) return std::nullopt;
    for (const auto& [reason, count] : reasons->items()) {
        auto value = integerValue(count);
        if (!value) return std::nullopt;
        counters.suppressedByReason[reason] = *value;
    }
    // Optional: figures stored before it was counted read as the accepted
    // count, never more than the shown count.
    counters.acceptedShownSuggestions = counters.acceptedSuggestions;
    if (auto it = object.find("acceptedShownSuggestions"); it != object.end() && !it->is_null()) {
        auto value = integerValue(*it);
        if (!value) return std::nullopt;
        counters.acceptedShownSuggestions = *value;
    }
    counters.acceptedShownSuggestions = std::clamp<std::int64_t>(counters.acceptedShownSuggestions, 0,
                                                                 std::max<std::int64_t>(counters.shown, 0));
    if (auto date = object.find("firstRecordedAt"); date != object.end() && !date->is_null()) {
        if (!date->is_number()) return std::nullopt;
        counters.firstRecordedAt = metrics_dates::fromSecondsSinceReferenceDate(date->get<double>());
    }
    return counters;
}

}  // namespace dravel
