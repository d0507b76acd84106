#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace dravel::platform::ui {

namespace detail {
template <typename T>
concept Hashable = requires(const T& v) {
    { std::hash<T>{}(v) } -> std::convertible_to<std::size_t>;
};
template <typename T>
concept Streamable = requires(const T& v) {
    { std::to_string(v) } -> std::convertible_to<std::string>;
};
}  // namespace detail

// An equatable value of any type: picker tags, list selections, `id(_:)`
// values, task ids and on-change values. Two values are equal when they have
// the same type and compare equal.
class AnyValue {
public:
    AnyValue() = default;

    template <typename T>
        requires(!std::same_as<std::decay_t<T>, AnyValue>) && std::equality_comparable<std::decay_t<T>>
    AnyValue(T&& value) {  // NOLINT: implicit on purpose, like a tag
        using V = std::decay_t<T>;
        using Stored = std::conditional_t<std::is_convertible_v<V, std::string> && !std::is_same_v<V, std::string>,
                                          std::string, V>;
        auto box = std::make_shared<const Stored>(std::forward<T>(value));
        type_ = &typeid(Stored);
        equals_ = [](const void* a, const void* b) {
            return *static_cast<const Stored*>(a) == *static_cast<const Stored*>(b);
        };
        if constexpr (detail::Hashable<Stored>) hash_ = std::hash<Stored>{}(*box);
        else hash_ = type_->hash_code();
        if constexpr (std::is_same_v<Stored, std::string>) text_ = *box;
        else if constexpr (std::is_same_v<Stored, bool>) text_ = *box ? "true" : "false";
        else if constexpr (detail::Streamable<Stored>) text_ = std::to_string(*box);
        value_ = std::move(box);
    }

    bool hasValue() const { return value_ != nullptr; }
    std::size_t hash() const { return hash_; }
    // A printable form for strings, numbers and Booleans; empty otherwise.
    const std::string& text() const { return text_; }

    template <typename T>
    const T* get() const {
        if (!value_ || *type_ != typeid(T)) return nullptr;
        return static_cast<const T*>(value_.get());
    }

    // A template so that only two AnyValues match (no conversions are tried).
    template <typename A, typename B>
        requires std::same_as<A, AnyValue> && std::same_as<B, AnyValue>
    friend bool operator==(const A& a, const B& b) {
        if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
        if (*a.type_ != *b.type_) return false;
        return a.value_ == b.value_ || a.equals_(a.value_.get(), b.value_.get());
    }

private:
    std::shared_ptr<const void> value_;
    const std::type_info* type_ = nullptr;
    bool (*equals_)(const void*, const void*) = nullptr;
    std::size_t hash_ = 0;
    std::string text_;
};

// A two-way connection to a value kept elsewhere (state or a model).
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;

    explicit operator bool() const { return static_cast<bool>(get); }
    static Binding constant(T value) {
        return {[value] { return value; }, [](const T&) {}};
    }
};

// Mixes a value into an identity hash.
inline std::uint64_t mixIdentity(std::uint64_t seed, std::uint64_t value) {
    std::uint64_t x = seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

}  // namespace dravel::platform::ui
