#include "Dravel/onboarding/ui/TemplateCard.h"

#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/ui/controls/BrandColors.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

#include <memory>
#include <optional>

namespace dravel {

using namespace platform::ui;

namespace {

struct Presentation {
    const char* name;
    const char* tagline;
    const char* description;
    const char* symbol;
    Color tint;
};

Presentation presentation(OnboardingTemplate t) {
    switch (t) {
        case OnboardingTemplate::quick:
            return {"Quick", "Fast and lightweight",
                    "Short, snappy completions that keep up with fast typing and stay light on resources.", "hare.fill",
                    Color::green_()};
        case OnboardingTemplate::everyday:
            return {"Everyday", "Balanced for daily writing", "A balance of speed and quality for everyday writing.",
                    "sparkles", brandAccent()};
        case OnboardingTemplate::powerful:
            return {"Powerful", "Highest quality", "Longer suggestions and higher quality on harder prompts.",
                    "bolt.fill", Color::named(Color::Semantic::purple)};
        case OnboardingTemplate::custom:
            return {"Custom", "Keep your settings, or start from defaults",
                    "Returning users keep every setting they've already tuned. New users start from Dravel's lean "
                    "defaults and fine-tune length, model, and behavior in Settings.",
                    "slider.horizontal.3", Color::gray()};
    }
    return {"", "", "", "", Color::gray()};
}

// What the chosen card says of its model; nothing while it is not asked for.
std::optional<Node> downloadStatus(const ModelDownloadState& state) {
    using K = ModelDownloadState::Kind;
    const Node status = Text(state.statusText()).font(Font::system(11)).foregroundStyle(Paint::secondary());
    switch (state.kind) {
        case K::downloading: {
            Node bar = state.progress ? ProgressView(*state.progress).tint(brandAccent())
                                      : ProgressView().progressViewStyle(ProgressStyle::spinner);
            return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 4}, std::move(bar), status);
        }
        case K::paused:
            if (!state.progress) return status;
            return VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 4},
                          ProgressView(*state.progress).tint(Color::secondary()), status);
        case K::failed:
            return WrappingLabel(state.message, "exclamationmark.triangle.fill")
                .font(Font::system(11))
                .foregroundStyle(Color::orange());
        case K::idle: return std::nullopt;
        case K::downloaded:
            return Label("Model ready", "checkmark.circle.fill")
                .font(Font::system(11, FontWeight::medium))
                .foregroundStyle(Color::green_());
    }
    return status;
}

}  // namespace

std::string TemplateCard::identifier(OnboardingTemplate t) { return "onboarding.template." + std::string(rawValue(t)); }

std::string TemplateCard::name(OnboardingTemplate t) { return presentation(t).name; }

std::string TemplateCard::engineText(const ResolvedTemplatePlan& plan) {
    switch (plan.engine) {
        case SuggestionEngineKind::appleIntelligence: return "Apple Intelligence \u00B7 built into macOS";
        case SuggestionEngineKind::llamaOpenSource: {
            if (!plan.modelToDownload) return "Local model";
            return plan.modelToDownload->displayName + " \u00B7 " + approximateSizeLabel(*plan.modelToDownload) +
                   " download";
        }
        case SuggestionEngineKind::openAICompatible: return "Local endpoint \u00B7 configure later in Settings";
    }
    return "";
}

Node RecommendedBadge() {
    return Text("Recommended")
        .font(Font::system(10, FontWeight::semibold))
        .foregroundStyle(Color::white())
        .padding(Edges::horizontal(), 7)
        .padding(Edges::vertical(), 2)
        .background(Capsule().fill(Paint::linearGradient(std::vector<Color>{brandAccentLight(), brandAccent()},
                                                         UnitPoint::topLeading(), UnitPoint::bottomTrailing())))
        .accessibilityIdentifier("onboarding.template.recommended");
}

