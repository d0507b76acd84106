#include "Dravel/ui/controls/RemovableTagChip.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel::ui {

using namespace platform::ui;

Node RemovableTagChip::body() const {
    return View("RemovableTagChip", [text = text, onRemove = onRemove](ViewContext& ctx) {
        auto isHovering = ctx.state("isHovering", false);
        Node removeButton =
            Button(Symbol("xmark.circle.fill")
                       .font(Font::system(11, FontWeight::regular))
                       .foregroundStyle(Paint::secondary()),
                   onRemove)
                .buttonStyle(ButtonStyle::plain)
                .opacity(isHovering.get() ? hoveredButtonOpacity : restingButtonOpacity)
                .animation(Animation::easeOut(hoverFadeSeconds), AnyValue(isHovering.get()));
        return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 4},
                      Text(text).font(Font::system(12, FontWeight::medium)), std::move(removeButton))
            .padding(Edges::horizontal(), 11)
            .padding(Edges::vertical(), 6)
            .background(RoundedRectangle(12).fill(Paint::tertiary().withOpacity(0.3)))
            .overlay(RoundedRectangle(12).stroke(Paint::secondary().withOpacity(0.2), 1))
            .onHover([isHovering](bool inside) { isHovering.set(inside); });
    });
}

}  // namespace dravel::ui
