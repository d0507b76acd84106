#include "UITestSupport.h"

#include <chrono>

using namespace std::chrono_literals;

namespace dravel::platform::ui::testing {

using ViewHostTest = UITestBase;

TEST_F(ViewHostTest, StatePersistsAcrossReevaluationAndResetsWhenIdentityChanges) {
    Published<int> generation{0};
    Published<int> version{1};
    auto counter = [](std::string name) {
        return View("Counter", [name](ViewContext& ctx) {
            auto count = ctx.state<int>("count", 0);
            return Button(Text(name + " " + std::to_string(*count)), [count] { count.set(count.get() + 1); })
                .accessibilityIdentifier(name);
        });
    };
    auto w = show(View("Root", [&](ViewContext& ctx) {
        ctx.read(generation);
        int v = ctx.read(version);
        return VStack(counter("kept"), counter("reset").id(v));
    }));
    ASSERT_TRUE(must(Query::id("kept")).click());
    ASSERT_TRUE(must(Query::id("reset")).click());
    EXPECT_EQ(must(Query::id("kept")).text(), "kept 1");
    EXPECT_EQ(must(Query::id("reset")).text(), "reset 1");

    generation.set(1);  // re-evaluates the root; identities unchanged
    ui.flush();
    EXPECT_EQ(must(Query::id("kept")).text(), "kept 1");
    EXPECT_EQ(must(Query::id("reset")).text(), "reset 1");

    version.set(2);  // `id(_:)` changes: that view's state starts over
    ui.flush();
    EXPECT_EQ(must(Query::id("kept")).text(), "kept 1");
    EXPECT_EQ(must(Query::id("reset")).text(), "reset 0");
}

TEST_F(ViewHostTest, ModelChangesAreCoalescedAndReachOnlyTheViewsThatReadThem) {
    Published<int> a{0}, b{0};
    auto w = show(View("Root", [&](ViewContext&) {
        return VStack(View("ReadsA", [&](ViewContext& ctx) { return Text("a=" + std::to_string(ctx.read(a))); }),
                      View("ReadsNothing", [](ViewContext&) { return Text("static"); }));
    }));
    auto* host = w->host();
    const int rootRuns = host->bodyEvaluations("Root");
    const int aRuns = host->bodyEvaluations("ReadsA");
    const int staticRuns = host->bodyEvaluations("ReadsNothing");
    const auto revision = host->revision();

    a.set(1);
    a.set(2);
    a.set(3);
    b.set(9);  // read by nobody
    EXPECT_EQ(host->bodyEvaluations("ReadsA"), aRuns);  // nothing until the run loop turns
    ui.flush();
    EXPECT_EQ(host->bodyEvaluations("ReadsA"), aRuns + 1);
    EXPECT_EQ(host->bodyEvaluations("Root"), rootRuns);
    EXPECT_EQ(host->bodyEvaluations("ReadsNothing"), staticRuns);
    EXPECT_EQ(host->revision(), revision + 1);
    EXPECT_TRUE(inspect.find(Query::withText("a=3")).has_value());
}

TEST_F(ViewHostTest, TextFieldWritesItsBindingOnEveryKeystroke) {
    Published<std::string> name{""};
    std::vector<std::string> writes, changes;
    bool submitted = false;
    auto w = show(View("Form", [&](ViewContext& ctx) {
        const auto& current = ctx.read(name);
        return TextField("Your name", Binding<std::string>{[&] { return name.get(); },
                                                           [&](const std::string& v) {
                                                               writes.push_back(v);
                                                               name.set(v);
                                                           }})
            .onSubmit([&] { submitted = true; })
            .onChange(current, [&](const AnyValue&, const AnyValue& now) { changes.push_back(now.text()); })
            .accessibilityIdentifier("name");
    }));
    auto field = must(Query::id("name"));
    ASSERT_TRUE(field.type("Zoë👍"));
    EXPECT_EQ(writes, (std::vector<std::string>{"Z", "Zo", "Zoë", "Zoë👍"}));
    EXPECT_EQ(changes, writes);
    EXPECT_EQ(field.text(), "Zoë👍");
    ASSERT_TRUE(field.submit());
    EXPECT_TRUE(submitted);
}

TEST_F(ViewHostTest, SecureFieldNeverShowsItsText) {
    std::string secret;
    auto w = show(SecureField("Key", Binding<std::string>{[&] { return secret; },
                                                          [&](const std::string& v) { secret = v; }})
                      .accessibilityIdentifier("key"));
    ASSERT_TRUE(must(Query::id("key")).type("s3cr"));
    EXPECT_EQ(secret, "s3cr");
    EXPECT_EQ(must(Query::id("key")).text(), "\u2022\u2022\u2022\u2022");
    EXPECT_FALSE(inspect.find(Query::withText("s3cr")).has_value());
}

TEST_F(ViewHostTest, TaskRunsOnTheClockRestartsOnNewIdAndIsCancelledOnUnmount) {
    Published<int> taskId{1};
    Published<bool> shown{true};
    std::vector<std::string> log;
    auto w = show(View("Root", [&](ViewContext& ctx) {
        int id = ctx.read(taskId);
        return If(ctx.read(shown), Text("ticker").task(id, [&log, id](TaskContext task) -> UITask {
            log.push_back("start " + std::to_string(id));
            for (int i = 1;; ++i) {
                if (!co_await task.sleep(1s)) co_return;
                log.push_back(std::to_string(id) + ":" + std::to_string(i));
            }
        }));
    }));
    EXPECT_EQ(log, (std::vector<std::string>{"start 1"}));
    ui.advance(2500ms);
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "1:1", "1:2"}));

    taskId.set(2);
    ui.flush();
    ui.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"start 1", "1:1", "1:2", "start 2", "2:1"}));
    EXPECT_EQ(w->host()->runningTaskCount(), 1u);

    shown.set(false);
    ui.flush();
    ui.advance(5s);
    EXPECT_EQ(log.back(), "2:1");
    EXPECT_EQ(w->host()->runningTaskCount(), 0u);
}

