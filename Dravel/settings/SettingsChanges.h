#pragma once

#include "Dravel/settings/SettingValue.h"
#include "Dravel/settings/ShortcutBinding.h"

#include "Platform/runloop/Published.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel {

// Told before any published setting changes.
struct SettingsWillChange {};

// How the settings model and the collaborators that own part of its settings
// change a setting, used on the main thread. Every operation runs inside a
// batch; when the outermost batch ends, the end-of-batch action runs once
// (the model flushes its snapshot publisher there). A change does nothing
// when the new value equals the current one (texts by canonical
// equivalence); otherwise it tells the will-change observers, stores and
// publishes the value, and then writes it.
class SettingsChanges {
public:
    explicit SettingsChanges(std::function<void()> endOfBatch) : endOfBatch_(std::move(endOfBatch)) {}
    SettingsChanges(const SettingsChanges&) = delete;
    SettingsChanges& operator=(const SettingsChanges&) = delete;

    // One operation: batches nest, and only the outermost one's end counts.
    class Batch {
    public:
        explicit Batch(SettingsChanges& changes) : changes_(changes) { ++changes_.batchDepth_; }
        ~Batch() {
            if (--changes_.batchDepth_ == 0) changes_.endOfBatch_();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        SettingsChanges& changes_;
    };

    bool isInBatch() const { return batchDepth_ > 0; }

    // Object-level observers, told before each published change.
    [[nodiscard]] platform::Subscription subscribeWillChange(std::function<void()> handler);

    // Tells the will-change observers, then stores and publishes the value,
    // equal or not.
    template <typename T>
    void announce(SettingValue<T>& setting, T value) {
        willChange_.send({});
        setting.assign(std::move(value));
    }

    // Stores and publishes a loaded value: announced (a reset), or quietly
    // (construction, before anyone listens).
    template <typename T>
    void load(SettingValue<T>& setting, T value, bool announced) {
        if (announced) {
            announce(setting, std::move(value));
        } else {
            setting.assign(std::move(value));
        }
    }

    // Announces a value that differs from the current one and calls `write`;
    // returns whether it did.
    template <typename T, typename Write>
    bool change(SettingValue<T>& setting, T value, Write write) {
        if (settingsEqual(setting.get(), value)) return false;
        announce(setting, std::move(value));
        write();
        return true;
    }

    // The change rule's equality: texts (alone, optional, in lists and in
    // shortcut labels) by canonical equivalence, everything else by `==`.
    template <typename T>
    static bool settingsEqual(const T& a, const T& b) {
        return a == b;
    }
    static bool settingsEqual(const std::string& a, const std::string& b);
    static bool settingsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b);
    static bool settingsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b);
    static bool settingsEqual(const SuggestionShortcutBindingSettings& a, const SuggestionShortcutBindingSettings& b);

private:
    platform::PassthroughSubject<SettingsWillChange> willChange_;
    std::function<void()> endOfBatch_;
    int batchDepth_ = 0;
};

}  // namespace dravel
