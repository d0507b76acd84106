#include "Dravel/ui/settings/SettingsPermissionRow.h"

#include "Dravel/input/ScreenFrameReader.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

std::string SettingsPermissionRow::title(DravelPermissionKind permission) {
    return permission == DravelPermissionKind::accessibility ? "Accessibility" : "Screen Recording (Optional)";
}

std::string SettingsPermissionRow::systemImage(DravelPermissionKind permission) {
    return permission == DravelPermissionKind::accessibility ? "accessibility" : "rectangle.dashed.badge.record";
}

Node SettingsPermissionRow::body() const {
    const SettingsPermissionRow row = *this;
    const std::string name = permission == DravelPermissionKind::accessibility ? "accessibility" : "screenRecording";
    return View("SettingsPermissionRow", [row, name](ViewContext& ctx) {
        auto frame = ctx.state<platform::Rect>("actionButtonFrame", platform::Rect{});
        const Color tone = row.granted ? Color::green_() : Color::orange();
        std::vector<Node> parts;
        parts.push_back(
            SettingsRowLabel{title(row.permission), row.description, systemImage(row.permission)}.body().layoutPriority(1));
        parts.push_back(Spacer());
        parts.push_back(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 4},
                               Symbol(row.granted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill")
                                   .accessibilityHidden(),
                               Text(row.granted ? "Granted" : "Needs Access"))
                            .font(Font::caption().weighted(FontWeight::medium))
                            .foregroundStyle(Paint(tone))
                            .fixedSize()
                            .accessibilityIdentifier("settings.permissions." + name + ".status"));
        if (!row.granted) {
            auto request = row.requestPermission;
            const DravelPermissionKind kind = row.permission;
            parts.push_back(Button("Grant Access",
                                   [request, kind, frame] {
                                       if (request) request(kind, frame.get());
                                   })
                                .controlSize(ControlSize::small)
                                .fixedSize()
                                .background(ScreenFrameReader(frame.binding()))
                                .accessibilityIdentifier("settings.permissions." + name + ".grant"));
        }
        return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10}, std::move(parts));
    });
}

}  // namespace dravel