TEST_F(ViewHostTest, AppearDisappearAndChangeActionsRunAroundCommits) {
    Published<bool> shown{true};
    Published<int> value{1};
    std::vector<std::string> log;
    auto w = show(View("Root", [&](ViewContext& ctx) {
        int v = ctx.read(value);
        return VStack(If(ctx.read(shown), Text("child")
                                              .onAppear([&] { log.push_back("appear"); })
                                              .onDisappear([&] { log.push_back("disappear"); })),
                      Text("value").onChange(v, [&](const AnyValue& o, const AnyValue& n) {
                          log.push_back(o.text() + "->" + n.text());
                      }));
    }));
    value.set(1);  // unchanged value: no change action
    ui.flush();
    value.set(2);
    ui.flush();
    shown.set(false);
    ui.flush();
    EXPECT_EQ(log, (std::vector<std::string>{"appear", "1->2", "disappear"}));
}

TEST_F(ViewHostTest, AnimatedTransactionsRecordCurveAndTransition) {
    Published<bool> expanded{false};
    Published<int> progress{0};
    auto w = show(View("Card", [&](ViewContext& ctx) {
        int p = ctx.read(progress);
        return VStack(Text("title"),
                      If(ctx.read(expanded), Text("details").transition(Transition::opacity().combined(Transition::scale(0.8)))
                                                 .accessibilityIdentifier("details")),
                      ProgressView(p / 10.0).animation(Animation::linear(0.2), p).accessibilityIdentifier("bar"));
    }));
    ui.withAnimation(Animation::spring(0.4, 0.8).delayed(0.1), [&] { expanded.set(true); });
    ui.flush();
    ASSERT_EQ(ui.transactions().size(), 1u);
    const auto& t = ui.transactions()[0];
    EXPECT_EQ(t.animation.curve, AnimationCurve::spring);
    EXPECT_DOUBLE_EQ(t.animation.duration, 0.4);
    EXPECT_DOUBLE_EQ(t.animation.delay, 0.1);
    auto* change = t.find("details");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->kind, TransactionChange::Kind::inserted);
    ASSERT_TRUE(change->transition.has_value());
    EXPECT_EQ(change->transition->describeInsertion(), "opacity+scale(0.80)");

    expanded.set(false);  // not animated: nothing recorded
    ui.flush();
    EXPECT_EQ(ui.transactions().size(), 1u);

    progress.set(5);  // the bar's own animation applies to its value change
    ui.flush();
    ASSERT_EQ(ui.transactions().size(), 2u);
    EXPECT_EQ(ui.transactions()[1].animation.curve, AnimationCurve::linear);
    EXPECT_NE(ui.transactions()[1].find("bar"), nullptr);
}

