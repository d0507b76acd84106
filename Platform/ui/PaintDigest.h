#pragma once

// A digest of what decides the pixels one node paints by itself (its
// children aside): its own fields, the values the painter reads from its
// bindings, and, for containers that draw around or for their children
// (forms, lists, pickers), those children's places and texts. Two nodes with
// the same digest, painted under the same matrix, clip and opacity, paint
// the same pixels.

#include "Platform/ui/Node.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dravel::platform::ui {

class PaintDigest {
public:
    static std::uint64_t of(const Node& node);

    void add(std::uint64_t value) { state_ = mixIdentity(state_, value); }
    void add(double value);
    void add(bool value) { add(std::uint64_t{value ? 1u : 0u}); }
    void add(int value) { add(static_cast<std::uint64_t>(static_cast<std::int64_t>(value))); }
    void add(std::string_view text);
    void add(const Rect& rect);
    void add(const Color& color);
    void add(const Paint& paint);
    void add(const Font& font);
    void add(const Shape& shape);
    void add(const StrokeStyle& style);
    template <typename E>
        requires std::is_enum_v<E>
    void add(E value) {
        add(static_cast<std::uint64_t>(value));
    }
    // Whether there is a value, then the value.
    template <typename T>
    void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
    }
    std::uint64_t value() const { return state_; }

private:
    void addNode(const Node& n);
    void addResolved(const Resolved& r);
    void addModifiers(const Node& n);
    void addBehavior(const Node& n);
    void addChildren(const Node& n);

    std::uint64_t state_ = 0x8a5cd789635d2dffULL;
};

}  // namespace dravel::platform::ui