Node TemplateCard::body() const {
    auto card = std::make_shared<const TemplateCard>(*this);
    return View("TemplateCard", [card](ViewContext& ctx) {
        auto expanded = ctx.state<bool>("isFeatureListExpanded", false);
        UIRuntime* runtime = &ctx.runtime();
        const auto& c = *card;
        const bool disabled = c.availability.isDisabled;
        const bool active = c.isSelected && !disabled;
        const Presentation p = presentation(c.templateKind);
        const std::string id = identifier(c.templateKind);

        std::vector<Node> nameRow;
        nameRow.push_back(Text(p.name)
                              .font(Font::system(15, FontWeight::semibold, FontDesign::rounded))
                              .foregroundStyle(disabled ? Paint::tertiary() : Paint::primary()));
        if (c.availability.isRecommended) nameRow.push_back(RecommendedBadge());
        std::vector<Node> header;
        header.push_back(OnboardingIconTile(p.symbol, disabled ? Color::gray() : p.tint, 38));
        header.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                                HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, std::move(nameRow)),
                                Text(p.tagline).font(Font::system(12)).foregroundStyle(Paint::secondary())));
        header.push_back(Spacer(0));
        if (active)
            header.push_back(Symbol("checkmark.circle.fill")
                                 .font(Font::system(19))
                                 .foregroundStyle(brandAccent())
                                 .transition(Transition::opacity().combined(Transition::scale(0.6)))
                                 .accessibilityIdentifier(id + ".checkmark"));

        const char* engineSymbol = c.plan.engine == SuggestionEngineKind::appleIntelligence ? "apple.logo"
                                   : c.plan.engine == SuggestionEngineKind::llamaOpenSource ? "cpu.fill"
                                                                                              : "network";
        std::vector<Node> content;
        content.push_back(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 14}, std::move(header)));
        content.push_back(Text(p.description).font(Font::system(12)).foregroundStyle(Paint::secondary()).fixedSize(false, true));
        content.push_back(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
                                 Symbol(engineSymbol).font(Font::system(11)),
                                 Text(engineText(c.plan)).font(Font::system(11, FontWeight::medium)))
                              .foregroundStyle(Paint::tertiary())
                              .accessibilityIdentifier(id + ".engine"));
        if (c.availability.warning)
            content.push_back(WrappingLabel(*c.availability.warning, "exclamationmark.triangle.fill")
                                  .font(Font::system(11))
                                  .foregroundStyle(disabled ? Paint::secondary() : Paint(Color::orange()))
                                  .accessibilityIdentifier(id + ".warning"));
        if (c.isSelected && c.downloadState)
            if (auto status = downloadStatus(*c.downloadState))
                content.push_back(std::move(*status).accessibilityIdentifier(id + ".download"));

        Node bodyButton =
            Button(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 10}, std::move(content))
                       .padding(16)
                       .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()})
                       .contentShape(Shape::rectangle()),
                   c.onTap)
                .buttonStyle(ButtonStyle::plain)
                .disabled(disabled)
                // The body stands for the card: its ring goes round the card.
                .focusRingOnArea()
                .accessibilityIdentifier(id + ".choose");

        // The model is fetched only from its own button, outside the card's
        // body: choosing the card fetches nothing.
        std::optional<Node> downloadButton;
        if (c.isSelected && c.downloadActionTitle && c.onDownload)
            downloadButton = Button(*c.downloadActionTitle, c.onDownload)
                                 .buttonStyle(ButtonStyle::borderedProminent)
                                 .tint(brandAccent())
                                 .foregroundStyle(Color::white())
                                 .padding(Edges::horizontal(), 16)
                                 .padding(Edges::bottom(), 14)
                                 .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()})
                                 .accessibilityIdentifier(downloadIdentifier(c.templateKind));

        std::vector<Node> features;
        for (const auto& row : featureRows(c.templateKind)) {
            Node symbol = row.value.kind == OnboardingTemplateFeatureValue::Kind::enabled
                              ? Symbol("checkmark").font(Font::system(10, FontWeight::semibold)).foregroundStyle(brandAccent())
                          : row.value.kind == OnboardingTemplateFeatureValue::Kind::disabled
                              ? Symbol("minus").font(Font::system(10, FontWeight::semibold)).foregroundStyle(Paint::tertiary())
                              : Symbol("slider.horizontal.3").font(Font::system(10, FontWeight::medium)).foregroundStyle(Paint::tertiary());
            std::vector<Node> line;
            line.push_back(std::move(symbol).frame(14, std::nullopt));
            line.push_back(Text(row.title).font(Font::system(11)).foregroundStyle(Paint::secondary()));
            line.push_back(Spacer(4));
            if (row.value.kind == OnboardingTemplateFeatureValue::Kind::detail)
                line.push_back(Text(row.value.detail).font(Font::system(11, FontWeight::medium)).foregroundStyle(Paint::secondary()));
            Node n = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, std::move(line));
            n.key = AnyValue(row.title);
            features.push_back(std::move(n));
        }
        const bool open = expanded.get();
        std::vector<Node> section;
        section.push_back(Divider().opacity(0.4));
        section.push_back(
            Button(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
                          Text(open ? "Hide details" : "What's included")
                              .font(Font::system(11, FontWeight::medium))
                              .foregroundStyle(Paint::secondary()),
                          Symbol("chevron.down")
                              .font(Font::system(9, FontWeight::semibold))
                              .foregroundStyle(Paint::secondary())
                              .rotationEffect(open ? 0 : -90),
                          Spacer(0))
                       .padding(Edges::horizontal(), 16)
                       .padding(Edges::vertical(), 9)
                       .contentShape(Shape::rectangle()),
                   [expanded, runtime] {
                       runtime->withAnimation(Animation::easeInOut(0.18), [&] { expanded.set(!expanded.get()); });
                   })
                .buttonStyle(ButtonStyle::plain)
                .accessibilityIdentifier(id + ".features"));
        if (open)
            section.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 6}, std::move(features))
                                  .padding(Edges::horizontal(), 16)
                                  .padding(Edges::bottom(), 12)
                                  .transition(Transition::move(Edge::top).combined(Transition::opacity())));
        Node featureSection = VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 0}, std::move(section));

        Node background = active ? ZStack(RoundedRectangle(16)
                                              .fill(Paint::ofMaterial(Material::regular))
                                              .shadow(brandAccent().opacity(0.18), 7, 0, 1),
                                          RoundedRectangle(16).fill(brandAccent().opacity(0.06)))
                                 : ZStack(RoundedRectangle(16)
                                              .fill(Paint::ofMaterial(Material::regular))
                                              .shadow(Color::rgb(0, 0, 0, 0.07), 3, 0, 1));
        Node border = active ? RoundedRectangle(16).stroke(brandAccent().opacity(0.55), 1.5)
                             : RoundedRectangle(16).stroke(Paint::primary().withOpacity(0.07), 0.5);
        std::vector<Node> rows;
        rows.push_back(std::move(bodyButton));
        if (downloadButton) rows.push_back(std::move(*downloadButton));
        rows.push_back(std::move(featureSection));
        return VStack(VStackProps{.alignment = HorizontalAlignment::center, .spacing = 0}, std::move(rows))
            .background(std::move(background))
            .overlay(std::move(border))
            .focusRingArea(Shape::roundedRectangle(16))
            .opacity(disabled ? 0.55 : 1)
            .animation(Animation::spring(0.3, 0.8), AnyValue(active))
            .accessibilityIdentifier(id);
    });
}

}  // namespace dravel
