#include "Dravel/app/menubar/MenuBarView.h"

#include "Dravel/base/ApplicationBundleMetadata.h"
#include "Dravel/base/DeviceInfo.h"
#include "Dravel/writing/InlinePredictionNudge.h"
#include "Dravel/app/menubar/MenuBarPopoverDismisser.h"
#include "Dravel/app/updates/AppUpdateManager.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <algorithm>
#include <memory>

namespace dravel {

using namespace platform::ui;

namespace {

std::string_view engineTitle(SuggestionEngineKind engine) {
    switch (engine) {
    case SuggestionEngineKind::appleIntelligence: return "Apple Intelligence";
    case SuggestionEngineKind::llamaOpenSource: return "Open Source";
    case SuggestionEngineKind::openAICompatible: return "Local Endpoint";
    }
    return "";
}

// The panel behind the permissions and the reminder card.
Node card(Node content) {
    return std::move(content)
        .maxWidth(infinity, Alignment::leading())
        .padding(12)
        .background(RoundedRectangle(8).fill(Paint::quaternary().withOpacity(0.5)))
        .padding(Edges::bottom(), 12);
}

// The title column and the control beside it.
Node MenuBarPickerRow(std::string title, Node content) {
    return HStack(HStackProps{.alignment = VerticalAlignment::firstTextBaseline, .spacing = 10},
                  Text(std::move(title))
                      .font(Font::subheadline())
                      .foregroundStyle(Paint::secondary())
                      .frame(52, std::nullopt, Alignment::leading()),
                  std::move(content).maxWidth(infinity, Alignment::leading()));
}

Node PermissionRow(std::string title, bool granted, std::function<void(std::optional<platform::Rect>)> action) {
    return View("PermissionRow", [title = std::move(title), granted, action = std::move(action)](ViewContext& ctx) {
        auto actionButtonFrame = ctx.state<platform::Rect>("actionButtonFrame", platform::Rect());
        std::vector<Node> parts;
        parts.push_back(Symbol(granted ? "checkmark.circle.fill" : "xmark.circle")
                            .foregroundStyle(granted ? Color::green_() : Color::orange())
                            .font(Font::caption()));
        parts.push_back(Text(title).font(Font::caption()));
        parts.push_back(Spacer());
        if (!granted) {
            parts.push_back(Button("Grant",
                                   [action, actionButtonFrame] {
                                       const platform::Rect frame = actionButtonFrame.get();
                                       action(frame.isEmpty() ? std::nullopt : std::optional(frame));
                                   })
                                .font(Font::caption())
                                .buttonStyle(ButtonStyle::borderless)
                                .foregroundStyle(Paint::tint())
                                .onFrameChange([actionButtonFrame](platform::Rect r) { actionButtonFrame.set(r); }));
        }
        return HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, std::move(parts));
    });
}

Node InlinePredictionReminderCard(const std::string& instructions, std::function<void()> onOpenSettings,
                                  std::function<void()> onDismiss) {
    return card(VStack(
        VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 6},
        Text("You've been using Dravel for a week").font(Font::subheadline().weighted(FontWeight::medium)),
        Text("macOS still shows its own gray inline predictions, and they take Tab too. " + instructions)
            .font(Font::caption())
            .foregroundStyle(Paint::secondary())
            .lineLimit(std::nullopt)
            .maxWidth(infinity, Alignment::leading()),
        HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
               Button("Open Keyboard Settings", std::move(onOpenSettings)).controlSize(ControlSize::small),
               Button("No Thanks", std::move(onDismiss))
                   .controlSize(ControlSize::small)
                   .buttonStyle(ButtonStyle::borderless))
            .padding(Edges::top(), 2)));
}

}  // namespace

std::string MenuBarView::customLengthTitle(std::int64_t low, std::int64_t high) {
    const std::int64_t l = std::min<std::int64_t>(std::max<std::int64_t>(low, 1), 50);
    const std::int64_t h = std::min<std::int64_t>(std::max<std::int64_t>(high, l), 50);
    return "Custom (" + std::to_string(l) + "-" + std::to_string(h) + " w)";
}

