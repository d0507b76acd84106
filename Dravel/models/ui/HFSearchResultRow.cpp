#include "Dravel/models/ui/HFSearchResultRow.h"

#include "Platform/ui/Views.h"

#include <cstdio>

namespace dravel {

using namespace platform::ui;

std::string HFSearchResultRow::formatCount(std::int64_t count) {
    if (count < 1000) return std::to_string(count);
    char buffer[32];
    if (count < 1'000'000) std::snprintf(buffer, sizeof buffer, "%.1fK", static_cast<double>(count) / 1000.0);
    else std::snprintf(buffer, sizeof buffer, "%.1fM", static_cast<double>(count) / 1'000'000.0);
    return buffer;
}

Node HFSearchResultRow::body() const {
    return View("HFSearchResultRow", [row = *this](ViewContext&) {
        Node counts = HStack(HStackProps{VerticalAlignment::center, 8},
                             Label(formatCount(row.model.downloads), "arrow.down.circle"),
                             Label(std::to_string(row.model.likes), "heart"))
                          .font(Font::system(10))
                          .foregroundStyle(Paint::secondary());
        Node content =
            HStack(HStackProps{VerticalAlignment::center, 10},
                   VStack(VStackProps{HorizontalAlignment::leading, 2},
                          Text(row.model.id)
                              .font(Font::system(12, FontWeight::medium))
                              .foregroundStyle(Paint::primary())
                              .lineLimit(1),
                          std::move(counts))
                       .layoutPriority(1),
                   Spacer(0),
                   Symbol(row.isSelected ? "chevron.down" : "chevron.right")
                       .font(Font::caption())
                       .foregroundStyle(Paint::secondary())
                       .layoutPriority(1))
                .padding(Edges::vertical(), 4)
                .padding(Edges::horizontal(), 8)
                .background(RoundedRectangle(6).fill(row.isSelected ? Color::accent().opacity(0.08) : Color::clear()))
                .contentShape(Shape::rectangle());
        return Button(std::move(content), row.onSelect)
            .buttonStyle(ButtonStyle::plain)
            .accessibilityIdentifier("modelBrowser.result." + row.model.id);
    });
}

}  // namespace dravel
