#include "Dravel/writing/ui/InlinePreviewView.h"

#include "Dravel/overlay/MirrorOverlayView.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

namespace ui = platform::ui;

namespace {

ui::Node InlinePreviewKeycap(const std::string& label) {
    return ui::Text(label)
        .font(ui::Font::system(10, ui::FontWeight::medium, ui::FontDesign::rounded))
        .foregroundStyle(ui::Paint(PopupHUDChrome::secondaryText()))
        .padding(ui::Edges::horizontal(), 5)
        .padding(ui::Edges::vertical(), 2)
        .background(ui::RoundedRectangle(6, true).fill(ui::Paint(ui::Color::rgb(1, 1, 1, 0.10))))
        .overlay(ui::RoundedRectangle(6, true).stroke(ui::Paint(PopupHUDChrome::hairline()), 1))
        .fixedSize()
        .accessibilityIdentifier("inlinePreview.keycap");
}

}  // namespace

ui::Node InlinePreviewView(InlinePreviewViewModel& model, std::function<void()> onTap) {
    auto tap = std::make_shared<std::function<void()>>(std::move(onTap));
    return ui::View("InlinePreviewView", [&model, tap](ui::ViewContext& ctx) {
        const std::string& text = ctx.read(model.previewText);
        const std::optional<std::string>& label = ctx.read(model.acceptKeyLabel);
        std::vector<ui::Node> row;
        row.push_back(ui::Text(text)
                          .font(ui::Font::system(13, ui::FontWeight::medium, ui::FontDesign::rounded))
                          .foregroundStyle(ui::Paint(PopupHUDChrome::primaryText()))
                          .lineLimit(1)
                          .fixedSize()
                          .accessibilityIdentifier("inlinePreview.text"));
        if (label) row.push_back(InlinePreviewKeycap(*label));
        auto pill = ui::HStack(ui::HStackProps{ui::VerticalAlignment::center, 8.0}, std::move(row))
                        .padding(ui::Edges::horizontal(), 12)
                        .frame(std::nullopt, 28);
        return PopupHUDChrome::apply(std::move(pill), 10)
            .contentShape(ui::Shape::rectangle())
            .onTapGesture([tap] {
                if (*tap) (*tap)();
            })
            .fixedSize()
            .accessibilityIdentifier("inlinePreview");
    });
}

}  // namespace dravel
