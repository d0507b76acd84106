#include "Dravel/onboarding/permissions/PermissionReminderView.h"

#include "Dravel/onboarding/permissions/OnboardingPermissionList.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/ViewHost.h"

namespace dravel {

using namespace platform::ui;

PermissionReminderView::PermissionReminderView(PermissionManager& permissionManager,
                                               PermissionGuidanceController& permissionGuidanceController,
                                               std::function<void()> onDismiss)
    : permissionManager_(permissionManager), guidance_(permissionGuidanceController), onDismiss_(std::move(onDismiss)) {}

Node PermissionReminderView::body() const {
    PermissionManager* manager = &permissionManager_;
    const int buttonIndex = static_cast<int>(OnboardingPermissionList::requiredPermissions.size() +
                                             OnboardingPermissionList::optionalPermissions.size()) +
                            1;
    // Only the button's title follows the grants; the cards follow them
    // themselves.
    Node button = View("PermissionReminderButton", [manager, onDismiss = onDismiss_](ViewContext& ctx) {
        ctx.observe(manager->objectWillChange);
        return WelcomeButton(manager->hasRequiredPermissions() ? doneTitle : laterTitle,
                                    [onDismiss] {
                                        if (onDismiss) onDismiss();
                                    })
            .accessibilityIdentifier(buttonIdentifier);
    });
    return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 26},
                  onboardingReveal(OnboardingStepHeader("exclamationmark.shield.fill", Color::orange(), title,
                                                        guidance_.accessibilityTrustRoad() ==
                                                                platform::AccessibilityTrustRoad::desktopSwitch
                                                            ? desktopSwitchSubtitle
                                                            : subtitle),
                                   0),
                  OnboardingPermissionList(permissionManager_, OnboardingPermissionEmphasis::reminder, guidance_).body(),
                  onboardingReveal(std::move(button), buttonIndex))
        .padding(36)
        .frame(width, std::nullopt)
        .background(OnboardingBackdrop());
}

}  // namespace dravel
