#include "Platform/x11/X11ModifierPlan.h"

namespace dravel::platform::x11 {

X11ModifierPlan::Outputs X11ModifierPlan::apply(const ModifierKeys& keys, std::bitset<256> down,
                                                const Outputs& outputs) {
    using Output = X11SyntheticKeys::Output;
    std::bitset<256> modifierKey;
    for (const auto& codes : keys)
        for (std::uint8_t code : codes) modifierKey.set(code);
    down &= modifierKey;
    const std::bitset<256> before = down;
    const auto effective = [&] {
        std::uint16_t mask = 0;
        for (std::size_t bit = 0; bit < keys.size(); ++bit)
            for (std::uint8_t code : keys[bit])
                if (down.test(code)) mask |= static_cast<std::uint16_t>(1u << bit);
        return mask;
    };
    const auto stroke = [](std::uint8_t code, bool press, std::uint64_t echo) {
        return Output{Output::Kind::key, code, press, 0, 0, echo, 0};
    };

    Outputs out;
    out.reserve(outputs.size() + 4);
    for (const Output& o : outputs) {
        if (o.kind != Output::Kind::key) {
            out.push_back(o);
            continue;
        }
        if (modifierKey.test(o.keycode)) {
            // A modifier key of its own among the strokes: it goes as it is.
            down.set(o.keycode, o.press);
            out.push_back(o);
            continue;
        }
        if (o.press) {
            const std::uint16_t wanted = o.modifiers & kPlannedModifiers;
            const std::uint16_t extra = effective() & kPlannedModifiers & static_cast<std::uint16_t>(~wanted);
            for (std::size_t bit = 0; bit < keys.size(); ++bit) {
                if (!(extra & (1u << bit))) continue;
                for (std::uint8_t code : keys[bit]) {
                    if (!down.test(code)) continue;
                    out.push_back(stroke(code, false, o.echo));
                    down.reset(code);
                }
            }
            const std::uint16_t missing = wanted & static_cast<std::uint16_t>(~effective());
            for (std::size_t bit = 0; bit < keys.size(); ++bit) {
                if (!(missing & (1u << bit)) || keys[bit].empty()) continue;
                out.push_back(stroke(keys[bit].front(), true, o.echo));
                down.set(keys[bit].front());
            }
        }
        out.push_back(o);
    }
    // The keys as they were: what was let go goes down again, what was
    // pressed comes up.
    for (std::size_t code = 0; code < down.size(); ++code)
        if (down.test(code) && !before.test(code)) out.push_back(stroke(static_cast<std::uint8_t>(code), false, 0));
    for (std::size_t code = 0; code < down.size(); ++code)
        if (!down.test(code) && before.test(code)) out.push_back(stroke(static_cast<std::uint8_t>(code), true, 0));
    return out;
}

}  // namespace dravel::platform::x11
