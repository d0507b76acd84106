#include "Dravel/onboarding/ui/WelcomeStepViews.h"

#include "Dravel/onboarding/DoneStepSummary.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/onboarding/ui/WelcomeHeroDemo.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/BrandColors.h"
#include "Dravel/ui/controls/ViewObservation.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>

namespace dravel {

using namespace platform::ui;

Node WelcomeFeatureChip(const std::string& systemImage, const std::string& label) {
    return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 5},
                  Symbol(systemImage).font(Font::system(10, FontWeight::semibold)).foregroundStyle(brandAccent()),
                  Text(label)
                      .font(Font::system(11, FontWeight::medium, FontDesign::rounded))
                      .foregroundStyle(Paint::secondary()))
        .padding(Edges::horizontal(), 10)
        .padding(Edges::vertical(), 5)
        .background(Capsule().fill(Paint::quaternary().withOpacity(0.5)))
        .overlay(Capsule().stroke(Paint::primary().withOpacity(0.06), 0.5));
}

Node WelcomeStepContent::body() const {
    return VStack(
        VStackProps{.spacing = 0}, Spacer(0),
        VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
               onboardingReveal(Image("DravelLogo")
                                    .resizable()
                                    .frame(84, 84)
                                    .clipShape(Shape::roundedRectangle(19))
                                    .shadow(brandAccent().opacity(0.45), 22, 0, 8),
                                0),
               onboardingReveal(VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 8},
                                       Text("Welcome to Dravel").font(Font::system(30, FontWeight::bold, FontDesign::rounded)),
                                       Text("Ghost-text autocomplete in every app,\ngenerated entirely on your Mac.")
                                           .font(Font::system(15, FontWeight::regular, FontDesign::rounded))
                                           .foregroundStyle(Paint::secondary())
                                           .multilineTextAlignment(HorizontalAlignment::center)),
                                1),
               onboardingReveal(WelcomeHeroDemo{}.body().frame(mod::FlexFrame{.maxWidth = 440}), 2),
               onboardingReveal(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                       WelcomeFeatureChip("lock.fill", "Local-first"),
                                       WelcomeFeatureChip("chevron.left.forwardslash.chevron.right", "Open source"),
                                       WelcomeFeatureChip("macwindow", "Works everywhere")),
                                3),
               onboardingReveal(WelcomeButton("Get Started", onGetStarted)
                                    .accessibilityIdentifier(getStartedIdentifier)
                                    .padding(Edges::top(), 4),
                                4)),
        Spacer(0));
}