Node MenuBarView::body() const {
    auto view = std::make_shared<const MenuBarView>(*this);
    return View("MenuBarView", [view](ViewContext& ctx) {
        const MenuBarView& v = *view;
        SuggestionSettingsModel& settings = v.suggestionSettings;
        UIRuntime& runtime = ctx.runtime();

        // The two state objects, made once for the view's lifetime.
        auto& dismisser = ctx.model<MenuBarPopoverDismisser>("popoverDismisser",
                                                             [&] { return new MenuBarPopoverDismisser(runtime); });
        auto& nudge = ctx.model<InlinePredictionNudge>("inlinePredictionNudge", [&] {
            return new InlinePredictionNudge(v.inlinePredictionMonitor.isEnabled, v.userDefaults, v.clock);
        });
        auto refreshOnPresent = [view, nudgePtr = &nudge] {
            view->permissionManager.refresh();
            view->runtimeModel.refreshAvailableModels();
            view->inlinePredictionMonitor.refresh();
            nudgePtr->refresh(view->inlinePredictionMonitor.isEnabled.get());
        };
        auto& tracker = ctx.model<MenuBarPresentationTracker>(
            "presentationObserver", [&] { return new MenuBarPresentationTracker(runtime, refreshOnPresent); });

        // Everything the window reads, observed one by one.
        const bool enabled = ui::observe(ctx, settings.isGloballyEnabled());
        ui::observe(ctx, settings.pauseState());
        const bool clipboard = ui::observe(ctx, settings.isClipboardContextEnabled());
        const bool fastMode = ui::observe(ctx, settings.isFastModeEnabled());
        const SuggestionEngineKind engine = ui::observe(ctx, settings.selectedEngine());
        ui::observe(ctx, settings.selectedWordCountPreset());
        ui::observe(ctx, settings.isUsingCustomWordCountRange());
        const std::int64_t low = ui::observe(ctx, settings.customWordCountLowWords());
        const std::int64_t high = ui::observe(ctx, settings.customWordCountHighWords());
        const bool axGranted = ui::observe(ctx, v.permissionManager.accessibilityGranted);
        const bool screenGranted = ui::observe(ctx, v.permissionManager.screenRecordingGranted);
        const auto availability = ui::observe(ctx, v.foundationModelAvailabilityService.state);
        const auto runtimeState = ui::observe(ctx, v.runtimeModel.state);
        const auto models = ui::observe(ctx, v.runtimeModel.availableModels);
        const auto selectedModel = ui::observe(ctx, v.runtimeModel.selectedModelFilename);
        const bool nudgeVisible = ui::observe(ctx, nudge.isVisible);
        const bool noStatusArea = ctx.read(runtime.statusAreaShown()) == std::optional<bool>(false);
        const bool paused = settings.isTemporarilyPaused();
        const auto pauseText = settings.pauseStatusText();

        std::vector<Node> sections;

        // Header.
        {
            std::vector<Node> header;
            std::string name = v.bundle.infoValue(platform::BundleInfo::nameKey).value_or("");
            header.push_back(Text(name.empty() ? "Dravel" : name).font(Font::headline()));
            if (auto version = v.bundle.infoValue(platform::BundleInfo::shortVersionKey); version && !version->empty())
                header.push_back(Text(*version)
                                     .font(Font::caption())
                                     .foregroundStyle(Paint::secondary())
                                     .accessibilityLabel("Version " + *version));
            if (!v.sourceCodePageAddress.empty() && issueReportLink(v.sourceCodePageAddress, {}))
                header.push_back(Link("GitHub", v.sourceCodePageAddress)
                                     .buttonStyle(ButtonStyle::borderless)
                                     .font(Font::subheadline()));
            header.push_back(Spacer());
            header.push_back(Button("Report Bug", v.onReportFeedback ? v.onReportFeedback : [] {})
                                 .buttonStyle(ButtonStyle::borderless)
                                 .font(Font::subheadline()));
            sections.push_back(HStack(HStackProps{.alignment = VerticalAlignment::center}, std::move(header))
                                   .padding(Edges::bottom(), 12));
            sections.push_back(Divider().padding(Edges::bottom(), 12));
            // Where no status area shows the icon, this window opens by
            // itself once; it says how to find it again.
            if (noStatusArea)
                sections.push_back(Text(std::string(MenuBarView::noStatusAreaText))
                                       .font(Font::caption())
                                       .foregroundStyle(Paint::secondary())
                                       .lineLimit(std::nullopt)
                                       .fixedSize(false, true)
                                       .maxWidth(infinity, Alignment::leading())
                                       .accessibilityIdentifier("menubar.noStatusArea")
                                       .padding(Edges::bottom(), 12));
        }

        // Controls.
        {
            std::vector<Node> controls;
            SuggestionSettingsModel* s = &settings;
            if (enabled && !paused) {
                std::vector<Node> items;
                for (auto duration : kAllSuggestionPauseDurations)
                    items.push_back(Button(std::string(title(duration)), [s, duration] { s->pause(duration); }));
                controls.push_back(Menu(Label("Pause Dravel", "pause.fill").maxWidth(infinity, Alignment::leading()),
                                        std::move(items))
                                       .menuStyle(MenuStyle::borderlessButton)
                                       .fixedSize(false, true));
            } else {
                std::vector<Node> group;
                group.push_back(Button(Label("Enable Dravel", "play.fill").maxWidth(infinity, Alignment::leading()),
                                       [s] { s->enableSuggestions(); })
                                    .buttonStyle(ButtonStyle::borderless));
                if (pauseText) group.push_back(Text(*pauseText).foregroundStyle(Color::orange()));
                else group.push_back(Text("Dravel is turned off").foregroundStyle(Paint::secondary()));
                controls.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading}, std::move(group)));
            }
            controls.push_back(Divider());
            controls.push_back(Toggle("Include Clipboard Context",
                                      Binding<bool>{[clipboard] { return clipboard; },
                                                    [s](const bool& on) { s->setClipboardContextEnabled(on); }})
                                   .toggleStyle(ToggleStyle::switchStyle)
                                   .controlSize(ControlSize::small));
            {
                std::vector<Node> screen;
                if (screenGranted) {
                    screen.push_back(Toggle("Use Screen Context",
                                            Binding<bool>{[fastMode] { return !fastMode; },
                                                          [s](const bool& on) { s->setFastModeEnabled(!on); }})
                                         .toggleStyle(ToggleStyle::switchStyle)
                                         .controlSize(ControlSize::small));
                } else {
                    screen.push_back(Toggle("Use Screen Context", Binding<bool>{[] { return false; }, [](const bool&) {}})
                                         .toggleStyle(ToggleStyle::switchStyle)
                                         .controlSize(ControlSize::small)
                                         .disabled(true));
                    screen.push_back(Text("Unavailable while Screen Recording is off")
                                         .font(Font::caption2())
                                         .foregroundStyle(Paint::secondary()));
                }
                controls.push_back(
                    VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 2}, std::move(screen)));
            }
            controls.push_back(Divider());

            // Engine.
            {
                const bool systemModelUnavailable = !availability.isAvailable;
                std::vector<Node> options;
                for (auto kind : kAllSuggestionEngineKinds) {
                    std::string text(engineTitle(kind));
                    bool disabled = false;
                    if (kind == SuggestionEngineKind::appleIntelligence && systemModelUnavailable) {
                        text += " (Unavailable)";
                        disabled = true;
                    }
                    options.push_back(Text(text).tag(AnyValue(kind)).disabled(disabled));
                }
                const MenuBarView* mv = view.get();
                Binding<SuggestionEngineKind> selection{
                    [engine] { return engine; },
                    [mv, s](const SuggestionEngineKind& picked) {
                        // The engine rule.
                        const bool unavailable = !mv->foundationModelAvailabilityService.state.get().isAvailable;
                        if (picked == SuggestionEngineKind::appleIntelligence && unavailable) return;
                        if (!s->isPowerBasedModelSwitchingEnabled().get()) {
                            s->setSelectedEngine(picked);
                            return;
                        }
                        const bool pluggedIn = mv->powerSourceMonitor.isPluggedIn.get();
                        s->setEngine(picked, pluggedIn);
                        if (picked == SuggestionEngineKind::llamaOpenSource)
                            s->setModelFilename(mv->runtimeModel.selectedModelFilename.get().value_or(""), pluggedIn);
                        else if (picked == SuggestionEngineKind::openAICompatible)
                            s->setEndpointModelName(s->openAICompatibleModelName().get(), pluggedIn);
                    }};
                controls.push_back(MenuBarPickerRow(
                    "Engine", Picker("Engine", selection, std::move(options)).pickerStyle(PickerStyle::menu).labelsHidden()));
                if (engine == SuggestionEngineKind::appleIntelligence && systemModelUnavailable)
                    controls.push_back(
                        Text(availability.message).font(Font::caption()).foregroundStyle(Color::orange()));
            }

            // Model.
            if (engine == SuggestionEngineKind::llamaOpenSource) {
                const MenuBarView* mv = view.get();
                std::vector<Node> row;
                if (models.empty()) {
                    row.push_back(Text("No models found").foregroundStyle(Paint::secondary()).font(Font::subheadline()));
                } else {
                    std::string shown = selectedModel.value_or(models.front());
                    std::vector<Node> options;
                    for (const auto& file : models)
                        options.push_back(Text(v.modelDownloadManager.displayName(file)).tag(AnyValue(file)));
                    Binding<std::string> selection{
                        [shown] { return shown; },
                        [mv, s](const std::string& file) {
                            // The model rule.
                            if (s->isPowerBasedModelSwitchingEnabled().get()) {
                                const bool pluggedIn = mv->powerSourceMonitor.isPluggedIn.get();
                                s->setEngine(SuggestionEngineKind::llamaOpenSource, pluggedIn);
                                s->setModelFilename(file, pluggedIn);
                                return;
                            }
                            mv->runtimeModel.selectModel(file);
                        }};
                    row.push_back(Picker("Model", selection, std::move(options))
                                      .pickerStyle(PickerStyle::menu)
                                      .labelsHidden()
                                      .maxWidth(infinity, Alignment::leading())
                                      .disabled(runtimeState.kind == RuntimeBootstrapState::Kind::loading));
                }
                row.push_back(Button(Symbol("folder"), [mv] { mv->modelDownloadManager.openModelsDirectory(); })
                                  .buttonStyle(ButtonStyle::borderless)
                                  .controlSize(ControlSize::small)
                                  .accessibilityLabel("Open Models Folder"));
                row.push_back(Button(Symbol("arrow.clockwise"),
                                     [mv] {
                                         mv->modelDownloadManager.refreshInstalledModels();
                                         mv->modelDownloadManager.reconcileTransferTable();
                                         mv->runtimeModel.refreshAvailableModels();
                                     })
                                  .buttonStyle(ButtonStyle::borderless)
                                  .controlSize(ControlSize::small)
                                  .accessibilityLabel("Refresh Models"));
                controls.push_back(MenuBarPickerRow(
                    "Model", HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6}, std::move(row))));
            }

            // Length.
            {
                std::vector<Node> options;
                for (auto preset : kAllSuggestionWordCountPresets)
                    options.push_back(Text(std::string(rawValue(preset)) + " words")
                                          .tag(AnyValue(SuggestionLengthChoice::presetChoice(preset))));
                options.push_back(Text(customLengthTitle(low, high)).tag(AnyValue(SuggestionLengthChoice::custom())));
                const SuggestionLengthChoice current = settings.lengthChoice();
                Binding<SuggestionLengthChoice> selection{[current] { return current; },
                                                          [s](const SuggestionLengthChoice& c) { s->setLengthChoice(c); }};
                controls.push_back(MenuBarPickerRow(
                    "Length", Picker("Length", selection, std::move(options)).pickerStyle(PickerStyle::menu).labelsHidden()));
            }
            sections.push_back(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 8},
                                      std::move(controls))
                                   .padding(Edges::bottom(), 12));
        }

        // Permissions.
        if (!axGranted || !screenGranted) {
            PermissionGuidance* guidance = &v.permissionGuidanceController;
            sections.push_back(card(VStack(
                VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 6},
                Text("Permissions").font(Font::subheadline().weighted(FontWeight::medium)).padding(Edges::bottom(), 2),
                PermissionRow("Accessibility", axGranted,
                              [guidance](std::optional<platform::Rect> r) {
                                  guidance->requestPermission(DravelPermissionKind::accessibility, r);
                              }),
                PermissionRow("Screen Recording (Optional)", screenGranted, [guidance](std::optional<platform::Rect> r) {
                    guidance->requestPermission(DravelPermissionKind::screenRecording, r);
                }))));
        }

        // Reminder.
        if (nudgeVisible) {
            auto* monitor = &v.inlinePredictionMonitor;
            auto* d = &dismisser;
            auto* n = &nudge;
            sections.push_back(InlinePredictionReminderCard(
                SystemInlinePredictionStatus::disableInstructions(monitor->keyboardSettingsLabels()),
                [d, monitor, rt = &runtime] {
                    d->dismiss();
                    rt->openURL(monitor->keyboardSettingsURL());
                },
                [n] {
                    n->userDefaults().setBool(InlinePredictionNudge::dismissedKey, true);
                    n->isVisible.set(false);
                }));
        }

        // Footer.
        {
            auto* d = &dismisser;
            sections.push_back(Divider().padding(Edges::bottom(), 10));
            AppUpdateManager* updates = &v.appUpdateManager;
            std::vector<Node> footer;
            footer.push_back(Button("Settings",
                                    [d, open = v.onOpenSettings] {
                                        d->dismiss();
                                        if (open) open();
                                    })
                                 .buttonStyle(ButtonStyle::borderless));
            // Without a running updater (no update feed in this build) a
            // check could only be ignored: none is offered; the About pane
            // says why.
            if (updates->isStarted())
                footer.push_back(Button("Check for Updates", [updates] { updates->requestUpdateCheck(); })
                                     .buttonStyle(ButtonStyle::borderless));
            footer.push_back(Spacer());
            footer.push_back(Button("Quit", v.onQuit ? v.onQuit : [] {})
                                 .buttonStyle(ButtonStyle::borderless)
                                 .keyboardShortcut("q", 1u << 20));
            sections.push_back(
                HStack(HStackProps{.alignment = VerticalAlignment::center}, std::move(footer)).font(Font::subheadline()));
        }

        // The window binder and the presentation observer: bind to the
        // window hosting this content each time it is evaluated in one.
        const Background backdrop = background(v.operatingSystemVersion);
        if (Window* w = ctx.window()) {
            if (dismisser.hostWindow() != w) {
                dismisser.bind(*w);
                if (backdrop == Background::roundedCard) configureTransparentHostWindow(*w);
            }
            if (tracker.observedWindow() != w) tracker.observe(w);
        }

        Node root = VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 0}, std::move(sections))
                        .padding(16)
                        .frame(width, std::nullopt);
        switch (backdrop) {
            case Background::roundedCard:
                root = std::move(root)
                           .background(RoundedRectangle(16).fill(Paint(Color::windowBackground()))
                                           .accessibilityIdentifier("menubar.background"))
                           .overlay(RoundedRectangle(16)
                                        .stroke(Paint(Color::separator()).withOpacity(0.7), 1)
                                        .accessibilityIdentifier("menubar.outline"));
                break;
            case Background::windowContainer:
            case Background::frameworkDefault:
                // This toolkit's menu-bar panel paints nothing of its own, so
                // its default background is the window background behind the
                // content, as the container background is.
                root = std::move(root).background(Color::windowBackground());
                break;
        }
        return std::move(root).onAppear(refreshOnPresent);
    });
}

MenuBarView::Background MenuBarView::background(const platform::OperatingSystemVersion& version) {
    if (version.majorVersion >= 26) return Background::roundedCard;
    if (version.majorVersion >= 15) return Background::windowContainer;
    return Background::frameworkDefault;
}

void MenuBarView::configureTransparentHostWindow(Window& window) {
    window.setOpaque(false);
    window.setBackgroundColor(Color::clear());
    window.setHasShadow(true);
    for (WindowLayer* layer : {&window.contentViewLayer(), &window.frameViewLayer()}) {
        if (layer == &window.contentViewLayer() && !window.host()) continue;
        layer->isLayerBacked = true;
        layer->backgroundColor = Color::clear();
        layer->borderWidth = 0;
        layer->shadowOpacity = 0;
        layer->masksToBounds = false;
    }
    window.invalidateShadow();
}

}  // namespace dravel
