#include "Dravel/metrics/debugoverlay/CaretDebugView.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node CaretDebugView::body() const {
    return VStack(VStackProps{HorizontalAlignment::leading, 1},
                  Text(source + " | " + role + " | " + buildStamp)
                      .font(Font::system(9, FontWeight::medium, FontDesign::monospaced))
                      .foregroundStyle(Paint(Color::white()))
                      .padding(Edges::horizontal(), 4)
                      .padding(Edges::vertical(), 2)
                      .background(RoundedRectangle(3, true).fill(Paint(color).withOpacity(0.85))),
                  Rectangle().fill(Paint(color)).frame(2, caretHeight))
        .fixedSize();
}

}  // namespace dravel