Node DoneStepContent::body() const {
    auto content = std::make_shared<const DoneStepContent>(*this);
    return View("DoneStepContent", [content](ViewContext& ctx) {
        const auto& c = *content;
        SuggestionSettingsModel& m = c.suggestionSettings;
        const auto acceptWord = ui::observe(ctx, m.shortcuts().acceptanceBinding());
        const auto full = ui::observe(ctx, m.shortcuts().fullAcceptanceShortcut());
        // Where the desktop shows no status item, there is no icon to click.
        const bool noStatusArea = ctx.read(ctx.runtime().statusAreaShown()) == std::optional<bool>(false);

        Node badge = ZStack(Circle()
                                .fill(Paint::linearGradient(std::vector<Color>{Color::green_().opacity(0.8), Color::green_()},
                                                            UnitPoint::top(), UnitPoint::bottom()))
                                .shadow(Color::green_().opacity(0.4), 18, 0, 6),
                            Symbol("checkmark").font(Font::system(30, FontWeight::bold)).foregroundStyle(Color::white()))
                         .frame(72, 72);
        const bool failed = c.downloadState && c.downloadState->kind == ModelDownloadState::Kind::failed;
        if (failed)
            badge = ZStack(Circle().fill(Color::orange()).shadow(Color::orange().opacity(0.4), 18, 0, 6),
                           Symbol("exclamationmark").font(Font::system(30, FontWeight::bold)).foregroundStyle(Color::white()))
                        .frame(72, 72);

        Node menuBarCard =
            onboardingCard(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 14},
                                  ZStack(RoundedRectangle(8).fill(Paint::quaternary().withOpacity(0.55)),
                                         Image("MenuBarCatIcon").resizable().frame(std::nullopt, 18).foregroundStyle(Paint::primary()))
                                      .frame(44, 30),
                                  VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                                         Text(noStatusArea ? DoneStepContent::noStatusAreaTitle
                                                           : "Dravel lives in your menu bar")
                                             .font(Font::system(13, FontWeight::semibold, FontDesign::rounded))
                                             .accessibilityIdentifier(DoneStepContent::menuCardTitleIdentifier),
                                         Text(noStatusArea
                                                  ? DoneStepContent::noStatusAreaText
                                                  : "Click the cat to pause suggestions, switch models, or open Settings.")
                                             .font(Font::system(12))
                                             .foregroundStyle(Paint::secondary())
                                             .lineLimit(std::nullopt)
                                             .fixedSize(false, true)
                                             .accessibilityIdentifier(DoneStepContent::menuCardTextIdentifier))
                                      // The words take the card's width (no spacer shares it).
                                      .maxWidth(infinity, Alignment::leading()))
                               .padding(14),
                           12);

        std::vector<Node> footer;
        if (auto status = DoneStepSummary::modelStatus(c.downloadState)) {
            using K = DoneStepSummary::ModelStatus::Kind;
            Node line = Text("");
            switch (status->kind) {
                case K::downloading:
                    line = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
                                  ProgressView().progressViewStyle(ProgressStyle::spinner).controlSize(ControlSize::small),
                                  Text(status->text).font(Font::system(12)).foregroundStyle(Paint::secondary()));
                    break;
                case K::notDownloaded:
                case K::paused: {
                    std::vector<Node> rows;
                    rows.push_back(Text(status->text).font(Font::system(12)).foregroundStyle(Paint::secondary()));
                    if (c.retryTitle)
                        rows.push_back(Button(*c.retryTitle, c.onRetryDownload)
                                           .controlSize(ControlSize::small)
                                           .accessibilityIdentifier(retryIdentifier));
                    line = VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 6}, std::move(rows));
                    break;
                }
                case K::ready:
                    line = Label(status->text, "checkmark.circle.fill")
                               .font(Font::system(12, FontWeight::medium))
                               .foregroundStyle(Color::green_());
                    break;
                case K::failed: {
                    // However long the reason, it wraps within the page.
                    std::vector<Node> rows;
                    rows.push_back(WrappingLabel(status->text, "exclamationmark.triangle.fill", HorizontalAlignment::center)
                                       .font(Font::system(12))
                                       .foregroundStyle(Color::orange()));
                    if (c.retryTitle)
                        rows.push_back(Button(*c.retryTitle, c.onRetryDownload)
                                           .controlSize(ControlSize::small)
                                           .accessibilityIdentifier(retryIdentifier));
                    line = VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 6}, std::move(rows));
                    break;
                }
            }
            footer.push_back(std::move(line).accessibilityIdentifier(statusIdentifier));
        }
        footer.push_back(WelcomeButton("Start Using Dravel", c.onFinish).accessibilityIdentifier(finishIdentifier));

        return VStack(
            VStackProps{.spacing = 0},
            ScrollView(VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
                              onboardingReveal(std::move(badge), 0),
                              onboardingReveal(VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 8},
                                                      Text(DoneStepSummary::title(c.downloadState))
                                                          .font(Font::system(28, FontWeight::bold, FontDesign::rounded))
                                                          .accessibilityIdentifier(titleIdentifier),
                                                      Text(DoneStepSummary::acceptKeySentence(acceptWord, full))
                                                          .font(Font::system(15, FontWeight::regular, FontDesign::rounded))
                                                          .foregroundStyle(Paint::secondary())
                                                          .multilineTextAlignment(HorizontalAlignment::center)
                                                          .accessibilityIdentifier(sentenceIdentifier)),
                                               1),
                              onboardingReveal(std::move(menuBarCard), 2),
                              onboardingReveal(c.showcase.body(), 3))
                           .padding(Edges::horizontal(), 36)
                           .padding(Edges::top(), 40)
                           .padding(Edges::bottom(), 16)),
            onboardingReveal(VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 12}, std::move(footer))
                                 .padding(Edges::horizontal(), 36)
                                 .padding(Edges::top(), 8)
                                 .padding(Edges::bottom(), 26),
                             4));
    });
}

}  // namespace dravel
