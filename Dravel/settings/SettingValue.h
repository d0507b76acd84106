#pragma once

#include "Platform/runloop/Published.h"

#include <functional>
#include <utility>

namespace dravel {

class SettingsChanges;

// One published setting of the settings model, read-only to everyone but the
// model and its collaborators, which change it through `SettingsChanges`:
// its current value and its change stream. A change is stored first
// and then delivered, so a subscriber may read the model back and sees the
// new value. Subscribing delivers the current value at once unless asked
// not to.
template <typename T>
class SettingValue {
public:
    explicit SettingValue(T initial = T{}) : published_(std::move(initial)) {}
    SettingValue(const SettingValue&) = delete;
    SettingValue& operator=(const SettingValue&) = delete;

    const T& get() const { return published_.get(); }
    const T& operator*() const { return published_.get(); }
    const T* operator->() const { return &published_.get(); }

    [[nodiscard]] platform::Subscription subscribe(std::function<void(const T&)> handler,
                                                   bool deliverCurrent = true) const {
        return published_.subscribe(std::move(handler), deliverCurrent);
    }
    std::size_t subscriberCount() const { return published_.subscriberCount(); }

private:
    friend class SettingsChanges;
    void assign(T value) { published_.set(std::move(value)); }

    mutable platform::Published<T> published_;
};

}  // namespace dravel
