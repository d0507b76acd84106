#include "Dravel/ui/settings/EndpointSectionsView.h"

#include "Dravel/engines/OpenAICompatibleAPIClient.h"
#include "Dravel/engines/OpenAICompatibleConnectionModel.h"
#include "Dravel/engines/OpenAICompatibleCredentialStore.h"
#include "Dravel/engines/OpenAICompatibleEndpointConfiguration.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/controls/ViewObservation.h"
#include "Dravel/ui/settings/EnginePaneRow.h"
#include "Dravel/ui/settings/SettingsCalloutView.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/SettingsRowLabel.h"

#include "Platform/foundation/Text.h"
#include "Platform/ui/Views.h"

#include <algorithm>

namespace dravel {

using namespace platform::ui;
namespace text = platform::text;
using Phase = OpenAICompatibleConnectionModel::Phase;

namespace {

bool isBlank(const std::string& s) { return text::trimmingWhitespace(s).empty(); }

const Phase& readPhase(ViewContext& ctx, OpenAICompatibleConnectionModel& connection) {
    return ctx.read(const_cast<platform::Published<Phase>&>(connection.phase()));
}

// Why a load that succeeded found no key: no keychain to read it from
// (requests then go without one); none when the keychain answered.
std::optional<std::string> readProblem(const OpenAICompatibleCredentialStoring& store) {
    if (auto problem = store.lastReadProblem()) return problem->description();
    return std::nullopt;
}

// The key the next request carries: a changed key as typed; otherwise the
// stored one, read again (a failed read sends none and says why).
std::optional<std::string> keyForRequest(OpenAICompatibleCredentialStoring& store, const EndpointKeyDraft& key) {
    if (key.edited.get()) return key.text.get();
    auto stored = store.loadAPIKey();
    if (!stored) {
        key.credentialError.set(stored.error().description());
        return std::nullopt;
    }
    key.text.set(stored->value_or(""));
    key.credentialError.set(readProblem(store));
    return *stored;
}

}  // namespace

void EndpointSectionsView::loadEndpointAPIKey(OpenAICompatibleCredentialStoring& store, const EndpointKeyDraft& key) {
    auto loaded = store.loadAPIKey();
    if (!loaded) {
        key.credentialError.set(loaded.error().description());
        return;
    }
    key.text.set(loaded->value_or(""));
    key.edited.set(false);
    key.credentialError.set(readProblem(store));
}

void EndpointSectionsView::clearEndpointAPIKey(SuggestionSettingsModel& settings,
                                               OpenAICompatibleCredentialStoring& store, const EndpointKeyDraft& key) {
    key.text.set("");
    // Until the deletion succeeds the empty field is a change still to save.
    key.edited.set(true);
    if (auto saved = store.saveAPIKey(std::nullopt); !saved) {
        key.credentialError.set(saved.error().description());
        return;
    }
    key.edited.set(false);
    settings.raiseEndpointCredentialRevision();
    key.credentialError.set(std::nullopt);
}

void EndpointSectionsView::connectEndpoint(SuggestionSettingsModel& settings,
                                           OpenAICompatibleConnectionModel& connection,
                                           OpenAICompatibleCredentialStoring& store, const EndpointKeyDraft& key) {
    std::optional<std::string> failure;
    if (key.edited.get()) {
        if (auto saved = store.saveAPIKey(key.text.get()); !saved) {
            failure = saved.error().description();
        } else {
            key.edited.set(false);
            settings.raiseEndpointCredentialRevision();
            key.credentialError.set(std::nullopt);
        }
    }
    std::optional<OpenAICompatibleEndpointConfiguration> configuration;
    if (!failure) {
        auto made = makeEndpointConfiguration(settings);
        if (made) configuration = std::move(*made);
        else failure = made.error().description();
    }
    if (failure) {
        key.credentialError.set(*failure);
        connection.markFailed(*failure);
        return;
    }
    const auto apiKey = keyForRequest(store, key);
    connection.refresh(*configuration, apiKey, platform::CancellationToken(),
                       [&settings, &connection] { adoptServedModel(settings, connection); });
}

void EndpointSectionsView::adoptServedModel(SuggestionSettingsModel& settings,
                                            const OpenAICompatibleConnectionModel& connection) {
    const std::string current = settings.openAICompatibleModelName().get();
    if (!isBlank(current)) return;
    const auto& models = connection.phase().get().offeredModels();
    if (auto resolved = OpenAICompatibleEndpointConfiguration::resolvedModelName(current, models);
        resolved && *resolved != current)
        settings.setOpenAICompatibleModelName(*resolved);
}

std::string EndpointSectionsView::endpointAddressText(const SuggestionSettingsModel& settings) {
    if (auto configuration = makeEndpointConfiguration(settings)) return configuration->baseURL().absoluteString();
    std::string typed(text::trimmingWhitespace(settings.openAICompatibleBaseURL().get()));
    if (typed.empty()) return "No endpoint configured";
    // A user name or password in the address is never read out.
    const auto scheme = typed.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(typed.find_first_of("/?#", authority), typed.size());
    if (const auto at = typed.rfind('@', end == 0 ? 0 : end - 1); at != std::string::npos && at >= authority && at < end)
        typed.erase(authority, at + 1 - authority);
    return typed;
}

std::optional<std::string> EndpointSectionsView::privacyNotice(const SuggestionSettingsModel& settings) {
    auto configuration = makeEndpointConfiguration(settings);
    if (!configuration) return std::nullopt;
    switch (configuration->hostScope()) {
        case OpenAICompatibleHostScope::loopback: return std::nullopt;
        case OpenAICompatibleHostScope::localNetwork:
            return "Dravel will send typed text and any enabled context to this server on your local network.";
        case OpenAICompatibleHostScope::publicInternet:
            return "This server is outside your Mac. Typed text and any enabled context will leave your device.";
    }
    return std::nullopt;
}

Node EndpointSectionsView::connectionSection() const {
    SettingsWindowServices* s = &services;
    EndpointKeyDraft k = key;
    return View("EndpointConnectionSection", [s, k](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        OpenAICompatibleConnectionModel& connection = s->openAICompatibleConnectionModel;
        OpenAICompatibleCredentialStoring& store = *s->endpointCredentialStore;
        const std::string baseURL = ui::observe(ctx, m.openAICompatibleBaseURL());
        ui::observe(ctx, m.openAICompatibleModelName());
        const Phase& phase = readPhase(ctx, connection);
        auto connect = [&m, &connection, &store, k] { connectEndpoint(m, connection, store, k); };
        auto resetToIdle = [&connection] { connection.resetToIdle(); };

        Node statusIcon;
        Color statusColor = Color::secondary();
        switch (phase.kind) {
            case Phase::Kind::idle: statusIcon = Symbol("circle.dashed").foregroundStyle(Paint::secondary()); break;
            case Phase::Kind::connecting:
                statusIcon = ProgressView().progressViewStyle(ProgressStyle::spinner).controlSize(ControlSize::small);
                break;
            case Phase::Kind::ready:
                statusColor = Color::green_();
                statusIcon = Symbol("checkmark.circle.fill").foregroundStyle(statusColor);
                break;
            case Phase::Kind::failed:
                statusColor = Color::orange();
                statusIcon = Symbol("exclamationmark.triangle.fill").foregroundStyle(statusColor);
                break;
        }
        const std::string statusText = phase.statusText();
        Node status = settingsItemAnchor(
            HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
                   std::move(statusIcon).frame(14, std::nullopt).accessibilityHidden(),
                   Text(statusText)
                       .font(Font::caption().weighted(FontWeight::medium))
                       .foregroundStyle(statusColor)
                       .lineLimit(2)
                       .accessibilityIdentifier("settings.engine.endpoint.statusText"))
                .accessibilityLabel("Server status, " + statusText + ", " + endpointAddressText(m)),
            SettingsItem::endpointStatus);

        Binding<std::string> address{[baseURL] { return baseURL; },
                                     [&m, resetToIdle](const std::string& typed) {
                                         m.setOpenAICompatibleBaseURL(typed);
                                         resetToIdle();
                                     }};
        Node server = settingsItemAnchor(
            VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 10},
                   SettingsRowLabel{"Server URL",
                                    "The OpenAI-compatible server address. Dravel adds /v1 when the address has no "
                                    "path; Ollama uses http://127.0.0.1:11434 by default.",
                                    std::string("network")}
                       .body(),
                   HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                          TextField(ollamaDefaultURL, std::move(address))
                              .textFieldStyle(TextFieldStyle::roundedBorder)
                              .onSubmit(connect)
                              .accessibilityIdentifier("settings.engine.endpoint.url"),
                          Button(phase.kind == Phase::Kind::ready ? "Refresh" : "Connect", connect)
                              .buttonStyle(ButtonStyle::borderedProminent)
                              .disabled(phase.kind == Phase::Kind::connecting)
                              .accessibilityIdentifier("settings.engine.endpoint.connect")),
                   HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8}, std::move(status),
                          Spacer(8),
                          Button(Label("Use Ollama Default", "arrow.counterclockwise"),
                                 [&m, resetToIdle] {
                                     m.setOpenAICompatibleBaseURL(ollamaDefaultURL);
                                     resetToIdle();
                                 })
                              .disabled(baseURL == ollamaDefaultURL))),
            SettingsItem::endpointBaseURL);

        Binding<std::string> draft{[k] { return k.text.get(); },
                                   [k](const std::string& typed) {
                                       k.text.set(typed);
                                       k.edited.set(true);
                                   }};
        std::vector<Node> keyControls;
        keyControls.push_back(SecureField("Paste API key", std::move(draft))
                                  .textFieldStyle(TextFieldStyle::roundedBorder)
                                  .frame(mod::FlexFrame{.minWidth = 200, .idealWidth = 260, .maxWidth = 300})
                                  .accessibilityIdentifier("settings.engine.endpoint.key"));
        if (!k.text.get().empty())
            keyControls.push_back(Button("Clear", [&m, &store, k] { clearEndpointAPIKey(m, store, k); }));
        std::vector<Node> rows;
        rows.push_back(std::move(server));
        rows.push_back(EnginePaneRow{SettingsItem::endpointAPIKey,
                                     {"API Key",
                                      "Optional bearer token stored in Keychain. Ollama does not require one. The key "
                                      "is only sent over HTTPS or to a server on this Mac.",
                                      std::string("key")},
                                     HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 8},
                                            std::move(keyControls))}
                           .body());
        if (auto notice = privacyNotice(m))
            rows.push_back(SettingsCalloutView{{SettingsPaneCallout::Tone::warning, *notice}}.body());
        if (auto configuration = makeEndpointConfiguration(m);
            configuration && !isBlank(k.text.get()) && configuration->baseURL().scheme == "http" &&
            configuration->hostScope() != OpenAICompatibleHostScope::loopback)
            rows.push_back(SettingsCalloutView{{SettingsPaneCallout::Tone::warning,
                                                OpenAICompatibleClientError::keyNeedsSecureTransport().description()}}
                               .body());
        if (const auto& error = k.credentialError.get())
            rows.push_back(SettingsCalloutView{{SettingsPaneCallout::Tone::warning, *error}}.body().accessibilityIdentifier(
                "settings.engine.endpoint.credentialError"));
        return Section("Connection", std::move(rows));
    });
}

