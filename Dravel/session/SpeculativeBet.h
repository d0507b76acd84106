#pragma once

// The wager that the host will publish exactly the text predicted after an
// insertion: the expected context while its generation runs, and the result
// held when the generation finishes first.

#include "Dravel/prompt/SuggestionRequest.h"
#include "Dravel/focus/FocusedInputContext.h"

#include <cstdint>
#include <variant>

namespace dravel {

struct SpeculativeBet {
    struct AwaitingPublish {
        FocusedInputContext expected;
        friend bool operator==(const AwaitingPublish&, const AwaitingPublish&) = default;
    };
    struct Parked {
        FocusedInputContext expected;
        SuggestionResult result;
        std::uint64_t workID = 0;
        friend bool operator==(const Parked&, const Parked&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    std::variant<Idle, AwaitingPublish, Parked> value;

    static SpeculativeBet idle() { return {}; }
    static SpeculativeBet awaitingPublish(FocusedInputContext expected) { return {AwaitingPublish{std::move(expected)}}; }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    const Parked* parked() const { return std::get_if<Parked>(&value); }
    // The expected context of a running or parked bet.
    const FocusedInputContext* expected() const;

    // True when the field shows exactly the expected text in the expected
    // session.
    bool matches(const FocusedInputSessionIdentity& identity, const FieldTextState& textState) const;
    // Holds a finished result of the expected generation while the live
    // field is still in the same session; true when it did.
    bool park(const SuggestionResult& result, std::uint64_t workID, const FocusedInputContext& liveContext);

    friend bool operator==(const SpeculativeBet&, const SpeculativeBet&) = default;
};

}  // namespace dravel
