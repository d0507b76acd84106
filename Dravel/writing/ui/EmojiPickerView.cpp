#include "Dravel/writing/ui/EmojiPickerView.h"

#include "Dravel/overlay/MirrorOverlayView.h"
#include "Dravel/writing/ui/WritingPanelPlacement.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

namespace ui = platform::ui;

namespace {

ui::Font headerFont() { return ui::Font::system(12, ui::FontWeight::medium, ui::FontDesign::monospaced); }

ui::Node header(const std::string& query) {
    return ui::HStack(ui::HStackProps{ui::VerticalAlignment::center, 1.0},
                      ui::Text(":").font(headerFont()).foregroundStyle(ui::Paint(PopupHUDChrome::secondaryText())),
                      ui::Text(query)
                          .font(headerFont())
                          .foregroundStyle(ui::Paint(PopupHUDChrome::primaryText()))
                          .accessibilityIdentifier("emojiPicker.query"),
                      ui::Spacer())
        .lineLimit(1)
        .padding(ui::Edges::horizontal(), 8)
        .frame(std::nullopt, 22);
}

}  // namespace

ui::Node EmojiRibbonCell(const std::string& glyph, bool isSelected) {
    const ui::Color fill = isSelected ? PopupHUDChrome::selectionFill() : ui::Color::rgb(1, 1, 1, 0);
    return ui::Text(glyph)
        .font(ui::Font::system(20))
        .frame(30, 30)
        .background(ui::RoundedRectangle(8, true).fill(ui::Paint(fill)))
        .contentShape(ui::Shape::rectangle());
}

ui::Node EmojiPickerView(EmojiPickerViewModel& model, std::function<void(int)> onSelect) {
    auto select = std::make_shared<std::function<void(int)>>(std::move(onSelect));
    return ui::View("EmojiPickerView", [&model, select](ui::ViewContext& ctx) {
        const std::string& query = ctx.read(model.query);
        const std::vector<EmojiMatch>& matches = ctx.read(model.matches);
        const int selected = ctx.read(model.selectedIndex);
        const double width = WritingPanelPlacement::emojiRibbonWidth(matches.size());

        // The selected cell comes to the centre whenever the selection
        // changes, not when the ribbon first shows.
        auto scrolled = ctx.state<int>("scrolledIndex", selected);
        if (*scrolled != selected) {
            ctx.withAnimation(ui::Animation::easeOut(0.12),
                              [&] { ctx.scrollTo(ui::AnyValue(selected), ui::UnitPoint::center()); });
            scrolled.set(selected);
        }

        ui::Node content;
        if (!matches.empty()) {
            std::vector<ui::Node> cells;
            cells.reserve(matches.size());
            for (std::size_t i = 0; i < matches.size(); ++i) {
                const int index = static_cast<int>(i);
                cells.push_back(EmojiRibbonCell(matches[i].displayGlyph, index == selected)
                                    .onTapGesture([select, index] {
                                        if (*select) (*select)(index);
                                    })
                                    .id(ui::AnyValue(index))
                                    .accessibilityIdentifier("emojiPicker.cell." + std::to_string(index)));
            }
            content = ui::ScrollView(ui::ScrollAxis::horizontal,
                                     ui::HStack(ui::HStackProps{ui::VerticalAlignment::center, 2.0}, std::move(cells))
                                         .padding(ui::Edges::horizontal(), 8));
        } else if (!query.empty()) {
            content = ui::Text("No emoji")
                          .font(ui::Font::system(12))
                          .foregroundStyle(ui::Paint(PopupHUDChrome::secondaryText()))
                          .frame(ui::mod::FlexFrame{.maxWidth = ui::infinity,
                                                    .alignment = ui::Alignment::leading()})
                          .padding(ui::Edges::horizontal(), 8);
        } else {
            content = ui::Spacer();
        }
        auto stack = ui::VStack(ui::VStackProps{ui::HorizontalAlignment::leading, 0.0}, header(query),
                                std::move(content).frame(std::nullopt, 40))
                         .frame(width, WritingPanelPlacement::emojiRibbonHeight);
        return PopupHUDChrome::apply(std::move(stack), 10).accessibilityIdentifier("emojiPicker");
    });
}

}  // namespace dravel
