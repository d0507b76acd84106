#include "Dravel/ui/settings/WordCountControl.h"

#include "Dravel/base/IdentityText.h"

#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace dravel {

using namespace platform::ui;

std::optional<std::int64_t> WordCountControl::parse(std::string_view text) {
    const std::string trimmed = identity_text::trimmedWhitespaceAndNewlines(std::string(text));
    std::string_view digits = trimmed;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::int64_t n = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return n;
}

Node WordCountControl::body() const {
    auto control = std::make_shared<const WordCountControl>(*this);
    return View("WordCountControl", [control](ViewContext& ctx) {
        const WordCountControl& c = *control;
        // The text being typed, until Return commits it.
        auto draft = ctx.state<std::optional<std::string>>("draft", std::nullopt);
        const std::string shown = std::to_string(c.value);
        Binding<std::string> text{[draft, shown] { return draft.get().value_or(shown); },
                                  [draft](const std::string& typed) { draft.set(typed); }};
        auto commit = [draft, onChange = c.onChange] {
            const auto typed = draft.get();
            draft.set(std::nullopt);
            if (!typed || !onChange) return;
            if (auto n = parse(*typed)) onChange(*n);
        };
        const std::int64_t current = c.value;
        Binding<double> stepped{[current] { return double(current); },
                                [onChange = c.onChange](const double& v) {
                                    if (onChange) onChange(std::llround(v));
                                }};
        return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                      TextField("", std::move(text))
                          .textFieldStyle(TextFieldStyle::roundedBorder)
                          .multilineTextAlignment(HorizontalAlignment::trailing)
                          .onSubmit(commit)
                          .frame(fieldWidth, std::nullopt)
                          .accessibilityLabel(c.accessibilityLabel)
                          .accessibilityIdentifier(c.identifier),
                      Stepper(c.accessibilityLabel, std::move(stepped), double(minimum), double(maximum), 1)
                          .accessibilityIdentifier(c.identifier + ".stepper"));
    });
}

}  // namespace dravel
