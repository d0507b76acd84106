#include "Dravel/writing/macros/MacroReferenceSheet.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"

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

}  // namespace dravel
