#include "Dravel/focus/CaretAdvanceSampler.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/focus/CaretGeometry.h"
#include "Platform/foundation/Text.h"
#include "Platform/log/Logger.h"

#include <cmath>

namespace dravel {

namespace text = platform::text;

namespace {

// The text with each no-break space read as a space: the text itself when it
// has none, else a copy in `storage`.
std::string_view normalized(const std::string& s, std::string& storage) {
    if (s.find("\xC2\xA0") == std::string::npos) return s;
    std::string& out = storage;
    out.clear();
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

bool endsWithWhitespace(std::string_view s) {
    if (s.empty()) return false;
    return text::allScalars(text::lastGrapheme(s), text::CharacterSet::whitespacesAndNewlines);
}

}  // namespace

void CaretAdvanceSampler::reset() {
    chunks.clear();
    lag = Lag::inStep();
}

std::optional<CaretAdvanceSampler::Sample> CaretAdvanceSampler::observe(const Observation& obs) {
    if (!obs.isPositioned) return currentSample();
    if (!last) {
        reset();
        last = obs;
        return std::nullopt;
    }
    const long diff = obs.documentCaret - last->documentCaret;
    double dx = obs.caretX - last->caretX;
    std::string freshStorage, oldStorage;
    const std::string_view fresh = normalized(obs.precedingText, freshStorage);
    const std::string_view old = normalized(last->precedingText, oldStorage);
    if (diff == 0) {
        if (fresh != old) {
            reset();
            last = obs;
            return std::nullopt;
        }
        auto result = observeCaretOnlyMove(dx);
        last = obs;
        return result;
    }
    auto giveUp = [&]() -> std::optional<Sample> {
        reset();
        last = obs;
        return std::nullopt;
    };
    if (diff < 1 || diff > 8) return giveUp();
    if (!(std::abs(obs.lineY - last->lineY) <= 1.5) || !(dx >= 0)) return giveUp();
    const std::string_view tail = text::suffixGraphemes(fresh, static_cast<std::size_t>(diff));
    if (text::graphemeCount(tail) != static_cast<std::size_t>(diff)) return giveUp();
    for (std::string_view ch : text::graphemes(tail)) {
        if (isLineBreakCharacter(ch)) return giveUp();
    }
    const std::string_view head = text::dropLastGraphemes(fresh, static_cast<std::size_t>(diff));
    const std::string_view oldTail = text::suffixGraphemes(old, 24);
    if (!head.ends_with(oldTail)) return giveUp();

    std::string piece;
    switch (lag.kind) {
        case Lag::Kind::textAhead: piece = lag.text + std::string(tail); break;
        case Lag::Kind::caretAhead:
            dx += lag.width;
            piece = std::string(tail);
            break;
        case Lag::Kind::inStep: piece = std::string(tail); break;
    }
    if (dx > 0) {
        chunks.push_back({std::move(piece), dx});
        lag = Lag::inStep();
        auto total = [&] {
            std::size_t n = 0;
            for (const auto& c : chunks) n += text::graphemeCount(c.text);
            return n;
        };
        while (chunks.size() > 1 && total() > 32) chunks.erase(chunks.begin());
    } else {
        lag = Lag::textAhead(std::move(piece));
    }
    auto result = currentSample();
    last = obs;
    return result;
}

std::optional<CaretAdvanceSampler::Sample> CaretAdvanceSampler::observeCaretOnlyMove(double dx) {
    if (dx > 0 && lag.kind == Lag::Kind::textAhead) {
        chunks.push_back({lag.text, dx});
        lag = Lag::inStep();
        return currentSample();
    }
    if (dx > 0 && lag.kind == Lag::Kind::inStep) {
        lag = Lag::caretAhead(dx);
        return currentSample();
    }
    if (std::abs(dx) < 0.01) return currentSample();
    reset();
    return std::nullopt;
}

std::optional<CaretAdvanceSampler::Sample> CaretAdvanceSampler::currentSample() const {
    std::size_t end = chunks.size();
    while (end > 0 && endsWithWhitespace(chunks[end - 1].text)) --end;
    if (end == 0) return std::nullopt;
    Sample out;
    for (std::size_t i = 0; i < end; ++i) {
        out.text += chunks[i].text;
        out.width += chunks[i].width;
    }
    if (text::graphemeCount(out.text) < 12) return std::nullopt;
    return out;
}

std::optional<CaretAdvanceSampler::Sample> CaretAdvanceSampleStore::record(
    const CaretAdvanceSampler::Observation& observation, const std::string& key) {
    if (!entry_.key || *entry_.key != key) entry_ = Entry{key, CaretAdvanceSampler{}, std::nullopt};
    auto sample = entry_.sampler.observe(observation);
    trace(observation, sample);
    return sample;
}

void CaretAdvanceSampleStore::trace(const CaretAdvanceSampler::Observation& o,
                                    const std::optional<CaretAdvanceSampler::Sample>& sample) {
    const platform::Logger& logger = logger_;
    if (!logger.enabled(platform::LogLevel::debug)) return;
    if (entry_.lastTraced && entry_.lastTraced->documentCaret == o.documentCaret &&
        std::abs(entry_.lastTraced->caretX - o.caretX) < 0.01 && entry_.lastTraced->precedingText == o.precedingText) {
        return;
    }
    entry_.lastTraced = o;
    const auto& lag = entry_.sampler.lag;
    const long pending = lag.kind == CaretAdvanceSampler::Lag::Kind::textAhead
                             ? static_cast<long>(text::graphemeCount(lag.text))
                             : 0L;
    logger.debug("Caret advance observed",
                 {{"stage", "caret-advance"},
                  {"doc", o.documentCaret},
                  {"x", o.caretX},
                  {"y", o.lineY},
                  {"tail", std::string(text::suffixGraphemes(o.precedingText, 8))},
                  {"position", o.isPositioned},
                  {"pending", pending},
                  {"sample", sample ? std::string(text::suffixGraphemes(sample->text, 24)) : std::string()},
                  {"sample_w", sample ? sample->width : 0.0},
                  {"sample_n", sample ? static_cast<long>(text::graphemeCount(sample->text)) : 0L}});
}

}  // namespace dravel
