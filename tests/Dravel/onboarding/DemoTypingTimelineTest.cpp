#include "Dravel/onboarding/DemoTypingTimeline.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using P = DemoTypingPhase;
using Step = DemoTypingTimeline::Step;

DemoTypingTimeline timeline(std::uint64_t pause) {
    return {0, 450, 52, pause, 0.18, 1500, 0.22, 1100, 0.3, 500};
}

TEST(DemoTypingTimelineTest, StepsForShortAndEmptyTexts) {
    const auto t = timeline(280);
    EXPECT_EQ(t.steps(3), (std::vector<Step>{{P::typing(0), std::nullopt, 450},
                                             {P::typing(1), std::nullopt, 52},
                                             {P::typing(2), std::nullopt, 52},
                                             {P::typing(3), std::nullopt, 332},
                                             {P::offered(), 0.18, 1500},
                                             {P::accepted(), 0.22, 1100},
                                             {P::typing(0), 0.3, 500}}));
    EXPECT_EQ(t.steps(1).size(), 5u);
    EXPECT_EQ(t.steps(1)[1], (Step{P::typing(1), std::nullopt, 332}));
    for (int n : {0, -3}) {
        const auto steps = t.steps(n);
        ASSERT_EQ(steps.size(), 4u);
        EXPECT_EQ(steps[0], (Step{P::typing(0), std::nullopt, 450}));
        EXPECT_EQ(steps[1].phase, P::offered());
    }
    EXPECT_EQ(timeline(0).steps(2)[2], (Step{P::typing(2), std::nullopt, 52}));
    // Zero animation durations are still animations.
    DemoTypingTimeline still{};
    EXPECT_EQ(still.steps(1).back().animationDuration, 0.0);
}

TEST(DemoTypingTimelineTest, CycleLengthsOfTheShowcaseCards) {
    struct Row {
        DemoTypingTimeline t;
        int characters;
        std::uint64_t cycle;
    } rows[] = {{{0, 350, 55, 0, 0.18, 1300, 0.22, 900, 0.3, 600}, 14, 3920},
                {{1100, 350, 55, 450, 0.2, 1300, 0.22, 900, 0.3, 600}, 11, 4205},
                {{700, 350, 70, 0, 0.16, 1500, 0.2, 900, 0.3, 600}, 4, 3630}};
    for (const auto& r : rows) EXPECT_EQ(r.t.cycleMilliseconds(r.characters), r.cycle);
    EXPECT_EQ(P::typing(2), P::typing(2));
    EXPECT_NE(P::typing(2), P::typing(3));
    EXPECT_EQ(P::offered(), P::offered());
}

}  // namespace
}  // namespace dravel
