#include "Dravel/runtime/inference/KeptLogitsRows.h"

#include <algorithm>
#include <cstring>

namespace dravel {

std::size_t KeptLogitsRows::slotCountFor(std::size_t rowLength, std::size_t budgetBytes, std::size_t minimumSlots,
                                         std::size_t maximumSlots) {
    const std::size_t rowBytes = std::max<std::size_t>(1, rowLength * sizeof(float));
    return std::clamp(budgetBytes / rowBytes, minimumSlots, std::max(minimumSlots, maximumSlots));
}

KeptLogitsRows::KeptLogitsRows(std::size_t rowLength, std::size_t slotCount)
    : rowLength_(rowLength), slots_(slotCount) {}

const float* KeptLogitsRows::row(std::int32_t position) const {
    if (position < 0) return nullptr;
    for (const Slot& slot : slots_) {
        if (slot.position == position) return slot.values.data();
    }
    return nullptr;
}

KeptLogitsRows::Slot* KeptLogitsRows::slotFor(std::int32_t position) {
    Slot* chosen = nullptr;
    for (Slot& slot : slots_) {
        if (slot.position == position) return &slot;
        if (slot.position < 0) {
            if (chosen == nullptr || chosen->position >= 0) chosen = &slot;
            continue;
        }
        if (slot.ofPrompt && slot.promptSerial == promptSerial_) continue;  // the current prompt's own rows
        if (chosen == nullptr || (chosen->position >= 0 && slot.stamp < chosen->stamp)) chosen = &slot;
    }
    return chosen;
}

bool KeptLogitsRows::store(std::int32_t position, const float* values, bool ofCurrentPrompt) {
    if (position < 0 || values == nullptr || rowLength_ == 0) return false;
    Slot* slot = slotFor(position);
    if (slot == nullptr) return false;
    // A generated row takes a free slot or one of an earlier prompt's rows,
    // never another row of the current prompt.
    if (!ofCurrentPrompt && slot->position >= 0 && slot->position != position && slot->promptSerial == promptSerial_) {
        return false;
    }
    slot->values.resize(rowLength_);
    std::memcpy(slot->values.data(), values, rowLength_ * sizeof(float));
    slot->position = position;
    slot->stamp = nextStamp_++;
    slot->promptSerial = promptSerial_;
    slot->ofPrompt = ofCurrentPrompt;
    return true;
}

void KeptLogitsRows::beginPrompt(std::int32_t from, std::int32_t through) {
    ++promptSerial_;
    for (Slot& slot : slots_) {
        if (slot.position >= 0 && slot.position >= from && slot.position <= through) {
            slot.promptSerial = promptSerial_;
            slot.ofPrompt = true;
        }
    }
}

std::int32_t KeptLogitsRows::keptThrough(std::int32_t position) const {
    std::int32_t last = position - 1;
    while (row(last + 1) != nullptr) ++last;
    return last;
}

void KeptLogitsRows::dropAfter(std::int32_t keep) {
    for (Slot& slot : slots_) {
        if (slot.position > keep) slot.position = -1;
    }
}

void KeptLogitsRows::clear() {
    for (Slot& slot : slots_) slot.position = -1;
}

std::size_t KeptLogitsRows::keptCount() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.position >= 0; }));
}

}  // namespace dravel
