#include "Dravel/onboarding/permissions/OnboardingPermissionList.h"

#include "Dravel/input/ScreenFrameReader.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/ViewHost.h"

namespace dravel {

using namespace platform::ui;

namespace {

// The granted mark.
Node PermissionDoneBadge() {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 5},
                  Symbol("checkmark.circle.fill").font(Font::system(16, FontWeight::semibold)),
                  Text("Done").font(Font::system(12, FontWeight::semibold, FontDesign::rounded)))
        .foregroundStyle(Color::green_());
}

Node OnboardingPermissionCard(DravelPermissionKind permission, bool granted, bool isOptional,
                              OnboardingPermissionEmphasis emphasis, PermissionGuidanceController* guidance) {
    return View("OnboardingPermissionCard", [=](ViewContext& ctx) {
        auto actionButtonFrame = ctx.state("actionButtonFrame", Rect());
        std::vector<Node> titleRow;
        titleRow.push_back(Text(OnboardingPermissionList::title(permission))
                               .font(Font::system(14, FontWeight::semibold, FontDesign::rounded)));
        if (isOptional) {
            titleRow.push_back(Text("Optional")
                                   .font(Font::system(10, FontWeight::semibold))
                                   .foregroundStyle(Paint::secondary())
                                   .padding(Edges::horizontal(), 6)
                                   .padding(Edges::vertical(), 1)
                                   .background(Paint::quaternary(), Shape::capsule()));
        }
        Node trailing;
        if (granted) {
            trailing = PermissionDoneBadge()
                           .fixedSize()
                           .accessibilityIdentifier(OnboardingPermissionList::doneIdentifier(permission))
                           .transition(Transition::opacity().combined(Transition::scale(0.6)));
        } else {
            const auto look = OnboardingPermissionList::allowButtonLook(emphasis, isOptional);
            Node button = Button("Allow",
                                 [guidance, permission, actionButtonFrame] {
                                     guidance->requestPermission(permission, actionButtonFrame.get());
                                 })
                              .buttonStyle(look.style)
                              .controlSize(ControlSize::regular)
                              .fixedSize();
            if (look.tint) button = std::move(button).tint(*look.tint);
            trailing = std::move(button)
                           .background(ScreenFrameReader(actionButtonFrame.binding()))
                           .accessibilityIdentifier(OnboardingPermissionList::allowIdentifier(permission))
                           .transition(Transition::opacity());
        }
        Node content =
            HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 14},
                   OnboardingIconTile(OnboardingPermissionList::tileSymbol(permission),
                                   OnboardingPermissionList::tint(emphasis, permission, granted, isOptional), 36),
                   VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                          HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6}, std::move(titleRow)),
                          Text(OnboardingPermissionList::description(permission))
                              .font(Font::system(12))
                              .foregroundStyle(Paint::secondary()))
                       .layoutPriority(1),
                   Spacer(0), std::move(trailing))
                .padding(18)
                .maxWidth(infinity, Alignment::leading());
        return onboardingCard(std::move(content), 16)
            .accessibilityIdentifier(OnboardingPermissionList::cardIdentifier(permission))
            .animation(Animation::spring(0.35, 0.7), AnyValue(granted));
    });
}

}  // namespace

OnboardingPermissionList::OnboardingPermissionList(PermissionManager& permissionManager,
                                                   OnboardingPermissionEmphasis emphasis,
                                                   PermissionGuidanceController& permissionGuidanceController)
    : permissionManager_(permissionManager), emphasis_(emphasis), guidance_(permissionGuidanceController) {}

std::string OnboardingPermissionList::title(DravelPermissionKind permission) {
    return permission == DravelPermissionKind::accessibility ? "Accessibility" : "Screen Recording";
}

std::string OnboardingPermissionList::description(DravelPermissionKind permission) {
    return permission == DravelPermissionKind::accessibility
               ? "Read text fields, detect typing, and accept with Tab."
               : "Optional: capture screen context for richer suggestions.";
}

std::string OnboardingPermissionList::tileSymbol(DravelPermissionKind permission) {
    return permission == DravelPermissionKind::accessibility ? "accessibility" : "rectangle.dashed.badge.record";
}

Color OnboardingPermissionList::tint(OnboardingPermissionEmphasis emphasis, DravelPermissionKind permission,
                                     bool granted, bool isOptional) {
    if (emphasis == OnboardingPermissionEmphasis::reminder && !granted && !isOptional) return Color::orange();
    if (permission == DravelPermissionKind::screenRecording) return Color::named(Color::Semantic::teal);
    return brandAccent();
}

OnboardingPermissionList::AllowButtonLook OnboardingPermissionList::allowButtonLook(
    OnboardingPermissionEmphasis emphasis, bool isOptional) {
    if (emphasis == OnboardingPermissionEmphasis::reminder) {
        if (isOptional) return {ButtonStyle::bordered, std::nullopt};
        return {ButtonStyle::borderedProminent, Color::orange()};
    }
    return {ButtonStyle::borderedProminent, brandAccent()};
}

std::string OnboardingPermissionList::cardIdentifier(DravelPermissionKind permission) {
    return "permission.card." + std::string(rawValue(permission));
}

std::string OnboardingPermissionList::allowIdentifier(DravelPermissionKind permission) {
    return "permission.allow." + std::string(rawValue(permission));
}

std::string OnboardingPermissionList::doneIdentifier(DravelPermissionKind permission) {
    return "permission.done." + std::string(rawValue(permission));
}

Node OnboardingPermissionList::body() const {
    PermissionManager* manager = &permissionManager_;
    PermissionGuidanceController* guidance = &guidance_;
    const OnboardingPermissionEmphasis emphasis = emphasis_;
    return View("OnboardingPermissionList", [manager, guidance, emphasis](ViewContext& ctx) {
        ctx.observe(manager->objectWillChange);
        auto granted = [manager](DravelPermissionKind kind) {
            return kind == DravelPermissionKind::accessibility ? manager->accessibilityGranted()
                                                               : manager->screenRecordingGranted();
        };
        std::vector<Node> cards;
        int index = 1;
        for (auto kind : requiredPermissions)
            cards.push_back(onboardingReveal(OnboardingPermissionCard(kind, granted(kind), false, emphasis, guidance),
                                          index++));
        for (auto kind : optionalPermissions)
            cards.push_back(onboardingReveal(OnboardingPermissionCard(kind, granted(kind), true, emphasis, guidance),
                                          index++));
        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 10}, std::move(cards));
    });
}

}  // namespace dravel
