#include "Dravel/ui/controls/TagListEditor.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/ui/controls/AddableTagChip.h"
#include "Dravel/ui/controls/RemovableTagChip.h"
#include "Dravel/ui/controls/TagFlowLayout.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel::ui {

using namespace platform::ui;

std::vector<std::string> TagListEditor::cleanedEntries(std::string_view input) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t comma = input.find(',', start);
        if (comma == std::string_view::npos) comma = input.size();
        std::string entry = identity_text::trimmedWhitespaceAndNewlines(std::string(input.substr(start, comma - start)));
        if (!entry.empty()) entries.push_back(std::move(entry));
        start = comma + 1;
    }
    return entries;
}

Node TagListEditor::body() const {
    auto editor = std::make_shared<const TagListEditor>(*this);
    return View("TagListEditor", [editor](ViewContext& ctx) {
        const TagListEditor& e = *editor;
        auto inputText = ctx.state<std::string>("inputText", "");

        // Steps of a commit: split and clean, empty the field in every case,
        // then add each entry (a pasted list adds one entry per item, and the
        // parent treats each as if it had been typed alone).
        auto commit = [inputText, onAdd = e.onAdd](const std::string& text) {
            const auto entries = cleanedEntries(text);
            inputText.set("");
            if (onAdd)
                for (const auto& entry : entries) onAdd(entry);
        };
        Binding<std::string> fieldText{[inputText] { return inputText.get(); },
                                       [inputText, commit](const std::string& value) {
                                           if (!value.empty() && value.back() == ',') commit(value);
                                           else inputText.set(value);
                                       }};

        std::vector<Node> rows;
        if (e.showsTitleHeader) rows.push_back(Text(e.title).font(Font::system(13, FontWeight::medium)));
        if (!e.items.empty()) {
            std::vector<Node> chips;
            chips.reserve(e.items.size());
            for (const auto& item : e.items) {
                Node chip = RemovableTagChip{item, [onRemove = e.onRemove, item] {
                                                 if (onRemove) onRemove(item);
                                             }}
                                .body();
                chip.key = AnyValue(item);
                chips.push_back(std::move(chip));
            }
            rows.push_back(TagFlowLayout{chipSpacing}(std::move(chips)));
        }
        rows.push_back(TextField(e.isAtCap ? e.atCapPlaceholder : e.placeholder, fieldText)
                           .textFieldStyle(TextFieldStyle::roundedBorder)
                           .onSubmit([inputText, commit] { commit(inputText.get()); })
                           .disabled(e.isAtCap));
        if (!e.isAtCap && !e.suggestions.empty()) {
            rows.push_back(Text("Suggestions")
                               .font(Font::system(11, FontWeight::medium))
                               .foregroundStyle(Paint::tertiary()));
            std::vector<Node> chips;
            chips.reserve(e.suggestions.size());
            for (const auto& suggestion : e.suggestions) {
                Node chip = AddableTagChip{suggestion.label, [onAdd = e.onAdd, value = suggestion.value] {
                                               if (onAdd) onAdd(value);
                                           }}
                                .body();
                chip.key = AnyValue(suggestion.value);
                chips.push_back(std::move(chip));
            }
            rows.push_back(TagFlowLayout{chipSpacing}(std::move(chips)));
        }
        if (e.footnote)
            rows.push_back(Text(*e.footnote).font(Font::caption2()).foregroundStyle(Paint::tertiary()));
        if (e.canReset) {
            rows.push_back(HStack(Spacer(), Button(Label("Reset", "arrow.counterclockwise"), [onReset = e.onReset] {
                                                if (onReset) onReset();
                                            }).controlSize(ControlSize::small)));
        }
        return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = stackSpacing},
                      std::move(rows));
    });
}

}  // namespace dravel::ui
