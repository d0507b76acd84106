#pragma once

#include "Platform/foundation/Geometry.h"

#include <optional>
#include <utility>

namespace dravel {

// What the guidance card does on a tracking tick.
enum class PermissionOverlayAction { present, move, hide, keep };

// Whether the card has been shown in this session, and for which System
// Settings window frame it stands while shown.
struct PermissionOverlayPhase {
    enum class Kind { visible, notPresented, hidden };
    Kind kind = Kind::notPresented;
    platform::Rect at;  // the settings window's frame, while visible

    static PermissionOverlayPhase visible(platform::Rect settingsFrame) { return {Kind::visible, settingsFrame}; }
    static PermissionOverlayPhase notPresented() { return {Kind::notPresented, {}}; }
    static PermissionOverlayPhase hidden() { return {Kind::hidden, {}}; }

    // The action and the next phase for the settings window's frame (none
    // when no usable window is frontmost).
    static std::pair<PermissionOverlayAction, PermissionOverlayPhase> resolve(
        const PermissionOverlayPhase& previous, const std::optional<platform::Rect>& settingsWindow);

    friend bool operator==(const PermissionOverlayPhase& a, const PermissionOverlayPhase& b) {
        return a.kind == b.kind && (a.kind != Kind::visible || a.at == b.at);
    }
};

}  // namespace dravel
