#include "Platform/ui/DisclosureGroup.h"

#include "Platform/ui/Views.h"

namespace dravel::platform::ui {

Node DisclosureGroup(std::string title, Binding<bool> isExpanded, Node content) {
    const bool open = isExpanded.get && isExpanded.get();
    Node header = HStack(HStackProps{VerticalAlignment::center, 6},
                         Symbol(open ? "chevron.down" : "chevron.right")
                             .font(Font::system(10, FontWeight::semibold))
                             .foregroundStyle(Paint::secondary())
                             .frame(12, std::nullopt),
                         Text(title), Spacer(0))
                      .contentShape(Shape::rectangle());
    Node toggle = Button(std::move(header), [isExpanded, open] {
                      if (isExpanded.set) isExpanded.set(!open);
                  })
                      .buttonStyle(ButtonStyle::plain)
                      .accessibilityLabel(std::move(title));
    return VStack(VStackProps{HorizontalAlignment::leading, 6}, std::move(toggle),
                  If(open, std::move(content).padding(Edges::leading(), 18)));
}

}  // namespace dravel::platform::ui
