#pragma once

#include "Dravel/settings/SuggestionSettingsSnapshot.h"

#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dravel {

// Delivers a fresh settings snapshot to its subscribers whenever one of the
// settings it depends on changed, dropping a snapshot equal to the one that
// subscriber heard last. The settings model marks it dirty as inputs change
// and flushes it once at the end of each operation, so one operation builds
// at most one snapshot however many settings it changes, and nothing is
// built while nobody listens.
class SettingsSnapshotPublisher {
public:
    using Handler = std::function<void(const SuggestionSettingsSnapshot&)>;
    using Builder = std::function<SuggestionSettingsSnapshot()>;

    explicit SettingsSnapshotPublisher(Builder build) : build_(std::move(build)) {}
    SettingsSnapshotPublisher(const SettingsSnapshotPublisher&) = delete;
    SettingsSnapshotPublisher& operator=(const SettingsSnapshotPublisher&) = delete;

    // Delivers a snapshot of the current settings at once (unless asked not
    // to), then every changed one.
    [[nodiscard]] platform::Subscription subscribe(Handler handler, bool deliverCurrent = true);

    void markDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    // Builds one snapshot when dirty and listened to, and delivers it.
    void flush();

    std::size_t subscriberCount() const;
    // How many snapshots this publisher has built (for tests and benchmarks).
    std::size_t buildCount() const { return buildCount_; }

private:
    struct Entry {
        Handler handler;
        std::optional<SuggestionSettingsSnapshot> last;
        bool alive = true;
    };

    SuggestionSettingsSnapshot build();

    Builder build_;
    std::vector<std::shared_ptr<Entry>> entries_;
    platform::Lifetime lifetime_;
    bool dirty_ = false;
    bool flushing_ = false;
    std::size_t buildCount_ = 0;
};

}  // namespace dravel
