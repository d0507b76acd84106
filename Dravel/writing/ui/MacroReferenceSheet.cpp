#include "Dravel/writing/ui/MacroReferenceSheet.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"
#include "Platform/ui/Views.h"

#include <vector>

namespace dravel {

namespace {

struct GroupSource {
    const char* id;
    const char* title;
    const char* systemImage;
    const char* summary;
    std::vector<const char*> inputs;
};

}  // namespace

std::vector<MacroReferenceSheet::MacroGroup> MacroReferenceSheet::defaultGroups(const MacroEnvironment& environment) {
    static const GroupSource sources[] = {
        {"math", "Arithmetic", "plus.forwardslash.minus",
         "Safe arithmetic: + - * / ^, parentheses, decimals, and trailing % (percent). Accepting inserts only the "
         "result.",
         {"5+5=", "2^10=", "(3+4)*5=", "100*15%=", "12/4="}},
        {"units", "Unit conversion", "ruler",
         "Same-quantity conversions across length, mass, temperature, and volume. Fully offline via Foundation "
         "Measurement.",
         {"10km->mi", "100f->c", "5ft->m", "2lb->kg", "3cup->ml"}},
        {"currency", "Currency", "dollarsign.circle",
         "Offline currency conversions using a bundled approximate rate table. Accepts ISO codes, symbols, and "
         "common names.",
         {"100usd->eur", "50gbp->jpy", "100 dollars to yen", "$25 to cad"}},
        {"date", "Date and time", "calendar",
         "Locale-aware dates and times. Supports weekday navigation, relative offsets, and format hints like (iso), "
         "(long), (short), (24h).",
         {"today", "now", "tomorrow", "next-fri", "+3d", "+1week", "today(iso)", "now(24h)"}},
        {"random", "Random and generators", "dice", "Random numbers, dice (`/d20`), coin flips, and UUIDs.",
         {"random", "random(100)", "random(1,6)", "d20", "coin", "uuid"}},
    };

    const MacroEngine engine = makeStandardMacroEngine(environment);
    std::vector<MacroGroup> groups;
    for (const GroupSource& source : sources) {
        MacroGroup group{source.id, source.title, source.summary, source.systemImage, {}};
        for (const char* input : source.inputs) {
            const std::string_view trimmed = macro_syntax::trimmingSpacesAndTabs(input);
            if (trimmed.empty()) continue;
            if (auto result = engine.evaluate(trimmed)) group.examples.push_back({input, result->insertionText});
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

namespace {

using namespace platform::ui;

Node exampleRow(const MacroReferenceSheet::MacroExample& example) {
    return HStack(HStackProps{VerticalAlignment::firstTextBaseline, 10},
                  Text("/" + example.input)
                      .font(Font::system(12, FontWeight::regular, FontDesign::monospaced))
                      .foregroundStyle(Paint::primary())
                      .frame(mod::FlexFrame{.minWidth = 160, .alignment = Alignment::leading()}),
                  Text("\u2192").font(Font::system(11)).foregroundStyle(Paint::tertiary()),
                  Text(example.result)
                      .font(Font::system(12, FontWeight::medium, FontDesign::rounded))
                      .foregroundStyle(Paint::primary())
                      .lineLimit(1),
                  Spacer())
        .accessibilityIdentifier("macroReference.example." + example.input);
}

Node groupSection(const MacroReferenceSheet::MacroGroup& group) {
    std::vector<Node> rows;
    for (const auto& example : group.examples) rows.push_back(exampleRow(example));
    return VStack(VStackProps{HorizontalAlignment::leading, 8},
                  HStack(HStackProps{VerticalAlignment::center, 8},
                         Symbol(group.systemImage).frame(18, std::nullopt).foregroundStyle(Paint::secondary()),
                         Text(group.title).font(Font::system(13, FontWeight::semibold, FontDesign::rounded))),
                  Text(group.summary)
                      .font(Font::system(12))
                      .foregroundStyle(Paint::secondary())
                      .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()}),
                  VStack(VStackProps{HorizontalAlignment::leading, 6}, std::move(rows))
                      .padding(10)
                      .background(RoundedRectangle(10).fill(Paint::ofMaterial(Material::regular)))
                      .overlay(RoundedRectangle(10).stroke(Paint(Color::white().opacity(0.08)), 0.5)))
        .accessibilityIdentifier("macroReference.group." + group.id);
}

}  // namespace

Node MacroReferenceSheet::body() const {
    return View("MacroReferenceSheet", [sheet = *this](ViewContext&) {
        Node header =
            HStack(HStackProps{VerticalAlignment::center, 12},
                   Symbol("list.bullet.rectangle")
                       .font(Font::system(18, FontWeight::semibold))
                       .foregroundStyle(Paint::tint()),
                   VStack(VStackProps{HorizontalAlignment::leading, 2},
                          Text(std::string(title)).font(Font::system(16, FontWeight::semibold, FontDesign::rounded)),
                          MarkdownText(subtitle).font(Font::system(12)).foregroundStyle(Paint::secondary()))
                       .layoutPriority(1),
                   Spacer(8),
                   Button(std::string(doneButtonTitle), [onDismiss = sheet.onDismiss] {
                       if (onDismiss) onDismiss();
                   })
                       .keyboardShortcut("\r")
                       .accessibilityIdentifier("macroReference.done"))
                .padding(Edges::horizontal(), 20)
                .padding(Edges::vertical(), 14);
        std::vector<Node> sections;
        for (const auto& group : sheet.groups) sections.push_back(groupSection(group));
        sections.push_back(MarkdownText(footnote)
                               .font(Font::footnote())
                               .foregroundStyle(Paint::secondary())
                               .padding(Edges::top(), 4));
        return VStack(VStackProps{HorizontalAlignment::center, 0}, std::move(header), Divider(),
                      ScrollView(VStack(VStackProps{HorizontalAlignment::leading, 18}, std::move(sections))
                                     .padding(20)
                                     .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()})))
            .frame(560, 540);
    });
}

}  // namespace dravel
