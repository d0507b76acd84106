#include "Dravel/onboarding/permissions/PermissionOverlayContentView.h"

namespace dravel {

using namespace platform::ui;

PermissionOverlayContentView::PermissionOverlayContentView(std::function<void()> onDismiss)
    : onDismiss_(std::move(onDismiss)) {}

std::string PermissionOverlayContentView::permissionTitle(DravelPermissionKind permission) {
    return permission == DravelPermissionKind::accessibility ? "Accessibility" : "Screen Recording";
}

std::string PermissionOverlayContentView::instructionText(const std::string& displayName,
                                                          DravelPermissionKind permission) {
    return "Drag " + displayName + " to the list above to allow " + permissionTitle(permission);
}

void PermissionOverlayContentView::configure(UIRuntime& runtime, const PermissionHostApp& hostApp,
                                             DravelPermissionKind permission) {
    instruction_ = instructionText(hostApp.displayName, permission);
    dragSource_ = std::make_shared<PermissionDragSourceView>(runtime, hostApp);
}

void PermissionOverlayContentView::dismissPressed() {
    if (onDismiss_) onDismiss_();
}

Node PermissionOverlayContentView::body() {
    // Laid out as the card's constraints place its parts, from the card's
    // top-left corner.
    std::vector<Node> parts;
    PermissionOverlayContentView* self = this;
    parts.push_back(ZStack(Circle().fill(Color::named(Color::Semantic::controlBackground).opacity(0.95)),
                           Button(Symbol("xmark")
                                      .font(Font::system(11, FontWeight::semibold))
                                      .foregroundStyle(Color::primary().opacity(0.72))
                                      .frame(14, 14),
                                  [self] { self->dismissPressed(); })
                               .buttonStyle(ButtonStyle::borderless)
                               .accessibilityLabel("Dismiss")
                               .accessibilityIdentifier(dismissIdentifier))
                        .pinned(Rect(18, 52, 32, 32)));
    parts.push_back(Symbol("arrow.up")
                        .font(Font::system(28, FontWeight::bold))
                        .foregroundStyle(Color::rgb(0.15, 0.54, 0.98))
                        .frame(28, 28)
                        .pinned(Rect(35, 10, 28, 28)));
    // Leading 10 after the arrow, trailing 22 before the card's edge,
    // centred on the arrow.
    const double instructionX = 35 + 28 + 10;
    parts.push_back(Text(std::vector<TextRun>{TextRun{instruction_, FontWeight::medium, false,
                                                      Paint(Color::primary().opacity(0.82))}})
                        .font(Font::system(14, FontWeight::medium))
                        .lineLimit(1)
                        .truncationMode(TruncationMode::tail)
                        .frame(size.width - 22 - instructionX, 28, Alignment::leading())
                        .accessibilityIdentifier(instructionIdentifier)
                        .pinned(Rect(instructionX, 10, size.width - 22 - instructionX, 28)));
    if (dragSource_) {
        parts.push_back(dragSource_->body().pinned(Rect(64, 47, size.width - 64 - 21, PermissionDragSourceView::rowHeight)));
    }
    // The frosted card: popover material under a translucent window tint,
    // with rounded corners and a hairline border.
    return ZStack(Alignment::topLeading(),
                  RoundedRectangle(18).fill(Paint::ofMaterial(Material::popover)),
                  RoundedRectangle(18).fill(Color::windowBackground().opacity(0.78)),
                  Absolute(std::move(parts)).frame(size.width, size.height, Alignment::topLeading()))
        .clipShape(Shape::roundedRectangle(18))
        .overlay(RoundedRectangle(18).stroke(Color::separator().opacity(0.18), 0.5))
        .frame(size.width, size.height, Alignment::topLeading());
}

}  // namespace dravel
