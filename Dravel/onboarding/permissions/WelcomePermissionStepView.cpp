#include "Dravel/onboarding/permissions/WelcomePermissionStepView.h"

#include "Dravel/onboarding/permissions/OnboardingPermissionList.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/ui/controls/BrandColors.h"

namespace dravel {

using namespace platform::ui;

WelcomePermissionStepView::WelcomePermissionStepView(PermissionManager& permissionManager,
                                                     PermissionGuidanceController& permissionGuidanceController)
    : permissionManager_(permissionManager), guidance_(permissionGuidanceController) {}

Node WelcomePermissionStepView::body() const {
    PermissionGuidanceController* guidance = &guidance_;
    const int noteIndex = static_cast<int>(OnboardingPermissionList::requiredPermissions.size() +
                                           OnboardingPermissionList::optionalPermissions.size()) +
                          2;
    Node note = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
                       Symbol("lock.fill").font(Font::system(10, FontWeight::medium)),
                       Text(privacyNote).font(Font::system(12, FontWeight::regular, FontDesign::rounded)))
                    .foregroundStyle(Paint::tertiary());
    return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
                  onboardingReveal(OnboardingStepHeader("lock.shield.fill", brandAccent(), title, subtitle), 0),
                  OnboardingPermissionList(permissionManager_, OnboardingPermissionEmphasis::setup, guidance_).body(),
                  onboardingReveal(std::move(note), noteIndex))
        .onDisappear([guidance] { guidance->stopGuidance(); });
}

}  // namespace dravel