Node EndpointSectionsView::modelSection() const {
    SettingsWindowServices* s = &services;
    return View("EndpointModelSection", [s](ViewContext& ctx) {
        SuggestionSettingsModel& m = s->suggestionSettings;
        const std::string name = ui::observe(ctx, m.openAICompatibleModelName());
        const OpenAICompatibleAPIMode mode = ui::observe(ctx, m.openAICompatibleAPIMode());
        const Phase& phase = readPhase(ctx, s->openAICompatibleConnectionModel);
        const auto& models = phase.offeredModels();

        std::vector<Node> items;
        for (const auto& model : models)
            items.push_back(Button(model.id, [&m, id = model.id] { m.setOpenAICompatibleModelName(id); }));
        const std::string help = models.empty()
                                     ? std::string("Connect to load models, or enter an identifier manually.")
                                     : "Choose from " + std::to_string(models.size()) + " discovered models.";
        Binding<std::string> typed{[name] { return name; },
                                   [&m](const std::string& v) { m.setOpenAICompatibleModelName(v); }};
        Node control = HStack(
            HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
            TextField("Enter model identifier", std::move(typed))
                .textFieldStyle(TextFieldStyle::roundedBorder)
                .frame(mod::FlexFrame{.minWidth = 220, .idealWidth = 280, .maxWidth = 320})
                .accessibilityIdentifier("settings.engine.endpoint.model"),
            Menu(Symbol("chevron.up.chevron.down").frame(18, 18), std::move(items))
                .menuStyle(MenuStyle::borderlessButton)
                .menuIndicator(false)
                .fixedSize()
                .disabled(models.empty())
                .help(help)
                .accessibilityLabel("Choose a discovered model")
                .accessibilityIdentifier("settings.engine.endpoint.modelMenu"));
        std::vector<Node> rows;
        rows.push_back(EnginePaneRow{SettingsItem::endpointModel,
                                     {"Model", "Choose a model returned by the server or enter its identifier manually.",
                                      std::string("shippingbox")},
                                     std::move(control)}
                           .body());
        // A typed identifier the connected server does not list is kept, and said so.
        const std::string trimmed(text::trimmingWhitespace(name));
        if (phase.kind == Phase::Kind::ready && !trimmed.empty() &&
            std::ranges::none_of(models, [&](const auto& model) { return model.id == trimmed; }))
            rows.push_back(Text("\u201C" + trimmed + "\u201D is not listed by this server.")
                               .font(Font::caption())
                               .foregroundStyle(Color::orange())
                               .lineLimit(std::nullopt)
                               .fixedSize(false, true)
                               .accessibilityIdentifier("settings.engine.endpoint.modelNotListed"));
        else
            rows.push_back(Node{});
        rows.push_back(EnginePaneRow{SettingsItem::endpointAPIMode,
                                     {"API Format",
                                      "Chat uses /v1/chat/completions (recommended). Text uses /v1/completions for base "
                                      "models that continue a raw prompt.",
                                      std::string("arrow.left.arrow.right")},
                                     Picker<OpenAICompatibleAPIMode>(
                                         "API Format",
                                         Binding<OpenAICompatibleAPIMode>{
                                             [mode] { return mode; },
                                             [&m](const OpenAICompatibleAPIMode& v) { m.setOpenAICompatibleAPIMode(v); }},
                                         {Text("Chat Completions").tag(AnyValue(OpenAICompatibleAPIMode::chatCompletions)),
                                          Text("Text Completions").tag(AnyValue(OpenAICompatibleAPIMode::completions))})
                                         .pickerStyle(PickerStyle::segmented)
                                         .labelsHidden()
                                         .fixedSize()}
                           .body());
        // A connection made elsewhere (the engine's own check) fills in an
        // empty model name too: when the section appears and when a
        // connection succeeds, never while the user edits the name.
        return Section("Model", std::move(rows))
            .onAppear([s] { adoptServedModel(s->suggestionSettings, s->openAICompatibleConnectionModel); })
            .onChange(AnyValue(phase.kind), [s](const AnyValue&, const AnyValue& now) {
                if (auto* kind = now.get<Phase::Kind>(); kind && *kind == Phase::Kind::ready)
                    adoptServedModel(s->suggestionSettings, s->openAICompatibleConnectionModel);
            });
    });
}

}  // namespace dravel