// A value-driven animation carries the views that enter and leave below
// it, with their transitions; views changed under different animations in
// one turn keep their own transactions.
TEST_F(ViewHostTest, ValueAnimationsAndPerViewAnimationsAreRecordedPerNode) {
    Published<bool> granted{false};
    auto w = show(View("Card", [&](ViewContext& ctx) {
        const bool g = ctx.read(granted);
        return HStack(Text("Title"),
                      If(g, Text("Done").transition(Transition::opacity().combined(Transition::scale(0.6)))
                                .accessibilityIdentifier("badge"),
                         Button("Allow", [] {}).transition(Transition::opacity()).accessibilityIdentifier("allow")))
            .animation(Animation::spring(0.35, 0.7), AnyValue(g));
    }));
    ui.clearTransactions();
    granted.set(true);
    ui.flush();
    ASSERT_EQ(ui.transactions().size(), 1u);
    const auto& t = ui.transactions()[0];
    EXPECT_EQ(t.animation, Animation::spring(0.35, 0.7));
    auto* badge = t.find("badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->kind, TransactionChange::Kind::inserted);
    EXPECT_EQ(badge->transition->describeInsertion(), "opacity+scale(0.60)");
    auto* allow = t.find("allow");
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->kind, TransactionChange::Kind::removed);
    EXPECT_EQ(allow->transition->describeRemoval(), "opacity");

    // Two views whose own state changes under animations of their own.
    auto staggered = [this](std::string name, double delay) {
        return View("Reveal", [this, name, delay](ViewContext& ctx) {
            auto shown = ctx.state("shown", false);
            return Text(name).opacity(shown.get() ? 1 : 0).onAppear([this, shown, delay] {
                ui.withAnimation(Animation::spring(0.55, 0.85).delayed(delay), [&] { shown.set(true); });
            });
        });
    };
    ui.clearTransactions();
    auto w2 = show(VStack(staggered("first", 0), staggered("second", 0.07)));
    std::vector<double> delays;
    for (const auto& r : ui.transactions()) {
        ASSERT_EQ(r.changes.size(), 1u);
        EXPECT_EQ(r.changes[0].kind, TransactionChange::Kind::updated);
        delays.push_back(r.animation.delay);
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, (std::vector<double>{0, 0.07}));
}

TEST_F(ViewHostTest, EnvironmentChangesReachViewsLive) {
    auto w = show(View("Themed", [](ViewContext& ctx) {
        const auto& env = ctx.environment();
        return VStack(Text(env.colorScheme == ColorScheme::dark ? "dark" : "light"),
                      Text(env.reduceMotion ? "still" : "moving"),
                      Text(env.highlightedItem.value_or("none")),
                      View("Inner", [](ViewContext& inner) {
                          auto* accent = inner.environment().get<std::string>("accentName");
                          return Text(accent ? *accent : "default");
                      }).environment("accentName", std::string("brand")));
    }));
    EXPECT_TRUE(inspect.find(Query::withText("light")).has_value());
    EXPECT_TRUE(inspect.find(Query::withText("brand")).has_value());
    ui.setColorScheme(ColorScheme::dark);
    ui.setReduceMotion(true);
    ui.setHighlightedItem("engine");
    ui.flush();
    EXPECT_TRUE(inspect.find(Query::withText("dark")).has_value());
    EXPECT_TRUE(inspect.find(Query::withText("still")).has_value());
    EXPECT_TRUE(inspect.find(Query::withText("engine")).has_value());
    auto text = must(Query::withText("dark"));
    EXPECT_GT(text.foreground().r, 0.9);  // primary text is light on dark
}

TEST_F(ViewHostTest, OwnedModelIsMadeOncePerViewLifetime) {
    struct Model {
        int instance;
    };
    int made = 0;
    Published<int> tick{0};
    auto w = show(View("Owner", [&](ViewContext& ctx) {
        ctx.read(tick);
        auto& model = ctx.model<Model>("model", [&] { return new Model{++made}; });
        return Text("model " + std::to_string(model.instance));
    }));
    tick.set(1);
    ui.flush();
    tick.set(2);
    ui.flush();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(inspect.find(Query::withText("model 1")).has_value());
}

TEST_F(ViewHostTest, ScrollToBringsAnAnchoredRowIntoView) {
    std::vector<int> rows(20);
    for (int i = 0; i < 20; ++i) rows[i] = i;
    Published<int> target{0};
    auto w = show(View("Scroller", [&](ViewContext& ctx) {
        int t = ctx.read(target);
        if (t > 0) ctx.scrollTo(AnyValue(t), UnitPoint::top());
        return ScrollView(VStack(VStackProps{HorizontalAlignment::leading, 0.0},
                                 ForEach(rows, [](int i) { return i; },
                                         [](int i) {
                                             return Rectangle().frame(80, 20).accessibilityIdentifier(
                                                 "row" + std::to_string(i));
                                         })))
            .frame(100, 100);
    }), Rect(0, 0, 100, 100), WindowConfig{.style = WindowStyle::borderless});
    EXPECT_EQ(must(Query::id("row10")).frame().minY(), 200);
    target.set(10);
    ui.flush();
    EXPECT_EQ(must(Query::id("row10")).frame().minY(), 0);
}

}  // namespace dravel::platform::ui::testing
