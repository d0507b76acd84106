#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravel {

// Logits rows of one sequence kept after their decode, by position: the row
// of position p holds the logits that follow the sequence's first p tokens,
// and stays valid as long as those tokens stay in memory. A prompt that ends
// where a row is kept samples its first token without a forward pass.
//
// The rows live in a fixed number of slots, each allocated once and reused.
// Rows of the current prompt (its end and its healed-away tail) are never
// evicted by later rows of the same prompt; when the slots are full, the row
// stored longest ago among the others makes room, and a generated row that
// finds no room is not kept.
class KeptLogitsRows {
public:
    // Slots for rows of `rowLength` floats within about `budgetBytes`, and
    // never fewer than `minimumSlots` nor more than `maximumSlots`.
    static std::size_t slotCountFor(std::size_t rowLength, std::size_t budgetBytes, std::size_t minimumSlots,
                                    std::size_t maximumSlots);

    KeptLogitsRows() = default;
    KeptLogitsRows(std::size_t rowLength, std::size_t slotCount);

    // The row of `position`, or null.
    const float* row(std::int32_t position) const;
    // Copies `values` (rowLength floats) in as the row of `position`.
    // Returns false when there was no room for it.
    bool store(std::int32_t position, const float* values, bool ofCurrentPrompt);
    // A new prompt begins: the rows stored so far lose their protection,
    // except those of positions `from` to `through`, which the new prompt
    // samples from.
    void beginPrompt(std::int32_t from, std::int32_t through);
    // The last position q >= `position` with a row kept for every position
    // from `position` to q; `position` - 1 when none is kept there.
    std::int32_t keptThrough(std::int32_t position) const;
    // Forgets the rows of positions after `keep` (the tokens behind them left memory).
    void dropAfter(std::int32_t keep);
    void clear();

    std::size_t rowLength() const { return rowLength_; }
    std::size_t keptCount() const;

private:
    struct Slot {
        std::vector<float> values;
        std::int32_t position = -1;  // -1: free
        std::uint64_t stamp = 0;
        std::uint64_t promptSerial = 0;
        bool ofPrompt = false;
    };

    Slot* slotFor(std::int32_t position);

    std::size_t rowLength_ = 0;
    std::vector<Slot> slots_;
    std::uint64_t nextStamp_ = 1;
    std::uint64_t promptSerial_ = 1;
};

}  // namespace dravel
