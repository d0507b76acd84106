#include "Dravel/onboarding/ui/WelcomeView.h"

#include "Dravel/input/PermissionManager.h"
#include "Dravel/onboarding/WelcomeFlowModel.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/onboarding/ui/WelcomeKeybindStepView.h"
#include "Dravel/onboarding/ui/WelcomePersonalizeStepView.h"
#include "Dravel/onboarding/ui/WelcomeStepViews.h"
#include "Dravel/onboarding/ui/WelcomeTemplateStepView.h"
#include "Dravel/input/SystemInlinePredictionMonitor.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <string>

namespace dravel {

using namespace platform::ui;

namespace {

Node permissionRow(const char* title, const char* detail, bool granted, bool required) {
    return onboardingCard(
        HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 12},
               Symbol(granted ? "checkmark.circle.fill" : "circle")
                   .font(Font::system(16, FontWeight::semibold))
                   .foregroundStyle(granted ? Paint(Color::green_()) : Paint::secondary()),
               VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                      Text(std::string(title) + (required ? "" : " (optional)"))
                          .font(Font::system(14, FontWeight::semibold, FontDesign::rounded)),
                      Text(detail).font(Font::system(12)).foregroundStyle(Paint::secondary()).fixedSize(false, true))
                   .layoutPriority(1),
               Spacer(0), Text(granted ? "Granted" : "Not granted").font(Font::system(12)).foregroundStyle(Paint::secondary()))
            .padding(14),
        12);
}

}  // namespace

Node WelcomeView::fallbackPermissionStep(PermissionManager& permissions) {
    PermissionManager* p = &permissions;
    return View("WelcomePermissionStepFallback", [p](ViewContext& ctx) {
        auto tick = ctx.state<int>("tick", 0);
        ctx.model<platform::Subscription>("accessibility", [&] {
            return new platform::Subscription(p->accessibilityGrantedPublisher([tick](bool) { tick.set(tick.get() + 1); }));
        });
        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 24},
                      onboardingReveal(OnboardingStepHeader("lock.shield.fill", brandAccent(), "Two quick permissions",
                                                            "Dravel needs to read the field you're typing in and watch "
                                                            "for the accept key.\nThe optional one unlocks smarter, "
                                                            "screen-aware suggestions."),
                                       0),
                      onboardingReveal(permissionRow("Accessibility",
                                                     "Reads the field you type in and watches for the accept key.",
                                                     p->accessibilityGranted(), true),
                                       1),
                      onboardingReveal(permissionRow("Screen Recording",
                                                     "Lets suggestions use the text around the field.",
                                                     p->screenRecordingGranted(), false),
                                       2));
    });
}

Node WelcomeView::body() const {
    WelcomeFlowModel* f = &flow;
    WelcomeServices* s = &services;
    LocalKeyEventMonitors* monitors = &keyMonitors;
    return View("WelcomeView", [f, s, monitors](ViewContext& ctx) {
        ctx.read(f->revision());
        UIRuntime* runtime = &ctx.runtime();
        const WelcomeStep step = f->step();

        Node content = Text("");
        switch (step) {
            case WelcomeStep::welcome:
                content = WelcomeStepContent{[f] {
                              if (auto following = next(f->step())) f->go(*following);
                          }}
                              .body()
                              .padding(36);
                break;
            case WelcomeStep::permissions:
                content = s->permissions.permissionStep ? s->permissions.permissionStep()
                                                        : fallbackPermissionStep(s->permissionManager);
                break;
            case WelcomeStep::templateStep:
                content = WelcomeTemplateStepView{s->modelDownloadManager,
                                                  s->foundationModelAvailabilityService,
                                                  f->hardware(),
                                                  f->selectedEngine(),
                                                  f->selectedTemplate(),
                                                  [f](SuggestionEngineKind e) { f->selectEngine(e); },
                                                  [f](OnboardingTemplate t) { f->selectTemplate(t); },
                                                  f->templateDownloadActionTitle(),
                                                  [f] { f->startTemplateDownload(); }}
                              .body();
                break;
            case WelcomeStep::personalize: content = WelcomePersonalizeStepView{s->suggestionSettings}.body(); break;
            case WelcomeStep::keybind:
                content = WelcomeKeybindStepView{s->suggestionSettings, *monitors, s->runLoop,
                                                 s->makeInlinePredictionMonitor,
                                                 [runtime] {
                                                     runtime->openURL(
                                                         std::string(SystemInlinePredictionMonitor::keyboardSettingsURL));
                                                 }}
                              .body();
                break;
            case WelcomeStep::done:
                content = DoneStepContent{s->suggestionSettings,
                                          f->templateDownloadState(),
                                          [f] { f->finish(); },
                                          f->templateDownloadActionTitle(),
                                          [f] { f->startTemplateDownload(); },
                                          OnboardingFeatureShowcase{true, false, s->makeMacroExamples,
                                                                    s->macroReferenceGroups}}
                              .body();
                break;
        }
        if (auto bar = f->navigation()) {
            WelcomeNavigation navigation{bar->canContinue, bar->continueTitle, bar->disabledHint,
                                         bar->hasBack ? std::function<void()>([f] { f->goBack(); })
                                                      : std::function<void()>(),
                                         [f] { f->continueFromCurrentStep(); }};
            content = VStack(VStackProps{.spacing = 0},
                             ScrollView(std::move(content)
                                            .padding(Edges::horizontal(), 36)
                                            .padding(Edges::top(), 18)
                                            .padding(Edges::bottom(), 16)
                                            .maxWidth()),
                             navigation.body()
                                 .padding(Edges::horizontal(), 36)
                                 .padding(Edges::top(), 8)
                                 .padding(Edges::bottom(), 26));
        }
        const Transition forward = Transition::asymmetric(Transition::move(Edge::trailing).combined(Transition::opacity()),
                                                          Transition::move(Edge::leading).combined(Transition::opacity()));
        const Transition backward = Transition::asymmetric(Transition::move(Edge::leading).combined(Transition::opacity()),
                                                           Transition::move(Edge::trailing).combined(Transition::opacity()));
        std::vector<Node> column;
        if (auto position = progressPosition(step))
            column.push_back(OnboardingProgressPips(*position, static_cast<int>(progressSteps().size()))
                                 .padding(Edges::top(), 26)
                                 .transition(Transition::opacity()));
        column.push_back(ZStack(std::move(content)
                                    .id(AnyValue(std::string(toString(step))))
                                    .transition(f->navigatesForward() ? forward : backward)
                                    .accessibilityIdentifier(stepIdentifierPrefix + std::string(toString(step))))
                             .frame(mod::FlexFrame{.maxHeight = infinity}));
        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 0}, std::move(column))
            .frame(mod::FlexFrame{.minWidth = 640, .maxWidth = 640, .maxHeight = infinity})
            .background(OnboardingBackdrop())
            .onAppear([f] { f->appear(); });
    });
}

}  // namespace dravel
