#include "Dravel/ui/settings/PermissionsPaneView.h"

#include "Dravel/input/PermissionManager.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsPermissionRow.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node PermissionsPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("PermissionsPaneView", [s](ViewContext& ctx) {
        PermissionManager& permissions = s->permissionManager;
        ctx.observe(permissions.objectWillChange);
        std::optional<SettingsPaneCallout> callout;
        if (!permissions.hasRequiredPermissions())
            callout = SettingsPaneCallout{SettingsPaneCallout::Tone::warning, missingCallout};

        std::vector<Node> rows;
        rows.push_back(Text("Dravel needs Accessibility for autocomplete. Screen Recording is optional and adds "
                            "on-screen visual context.")
                           .font(Font::caption())
                           .foregroundStyle(Paint::secondary())
                           .lineLimit(std::nullopt)
                           .fixedSize(false, true));
        rows.push_back(settingsItemAnchor(
            SettingsPermissionRow{DravelPermissionKind::accessibility,
                                  "Lets Dravel see which text field has focus, read its contents so it knows what to "
                                  "continue, and notice your typing and accept keys.",
                                  permissions.accessibilityGranted(), s->requestPermission}
                .body(),
            SettingsItem::accessibility));
        rows.push_back(settingsItemAnchor(
            SettingsPermissionRow{DravelPermissionKind::screenRecording,
                                  "Optional. Lets Dravel screenshot the focused window for extra context. Without it, "
                                  "suggestions still work, but screen context is unavailable.",
                                  permissions.screenRecordingGranted(), s->requestPermission}
                .body(),
            SettingsItem::screenRecording));

        std::vector<Node> sections;
        sections.push_back(Section("Permissions", std::move(rows)));
        return SettingsPaneScaffold{callout, std::move(sections)}.body().onAppear(
            [&permissions] { permissions.refresh(); });
    });
}

}  // namespace dravel
