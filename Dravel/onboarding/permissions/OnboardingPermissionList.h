#pragma once

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/permissions/PermissionGuidanceController.h"

#include "Platform/ui/Views.h"

#include <array>
#include <string>

namespace dravel {

// Where the permission cards are shown: the onboarding step, or the
// reminder window, where a missing required permission is urgent.
enum class OnboardingPermissionEmphasis { setup, reminder };

// The column of permission cards: each names a permission, says what it is
// for, and shows "Done" once granted or an "Allow" button that starts the
// guidance from the button's place on screen. Follows the permission manager
// live.
class OnboardingPermissionList {
public:
    static constexpr std::array<DravelPermissionKind, 1> requiredPermissions{DravelPermissionKind::accessibility};
    static constexpr std::array<DravelPermissionKind, 1> optionalPermissions{DravelPermissionKind::screenRecording};

    OnboardingPermissionList(PermissionManager& permissionManager, OnboardingPermissionEmphasis emphasis,
                             PermissionGuidanceController& permissionGuidanceController);

    platform::ui::Node body() const;

    // The card's texts and symbol.
    static std::string title(DravelPermissionKind permission);
    static std::string description(DravelPermissionKind permission);
    static std::string tileSymbol(DravelPermissionKind permission);
    // The icon tile's colour and the "Allow" button's look.
    static platform::ui::Color tint(OnboardingPermissionEmphasis emphasis, DravelPermissionKind permission,
                                    bool granted, bool isOptional);
    struct AllowButtonLook {
        platform::ui::ButtonStyle style;
        std::optional<platform::ui::Color> tint;
        friend bool operator==(const AllowButtonLook&, const AllowButtonLook&) = default;
    };
    static AllowButtonLook allowButtonLook(OnboardingPermissionEmphasis emphasis, bool isOptional);

    // Accessibility identifiers of a card, its button and its badge.
    static std::string cardIdentifier(DravelPermissionKind permission);
    static std::string allowIdentifier(DravelPermissionKind permission);
    static std::string doneIdentifier(DravelPermissionKind permission);

private:
    PermissionManager& permissionManager_;
    OnboardingPermissionEmphasis emphasis_;
    PermissionGuidanceController& guidance_;
};

}  // namespace dravel
