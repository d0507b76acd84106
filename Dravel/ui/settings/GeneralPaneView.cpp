#include "Dravel/ui/settings/GeneralPaneView.h"

#include "Dravel/input/PermissionManager.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsPaneScaffold.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

Node GeneralPaneView::body() const {
    SettingsWindowServices* s = &services;
    return View("GeneralPaneView", [s](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        ctx.observe(s->permissionManager.objectWillChange);
        const bool screenGranted = s->permissionManager.screenRecordingGranted();
        auto showReset = ctx.state<bool>("isShowingResetConfirmation", false);
        auto keyError = ctx.state<std::string>("keyDeletionError", "");
        auto loginTick = ctx.state<int>("loginItemRevision", 0);
        auto loginError = ctx.state<std::string>("loginItemError", "");

        auto row = [&](SettingsItem item, const char* title, std::string description, const char* symbol,
                       Binding<bool> binding, bool enabled = true) {
            Node content = HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 10},
                                  SettingsRowLabel{title, std::move(description), std::string(symbol)}.body(),
                                  Spacer(),
                                  Toggle(title, std::move(binding))
                                      .toggleStyle(ToggleStyle::switchStyle)
                                      .labelsHidden()
                                      .disabled(!enabled));
            return settingsItemAnchor(std::move(content), item);
        };
        auto flag = [&](const auto& setting, void (SuggestionSettingsModel::*set)(bool)) {
            const bool value = ui::observe(ctx, setting);
            return Binding<bool>{[value] { return value; }, [&m, set](const bool& v) { (m.*set)(v); }};
        };

        const bool fastMode = ui::observe(ctx, m.isFastModeEnabled());
        (void)loginTick.get();
        platform::LoginItemRegistering* login = &s->loginItem;

        std::vector<Node> sections;
        sections.push_back(Section(
            "Status",
            {row(SettingsItem::enableGlobally, "Enable Globally", "Turn Dravel off everywhere without quitting the app.",
                 "power", flag(m.isGloballyEnabled(), &SuggestionSettingsModel::setGloballyEnabled)),
             row(SettingsItem::openAtLogin, "Open at Login", "Start Dravel automatically when you log in to your Mac.",
                 "arrow.right.circle",
                 Binding<bool>{[login] { return login->isRegistered(); },
                               [login, loginTick, loginError](const bool& on) {
                                   auto result = on ? login->registerForLogin() : login->unregisterForLogin();
                                   loginError.set(result ? std::string() : result.error().description());
                                   loginTick.set(loginTick.get() + 1);
                               }})}));
        if (!loginError.get().empty())
            sections.back().children.push_back(Text("Open at Login could not be changed: " + loginError.get())
                                                   .font(Font::caption())
                                                   .foregroundStyle(Color::red_())
                                                   .lineLimit(std::nullopt));
        sections.push_back(Section(
            "Context",
            {screenGranted
                 ? row(SettingsItem::useScreenContext, "Use Screen Context",
                       "Help suggestions understand surrounding text using screenshots of the focused window.",
                       "text.viewfinder",
                       Binding<bool>{[fastMode] { return !fastMode; }, [&m](const bool& on) { m.setFastModeEnabled(!on); }})
                 : row(SettingsItem::useScreenContext, "Use Screen Context",
                       "Unavailable while Screen Recording is off. Grant permission to help suggestions understand "
                       "surrounding text.",
                       "text.viewfinder", Binding<bool>{[] { return false; }, [](const bool&) {}}, false),
             row(SettingsItem::includeClipboardContext, "Include Clipboard Context",
                 "Let suggestions reference whatever you most recently copied.", "doc.on.clipboard",
                 flag(m.isClipboardContextEnabled(), &SuggestionSettingsModel::setClipboardContextEnabled)),
             row(SettingsItem::includeAppContext, "Include App Context",
                 "Include the app and window name in suggestions. With an endpoint selected, this context is sent to "
                 "that server.",
                 "macwindow", flag(m.isSurfaceContextEnabled(), &SuggestionSettingsModel::setSurfaceContextEnabled))}));
        sections.push_back(Section(
            "Suggestions",
            {row(SettingsItem::predictAheadWhileTyping, "Predict Ahead While Typing",
                 "Keep on-device predictions ready as you type, then show matching suggestions when you pause. May use "
                 "more power. Applies to Apple Intelligence and Open Source models.",
                 "bolt.horizontal.circle",
                 flag(m.predictAheadWhileTyping(), &SuggestionSettingsModel::setPredictAheadWhileTyping)),
             row(SettingsItem::suggestWithinWords, "Suggest While Typing a Word",
                 "Show new suggestions before you finish a word. Turn off to wait for a space or punctuation. "
                 "Suggestions already on screen still follow your typing.",
                 "text.cursor", flag(m.suggestWithinWords(), &SuggestionSettingsModel::setSuggestWithinWords)),
             row(SettingsItem::showFollowingWords, "Show Following Words",
                 "Preview the phrase after the current word. Turn off to see one word at a time; the next words stay "
                 "ready as you finish typing or accept each word.",
                 "text.word.spacing", flag(m.showFollowingWords(), &SuggestionSettingsModel::setShowFollowingWords)),
             row(SettingsItem::allowMultiLine, "Allow Multi-line Suggestions",
                 "Allow continuations that span more than one line. Off keeps suggestions to a single line.",
                 "text.alignleft", flag(m.isMultiLineEnabled(), &SuggestionSettingsModel::setMultiLineEnabled)),
             row(SettingsItem::inlineMacros, "Inline Macros",
                 "Type / then a macro: dates (today, tmrw, next-fri), math (5+5=), units (10km to mi), currency ($100 "
                 "to eur), or random (dice, random(1,6)). Then press your accept-word shortcut to insert the result.",
                 "slash.circle", flag(m.isMacroExpansionEnabled(), &SuggestionSettingsModel::setMacroExpansionEnabled))}));
        auto welcome = s->onShowWelcome;
        sections.push_back(Section(
            "Help", {settingsItemAnchor(
                        HStack(HStackProps{.spacing = 10},
                               SettingsRowLabel{"Onboarding", "Replay the first-run setup walkthrough.",
                                                std::string("graduationcap")}
                                   .body(),
                               Spacer(), Button("Open Welcome Guide", [welcome] {
                                   if (welcome) welcome();
                               })),
                        SettingsItem::onboarding)}));
        sections.push_back(Section(
            "Reset",
            {settingsItemAnchor(
                HStack(HStackProps{.spacing = 10},
                       SettingsRowLabel{"Reset All Settings",
                                        "Restore every Dravel setting to its original default. This does not change "
                                        "macOS permissions, your Open at Login choice, or your accepted-word count.",
                                        std::string("arrow.counterclockwise")}
                           .body(),
                       Spacer(),
                       Button("Reset All Settings\u2026", [showReset] { showReset.set(true); })
                           .foregroundStyle(Color::red_())),
                SettingsItem::resetAllSettings)}));

        Node page = SettingsPaneScaffold{std::nullopt, std::move(sections)}.body();
        page = confirmationDialog(std::move(page), resetTitle, showReset.binding(), resetMessage,
                                  {{"Reset All Settings", DialogButton::Role::destructive,
                                    [&m, keyError] {
                                        if (auto result = m.resetToDefaults(); !result) keyError.set(result.error());
                                    }},
                                   {"Cancel", DialogButton::Role::cancel, {}}});
        Binding<bool> showKeyError{[keyError] { return !keyError.get().empty(); },
                                   [keyError](const bool& shown) {
                                       if (!shown) keyError.set("");
                                   }};
        return alert(Group(std::move(page)), keyNotDeletedTitle, showKeyError,
                     keyError.get() + " Remove the key in the Engine & Model settings or in Keychain Access.");
    });
}

}  // namespace dravel
