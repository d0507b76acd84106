#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace dravel::terminal {

// Where the terminal reads the ghost text from: the overlay's state.
class GhostTextSource {
public:
    virtual ~GhostTextSource() = default;
    // The ghost text on screen (empty when the overlay is hidden) and, when
    // hidden, the reason the overlay gave. Both strings are reused.
    virtual void read(std::string& ghostText, std::string& hiddenReason) const = 0;
};

// For an application without a suggestion overlay.
class AbsentGhostTextSource final : public GhostTextSource {
public:
    void read(std::string& ghostText, std::string& hiddenReason) const override {
        ghostText.clear();
        hiddenReason.assign("no suggestion overlay in this build");
    }
};

// The overlay controller's state: any controller whose `state()` answers
// `visibleValue()` (with `text`) and `hiddenValue()` (with `reason`).
template <typename Controller>
class OverlayGhostTextSource final : public GhostTextSource {
public:
    explicit OverlayGhostTextSource(const Controller& controller) : controller_(controller) {}

    void read(std::string& ghostText, std::string& hiddenReason) const override {
        const auto& state = controller_.state();
        if (const auto* visible = state.visibleValue()) {
            ghostText.assign(visible->text);
            hiddenReason.clear();
        } else {
            ghostText.clear();
            if (const auto* hidden = state.hiddenValue()) hiddenReason.assign(hidden->reason);
            else hiddenReason.clear();
        }
    }

private:
    const Controller& controller_;
};

// The environment's overlay when it has one, else the absent source.
template <typename Environment>
std::unique_ptr<GhostTextSource> makeGhostTextSource(Environment& environment) {
    if constexpr (requires { environment.overlayController().state(); }) {
        using Controller = std::remove_reference_t<decltype(environment.overlayController())>;
        return std::make_unique<OverlayGhostTextSource<Controller>>(environment.overlayController());
    } else {
        return std::make_unique<AbsentGhostTextSource>();
    }
}

}  // namespace dravel::terminal
