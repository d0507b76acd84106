#include "Dravel/ui/settings/AboutPaneView.h"

#include "Dravel/ui/settings/AcknowledgementsView.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"

#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

std::string AboutPaneView::versionText(const std::optional<std::string>& version,
                                       const std::optional<std::string>& build) {
    const bool hasVersion = version && !version->empty();
    const bool hasBuild = build && !build->empty();
    if (hasVersion && (!hasBuild || *build == *version)) return "Version " + *version;
    if (hasVersion) return "Version " + *version + " (" + *build + ")";
    if (hasBuild) return "Build " + *build;
    return "Unknown version";
}

namespace {

Node resourceLink(std::string_view address, const char* title, const char* symbol, SettingsItem item) {
    if (!AcknowledgementsView::isLinkable(std::string(address))) return Node{};
    return settingsItemAnchor(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                     Symbol(symbol).foregroundStyle(Paint::secondary()).frame(20, std::nullopt)
                                         .accessibilityHidden(),
                                     Link(title, std::string(address)), Spacer()),
                              item);
}

}  // namespace

Node AboutPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("AboutPaneView", [s](ViewContext& ctx) {
        auto showingAcknowledgements = ctx.state<bool>("isShowingAcknowledgements", false);
        UIRuntime* runtime = &ctx.runtime();
        const bool updaterStarted = s->isUpdaterStarted && s->isUpdaterStarted();
        const std::string name = s->bundleName && !s->bundleName->empty() ? *s->bundleName : "Dravel";

        std::vector<Node> sections;
        // Identity and the update check.
        // Without a running updater (no update feed in this build) there is
        // nothing to check: the reason stands where the button would.
        Node check = updaterStarted ? Button(Label("Check for Updates", "arrow.triangle.2.circlepath"),
                                             [s] {
                                                 if (s->checkForUpdates) s->checkForUpdates();
                                             })
                                          .accessibilityIdentifier("settings.about.check-for-updates")
                                    : Text(s->updatesUnavailableHelp)
                                          .font(Font::caption())
                                          .foregroundStyle(Paint::secondary())
                                          .lineLimit(std::nullopt)
                                          .fixedSize(false, true)
                                          .frame(mod::FlexFrame{.maxWidth = 180})
                                          .accessibilityIdentifier("settings.about.updates-unavailable");
        sections.push_back(Section(
            "", {settingsItemAnchor(
                    HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 12},
                           Image("DravelLogo").resizable().frame(40, 40).clipShape(Shape::roundedRectangle(9)),
                           VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2},
                                  Text(name).font(Font::system(16, FontWeight::semibold, FontDesign::rounded)),
                                  Text(tagline)
                                      .font(Font::system(12, FontWeight::regular, FontDesign::rounded))
                                      .foregroundStyle(Paint::secondary()),
                                  Text(versionText(s->shortVersion, s->buildNumber))
                                      .font(Font::system(11, FontWeight::regular, FontDesign::rounded))
                                      .foregroundStyle(Paint::secondary())
                                      .accessibilityIdentifier("settings.about.version")),
                           Spacer(12), std::move(check))
                        .padding(Edges::vertical(), 4),
                    SettingsItem::checkForUpdates)}));

        // Support.
        std::vector<Node> support;
        support.push_back(
            VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                   Text("Dravel started from a simple belief: AI should run on your device, respect your privacy, and "
                        "remain open to everyone.")
                       .lineLimit(std::nullopt)
                       .fixedSize(false, true),
                   Text("We're building Dravel in our spare time, one release at a time. If Dravel has helped you, "
                        "your support helps us keep improving it.")
                       .lineLimit(std::nullopt)
                       .fixedSize(false, true))
                .foregroundStyle(Paint::secondary()));
        if (AcknowledgementsView::isLinkable(std::string(donationAddress))) {
            const std::string address(donationAddress);
            support.push_back(Button(Label("Support Dravel", "heart.fill").foregroundStyle(Paint(Color::white())),
                                     [runtime, address] { runtime->openURL(address); })
                                  .buttonStyle(ButtonStyle::borderedProminent)
                                  .tint(Color::blue_())
                                  .accessibilityIdentifier("settings.about.support"));
        }
        sections.push_back(Section(
            "Support", {settingsItemAnchor(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 12},
                                                  std::move(support)),
                                           SettingsItem::support)}));

        // Resources.
        sections.push_back(Section(
            "Resources",
            {resourceLink(repositoryAddress, "GitHub Repository", "chevron.left.forwardslash.chevron.right",
                          SettingsItem::githubRepository),
             resourceLink(wikiAddress, "Wiki & Contributor Guide", "book", SettingsItem::wiki),
             settingsItemAnchor(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                       Symbol("doc.text").foregroundStyle(Paint::secondary()).frame(20, std::nullopt)
                                           .accessibilityHidden(),
                                       Button(Text("Acknowledgements").foregroundStyle(Paint::tint()),
                                              [showingAcknowledgements] {
                                           showingAcknowledgements.set(true);
                                       })
                                           .buttonStyle(ButtonStyle::link)
                                           .accessibilityIdentifier("settings.about.acknowledgements"),
                                       Spacer()),
                                SettingsItem::acknowledgements)}));

        // Uninstall.
        sections.push_back(Section(
            "Uninstall",
            {settingsItemAnchor(Text("Remove Dravel from Applications. To fully clean up model data, delete " +
                                     s->applicationSupportFolder + ".")
                                    .font(Font::caption())
                                    .foregroundStyle(Paint::secondary())
                                    .lineLimit(std::nullopt)
                                    .fixedSize(false, true),
                                SettingsItem::uninstall)}));

        return SettingsPaneScaffold{std::nullopt, std::move(sections)}.body().sheet(
            showingAcknowledgements.binding(),
            AcknowledgementsView{[showingAcknowledgements] { showingAcknowledgements.set(false); }}.body());
    });
}

}  // namespace dravel
