#include "Dravel/ui/settings/SettingsSearchResultRow.h"

#include "Dravel/ui/settings/SettingsIconTile.h"

#include "Platform/ui/Views.h"

#include <string>

namespace dravel {

using namespace platform::ui;

Node SettingsSearchResultRow::body() const {
    const bool full = style == Style::full;
    const SettingsCategory c = category(item);
    std::vector<Node> text;
    text.push_back(Text(std::string(title(item))).lineLimit(1));
    if (full)
        text.push_back(Text(std::string(description(item)))
                           .font(Font::caption())
                           .foregroundStyle(Paint::secondary())
                           .lineLimit(1));
    Node categoryPart =
        full ? HStack(HStackProps{.spacing = 3}, Text(std::string(title(c))),
                      Symbol("chevron.right").font(Font::system(8, FontWeight::semibold)))
                   .font(Font::caption())
                   .foregroundStyle(Paint::secondary())
                   .padding(Edges::horizontal(), 7)
                   .padding(Edges::vertical(), 3)
                   .background(Capsule().fill(Paint::quaternary().withOpacity(0.6)))
             : Text(std::string(title(c))).font(Font::caption()).foregroundStyle(Paint::tertiary()).lineLimit(1);
    return HStack(HStackProps{.spacing = 10},
                  SettingsIconTile{std::string(systemImage(item)), tint(c), full ? 28.0 : 20.0}.body(),
                  // The title has its width before the flexible space and
                  // the category share what is left.
                  VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 1}, std::move(text))
                      .layoutPriority(1),
                  Spacer(8), std::move(categoryPart))
        .contentShape(Shape::rectangle())
        .accessibilityLabel(std::string(title(item)) + ", in " + std::string(title(c)));
}

}  // namespace dravel
