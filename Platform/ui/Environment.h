#pragma once

#include "Platform/ui/AnyValue.h"
#include "Platform/ui/Style.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dravel::platform::ui {

// Values every view can read from its surroundings. Tests change them live
// through the runtime; a subtree overrides them with `environment(_:_:)`.
struct EnvironmentValues {
    ColorScheme colorScheme = ColorScheme::light;
    bool reduceMotion = false;
    std::string locale = "en_US";
    std::optional<std::string> highlightedItem;
    std::shared_ptr<const std::map<std::string, AnyValue>> custom;

    const AnyValue* value(const std::string& key) const {
        if (!custom) return nullptr;
        auto it = custom->find(key);
        return it == custom->end() ? nullptr : &it->second;
    }
    template <typename T>
    const T* get(const std::string& key) const {
        auto* v = value(key);
        return v ? v->get<T>() : nullptr;
    }
    void set(const std::string& key, AnyValue v) {
        auto copy = custom ? std::make_shared<std::map<std::string, AnyValue>>(*custom)
                           : std::make_shared<std::map<std::string, AnyValue>>();
        (*copy)[key] = std::move(v);
        custom = std::move(copy);
    }
    friend bool operator==(const EnvironmentValues& a, const EnvironmentValues& b) {
        return a.colorScheme == b.colorScheme && a.reduceMotion == b.reduceMotion && a.locale == b.locale &&
               a.highlightedItem == b.highlightedItem &&
               (a.custom == b.custom || (a.custom && b.custom && *a.custom == *b.custom));
    }
};

}  // namespace dravel::platform::ui
