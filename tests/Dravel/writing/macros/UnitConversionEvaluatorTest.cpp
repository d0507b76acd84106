#include "Dravel/writing/macros/UnitConversionEvaluator.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

struct UnitCase {
    std::string query;
    std::string expected;  // empty: no result
};

TEST(UnitConversionEvaluatorTest, ConvertsWithinEachFamily) {
    const UnitCase cases[] = {
        // length
        {"5km->mi", "3.107 mi"},
        {"1m->cm", "100 cm"},
        {"5ft->m", "1.524 m"},
        {"12in->ft", "1 ft"},
        {"1mile to yards", "1760 yards"},
        {"10 km to mi", "6.214 mi"},
        {"1000000000000mm->mm", "1e+12 mm"},
        // mass
        {"1kg->lb", "2.205 lb"},
        {"10pounds->kg", "4.536 kg"},
        {"1st->lbs", "14 lbs"},
        {"16oz->lb", "1 lb"},
        {"1g->mg", "1000 mg"},
        // temperature
        {"100f->c", "37.78 c"},
        {"0c->f", "32 f"},
        {"273.15k->c", "0 c"},
        {"-40c->f", "-40 f"},
        {"100c->kelvin", "373.1 kelvin"},
        // volume
        {"1gal->qt", "4 qt"},
        {"1cup->floz", "8 floz"},
        {"1tbsp->tsp", "3 tsp"},
        {"3cup->ml", "709.8 ml"},
        {"1l->ml", "1000 ml"},
        // spelling and case
        {"5KM->MI", "3.107 mi"},
        {"5 km \u2192 mi", "3.107 mi"},
        // no result
        {"5kg->m", ""},
        {"10pounds->eur", ""},
        {"5->km", ""},
        {"km->mi", ""},
        {"5km", ""},
        {"5km->", ""},
        {"5furlong->m", ""},
        {"1.2.3m->cm", ""},
    };
    for (const auto& c : cases) {
        const auto result = UnitConversionEvaluator().evaluate(c.query);
        if (c.expected.empty()) {
            EXPECT_FALSE(result.has_value()) << c.query;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.query;
        EXPECT_EQ(result->insertionText, c.expected) << c.query;
        EXPECT_EQ(result->previewText, c.expected) << c.query;
    }
}

}  // namespace
}  // namespace dravel
