#include "Dravel/settings/SettingsSnapshotPublisher.h"

#include <algorithm>

namespace dravel {

SuggestionSettingsSnapshot SettingsSnapshotPublisher::build() {
    ++buildCount_;
    return build_();
}

platform::Subscription SettingsSnapshotPublisher::subscribe(Handler handler, bool deliverCurrent) {
    auto entry = std::make_shared<Entry>();
    entry->handler = std::move(handler);
    if (deliverCurrent) {
        entry->last = build();
        auto keep = entry;  // the handler may end its own subscription
        keep->handler(*keep->last);
    }
    entries_.push_back(entry);
    std::weak_ptr<Entry> weakEntry = entry;
    return platform::Subscription([this, owner = lifetime_.handle(), weakEntry] {
        if (!owner.isAlive()) return;
        auto target = weakEntry.lock();
        if (!target) return;
        target->alive = false;
        std::erase(entries_, target);
    });
}

std::size_t SettingsSnapshotPublisher::subscriberCount() const { return entries_.size(); }

void SettingsSnapshotPublisher::flush() {
    if (flushing_) return;  // a subscriber changed a setting: the loop below goes round again
    flushing_ = true;
    while (dirty_) {
        dirty_ = false;
        if (entries_.empty()) break;
        const SuggestionSettingsSnapshot snapshot = build();
        auto current = entries_;
        for (auto& entry : current) {
            if (!entry->alive) continue;
            if (entry->last && *entry->last == snapshot) continue;
            entry->last = snapshot;
            entry->handler(snapshot);
        }
    }
    flushing_ = false;
}

}  // namespace dravel
