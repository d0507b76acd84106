#include "Dravel/ui/controls/AddableTagChip.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel::ui {

using namespace platform::ui;

StrokeStyle AddableTagChip::outlineStyle() {
    return StrokeStyle{.lineWidth = 1,
                       .lineCap = LineCap::butt,
                       .lineJoin = LineJoin::miter,
                       .miterLimit = 10,
                       .dash = {3},
                       .dashPhase = 0};
}

Node AddableTagChip::body() const {
    return View("AddableTagChip", [text = text, onAdd = onAdd](ViewContext&) {
        Node label = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 4},
                            Symbol("plus").font(Font::system(10, FontWeight::semibold)),
                            Text(text).font(Font::system(12, FontWeight::regular)))
                         .padding(Edges::horizontal(), 10)
                         .padding(Edges::vertical(), 4)
                         .background(RoundedRectangle(12).stroke(Paint::secondary().withOpacity(0.35), outlineStyle()))
                         .foregroundStyle(Paint::secondary());
        return Button(std::move(label), onAdd).buttonStyle(ButtonStyle::plain);
    });
}

}  // namespace dravel::ui
