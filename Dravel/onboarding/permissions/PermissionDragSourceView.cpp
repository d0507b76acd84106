#include "Dravel/onboarding/permissions/PermissionDragSourceView.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Window.h"

namespace dravel {

using namespace platform::ui;

PermissionDragSourceView::AppearanceColors PermissionDragSourceView::appearanceColors(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) return {Color::rgb(1, 1, 1, 0.06), Color::rgb(1, 1, 1, 0.08)};
    return {Color::rgb(1, 1, 1, 0.65), Color::rgb(0.87451, 0.866667, 0.862745)};
}

PermissionDragSourceView::PermissionDragSourceView(UIRuntime& runtime, PermissionHostApp hostApp)
    : runtime_(runtime), hostApp_(std::move(hostApp)) {}

Node PermissionDragSourceView::body() {
    std::weak_ptr<PermissionDragSourceView> weak = weak_from_this();
    return View("PermissionDragSourceView", [weak](ViewContext& ctx) -> Node {
        auto self = weak.lock();
        if (!self) return Node{};
        const bool hidden = ctx.read(self->rowHidden_);
        const AppearanceColors colors = appearanceColors(ctx.environment().colorScheme);
        self->host_ = ctx.window() ? ctx.window()->host() : nullptr;
        self->rowIdentity_ = ctx.identity();
        Node tile = ZStack(RoundedRectangle(6).fill(Color::rgb(1, 1, 1, 0.9)),
                           Image(self->hostApp_.icon).resizable().frame(22, 22))
                        .frame(26, 26);
        Node title = Text(self->hostApp_.displayName)
                         .font(Font::system(15, FontWeight::semibold))
                         .foregroundStyle(Color::primary().opacity(0.82))
                         .lineLimit(1)
                         .truncationMode(TruncationMode::tail);
        Node row = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 0},
                          std::move(tile).padding(Edges::leading(), 10),
                          std::move(title).padding(Edges::leading(), 11).layoutPriority(1),
                          Spacer(12))
                       .frame(mod::FlexFrame{.maxWidth = infinity, .minHeight = rowHeight, .maxHeight = rowHeight})
                       .background(RoundedRectangle(7).fill(colors.background))
                       .overlay(RoundedRectangle(7).stroke(colors.border, 1))
                       .opacity(hidden ? 0 : 1)
                       .accessibilityIdentifier(rowIdentifier)
                       .onFrameChange([weak](Rect screenFrame) {
                           if (auto s = weak.lock()) s->rowScreenFrame_ = screenFrame;
                       })
                       .onTapGesture([weak] {
                           auto s = weak.lock();
                           if (!s || !s->acceptsFirstMouse()) return;
                           s->mouseDown(Point{s->rowScreenFrame_.midX(), s->rowScreenFrame_.midY()});
                       });
        return row;
    });
}

void PermissionDragSourceView::mouseDown(Point screenPoint) {
    DragAndDrop* server = runtime_.dragAndDrop();
    if (!server) return;
    DraggingItem item;
    item.fileURL = hostApp_.bundleURL;
    item.draggingFrame = rowScreenFrame_;
    item.imageSize = rowScreenFrame_.size;
    if (auto snapshot = rowSnapshotImage()) item.image = std::make_shared<const Bitmap>(std::move(*snapshot));
    auto session = server->beginDraggingSession({std::move(item)}, screenPoint, weak_from_this());
    if (session) session->animatesToStartingPositionsOnCancelOrFail = true;
}

unsigned PermissionDragSourceView::sourceOperationMask(DraggingContext) { return DragOperation::copy; }

void PermissionDragSourceView::draggingSessionWillBegin(Point) { rowHidden_.set(true); }

void PermissionDragSourceView::draggingSessionEnded(Point, unsigned) { rowHidden_.set(false); }

std::optional<Bitmap> PermissionDragSourceView::rowSnapshotImage() const {
    if (!host_ || rowIdentity_ == 0 || !host_->node(rowIdentity_)) return std::nullopt;
    Renderer renderer(runtime_);
    auto image = renderer.drawNode(*host_, rowIdentity_, 1);
    if (!image) return std::nullopt;
    return std::move(*image);
}

}  // namespace dravel
