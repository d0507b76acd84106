#include "Dravel/ui/settings/SettingsItem.h"

#include <array>
#include <string>
#include <unordered_map>

namespace dravel {

namespace {

using C = SettingsCategory;

struct Entry {
    std::string_view raw;
    SettingsCategory category;
    std::string_view title;
    std::string_view systemImage;
    std::string_view description;
    std::vector<std::string_view> keywords;
};

const std::vector<Entry>& catalogue() {
    static const std::vector<Entry> entries{
        {"enableGlobally", C::general, "Enable Globally", "power", "Turn Dravel on or off everywhere without quitting.",
         {"on", "off", "disable", "toggle", "global", "pause", "resume", "active", "status", "stop", "start",
          "turn off", "turn on"}},
        {"useScreenContext", C::general, "Use Screen Context", "text.viewfinder",
         "Help suggestions understand surrounding text using screenshots of the focused window.",
         {"screen", "screenshot", "ocr", "vision", "fast mode", "window", "visual context", "screen recording"}},
        {"openAtLogin", C::general, "Open at Login", "arrow.right.circle", "Start Dravel automatically when you log in.",
         {"startup", "launch", "boot", "login", "start", "autostart", "auto-start", "launch at login", "login items",
          "open at startup"}},
        {"includeClipboardContext", C::general, "Include Clipboard Context", "doc.on.clipboard",
         "Let suggestions reference what you last copied.",
         {"clipboard", "pasteboard", "copy", "copied", "paste", "context"}},
        {"includeAppContext", C::general, "Include App Context", "macwindow",
         "Tell the model which app and window you are typing in.",
         {"app", "application", "window title", "surface", "context", "privacy"}},
        {"allowMultiLine", C::general, "Allow Multi-line Suggestions", "text.alignleft",
         "Allow continuations that span more than one line.",
         {"multiline", "multi-line", "line", "newline", "wrap", "paragraph", "long", "multiple lines", "line break"}},
        {"suggestWithinWords", C::general, "Suggest While Typing a Word", "text.cursor",
         "Show new suggestions inside a word, or wait for a space or punctuation.",
         {"mid-word", "within word", "partial word", "word completion", "wait for space", "punctuation"}},
        {"predictAheadWhileTyping", C::general, "Predict Ahead While Typing", "bolt.horizontal.circle",
         "Keep on-device predictions ready through matching typing for a faster pause.",
         {"predict", "prefetch", "speculative", "work ahead", "faster", "latency", "power"}},
        {"showFollowingWords", C::general, "Show Following Words", "text.word.spacing",
         "Preview the following phrase, or reveal one word at a time as you type or accept.",
         {"phrase", "next words", "one word at a time", "preview", "reveal", "following"}},
        {"inlineMacros", C::general, "Inline Macros", "slash.circle", "Type / for dates, math, units, currency, and randoms.",
         {"macro", "macros", "math", "convert", "currency", "date", "random", "expansion", "slash", "snippet",
          "shortcut", "formula", "calculator"}},
        {"onboarding", C::general, "Onboarding", "graduationcap", "Replay the first-run setup walkthrough.",
         {"welcome", "tutorial", "walkthrough", "guide", "setup", "first run", "intro", "replay"}},
        {"resetAllSettings", C::general, "Reset All Settings", "arrow.counterclockwise",
         "Restore every Dravel setting to its original default.",
         {"reset", "defaults", "default", "restore", "factory reset", "factory settings", "clear settings",
          "start over", "revert", "wipe", "erase", "restore defaults", "reset everything"}},
        {"suggestionDisplay", C::appearance, "Suggestion Display", "text.cursor",
         "Inline ghost text, popup card, or automatic per app.",
         {"inline", "popup", "mirror", "card", "display mode", "automatic", "render"}},
        {"streamWhileGenerating", C::appearance, "Stream Suggestions While Generating", "text.append",
         "Reveal ghost text token by token as the model writes.",
         {"stream", "streaming", "live", "typewriter", "token", "incremental", "progressive", "word by word",
          "character by character", "reveal", "while generating", "as it types", "decode", "partial",
          "all at once"}},
        {"fadeInSuggestions", C::appearance, "Fade In Suggestions", "sparkles",
         "Fade new suggestions in smoothly instead of all at once.",
         {"fade", "fade in", "animation", "animate", "opacity", "transition", "smooth", "appear", "instant",
          "instantly", "motion", "ease", "reveal", "gradual", "reduce motion", "effect", "fade speed", "speed",
          "duration", "faster", "slower", "quick", "ramp"}},
        {"showFieldIndicator", C::appearance, "Show Field Indicator", "dot.viewfinder",
         "Show a small icon when a field is ready for suggestions.",
         {"indicator", "icon", "badge", "field", "ready", "dot"}},
        {"showWordCount", C::appearance, "Show Word Count in Menu Bar", "number",
         "Count accepted words next to the menu bar icon.",
         {"word count", "counter", "accepted words", "menu bar", "statistics", "number"}},
        {"showMenuBarIcon", C::appearance, "Show Dravel in Menu Bar", "menubar.rectangle",
         "Hide menu bar clutter while Dravel keeps running.",
         {"menu bar", "icon", "hide", "status item", "tray", "clutter"}},
        {"showKeyHint", C::appearance, "Show Accept-Key Hint", "keyboard",
         "Show the accept-key badge beside the ghost text.",
         {"hint", "badge", "tab", "key hint", "accept key", "label"}},
        {"ghostTextColor", C::appearance, "Ghost Text Color", "paintpalette", "Pick the color of the inline suggestion.",
         {"color", "colour", "tint", "blue", "green", "purple", "hex", "theme"}},
        {"ghostTextStyle", C::appearance, "Ghost Text Style", "bold.italic.underline",
         "Draw suggestions bold, italic, or both.",
         {"bold", "italic", "font", "weight", "style", "emphasis"}},
        {"ghostTextOpacity", C::appearance, "Ghost Text Opacity", "circle.lefthalf.filled",
         "How faint the suggestion looks before you accept it.",
         {"opacity", "transparency", "faint", "alpha", "contrast", "visibility"}},
        {"matchHostTextSize", C::appearance, "Match Original Text Size", "equal.square",
         "Draw suggestions at exactly the size of the text you are typing.",
         {"match", "size", "font size", "host", "same size", "exact"}},
        {"ghostTextSize", C::appearance, "Ghost Text Size", "textformat.size",
         "Scale suggestions if the ghost text looks too big or small.",
         {"size", "scale", "bigger", "smaller", "zoom", "font size", "multiplier"}},
        {"ghostTextSizeFloor", C::appearance, "Smallest Ghost Text", "arrow.down.to.line",
         "The smallest point size ghost text may render at.",
         {"minimum", "floor", "smallest", "min size", "points"}},
        {"ghostTextSizeCeiling", C::appearance, "Largest Ghost Text", "arrow.up.to.line",
         "The largest point size ghost text may render at.",
         {"maximum", "ceiling", "largest", "max size", "points"}},
        {"emojiPicker", C::emoji, "Inline Emoji Picker", "face.smiling", "Type :name to search and insert emoji inline.",
         {"emoji", "emoticon", "smiley", "colon", "picker", "insert emoji"}},
        {"emojiSkinTone", C::emoji, "Skin Tone", "hand.raised.fingers.spread", "Prefer a skin tone in emoji suggestions.",
         {"skin", "tone", "color", "skin tone", "complexion", "fitzpatrick"}},
        {"emojiPeopleStyle", C::emoji, "People Emoji Style", "person.2", "Person, man, or woman variants when available.",
         {"gender", "people", "man", "woman", "person", "variant"}},
        {"emojiHistory", C::emoji, "Emoji History", "clock.arrow.circlepath", "Clear recently and frequently used emoji.",
         {"recent", "frequent", "history", "clear", "usage", "recently used"}},
        {"length", C::writing, "Length", "ruler", "How many words Dravel aims for per suggestion.",
         {"words", "word count", "long", "short", "length", "custom range", "tokens"}},
        {"acceptPunctuation", C::writing, "Accept Punctuation With Word", "textformat.abc",
         "Also accept trailing commas and periods with a word.",
         {"punctuation", "comma", "period", "trailing", "accept", "full stop"}},
        {"addSpaceAfterAccept", C::writing, "Add Space After Accepting", "space",
         "Add a space when an accept finishes a word.",
         {"space", "spacing", "after accept", "trailing space", "auto space"}},
        {"name", C::writing, "Name", "person", "What Dravel should call you.",
         {"name", "profile", "personal", "me", "user", "personalize", "signature"}},
        {"languages", C::writing, "Languages", "globe", "Languages suggestions should be written in.",
         {"language", "locale", "translate", "multilingual", "english", "spanish", "french", "german", "japanese",
          "chinese", "lang", "bilingual"}},
        {"hideSuggestionsOnTypo", C::writing, "Hide Suggestions on Typo", "eye.slash",
         "Pause completions while a word looks misspelled.",
         {"typo", "misspelled", "spelling", "hide", "suppress", "mistake"}},
        {"offerTypoCorrections", C::writing, "Offer Corrections on Typo", "checkmark.bubble",
         "Offer a green replacement for the misspelled word.",
         {"correction", "autocorrect", "fix", "spelling", "typo", "replacement"}},
        {"spellingDictionaries", C::writing, "Spelling Dictionaries", "character.book.closed",
         "Dictionaries used to detect typos.",
         {"dictionary", "dictionaries", "spelling", "language", "multilingual", "english", "german", "spanish",
          "french", "hebrew", "italian", "russian", "symspell", "autocorrect"}},
        {"automaticallyFixTypos", C::writing, "Automatically Fix Typos", "checkmark.circle",
         "Replace a misspelled word right after you press Space.",
         {"autocorrect", "auto fix", "automatic", "typo", "replace", "spelling"}},
        {"extendedContext", C::context, "Extended Context", "doc.text", "A glossary or notes sent with every suggestion.",
         {"notes", "glossary", "context", "background", "reference", "facts", "terms"}},
        {"typingHistory", C::context, "Typing History", "clock.arrow.circlepath",
         "Learn from what you type, and import Cotypist history.",
         {"history", "typing history", "personalize", "personalization", "learn", "record", "cotypist", "import",
          "phrases", "my writing", "privacy", "delete"}},
        {"contextLivePreview", C::context, "Live Preview", "text.cursor", "A real field that exercises the full pipeline.",
         {"preview", "try", "test", "playground", "demo", "sandbox"}},
        {"engine", C::engineAndModel, "Engine", "cpu", "Apple Intelligence, bundled Open Source, or a local endpoint.",
         {"engine", "apple intelligence", "open source", "llama", "backend", "provider", "runtime",
          "foundation models", "oss", "local", "endpoint", "ollama", "openai compatible", "lm studio", "vllm",
          "on-device", "model engine"}},
        {"appleIntelligenceAvailability", C::engineAndModel, "Apple Intelligence Availability", "apple.logo",
         "Whether this Mac can run Apple Intelligence.",
         {"apple intelligence", "availability", "supported", "foundation models", "macos 26", "eligible"}},
        {"appleLanguageFallback", C::engineAndModel, "Fall Back to Open Source Model", "arrow.triangle.branch",
         "Use the local model for languages Apple Intelligence doesn't support.",
         {"fallback", "fall back", "unsupported language", "language", "macedonian", "open source", "local model",
          "gemma", "llama"}},
        {"keepFallbackModelLoaded", C::engineAndModel, "Keep Fallback Model Loaded", "memorychip",
         "Preload the fallback model so its first suggestion is fast.",
         {"preload", "memory", "warm", "keep loaded", "ram", "fallback"}},
        {"appleLanguageFallbackModel", C::engineAndModel, "Fallback Model", "shippingbox",
         "Which downloaded model the language fallback uses.",
         {"fallback model", "gguf", "local model", "language fallback", "choose model"}},
        {"modelStatus", C::engineAndModel, "Model Status", "info.circle", "Whether the local model is loaded and ready.",
         {"status", "loaded", "ready", "loading", "error", "runtime", "failed"}},
        {"selectedModel", C::engineAndModel, "Selected Model", "shippingbox", "Which downloaded model generates suggestions.",
         {"model", "gguf", "qwen", "gemma", "glimbo", "choose model", "switch model", "local model"}},
        {"lowPowerModeAutoDisable", C::engineAndModel, "Pause in Low Power Mode", "bolt.slash.circle",
         "Pause suggestions while Low Power Mode is active.",
         {"low power", "battery", "energy", "power saving", "pause", "battery saver"}},
        {"powerBasedModelSwitching", C::engineAndModel, "Switch Based on Power Source", "battery.100.bolt",
         "Use a different engine or model by power source.",
         {"power source", "battery", "plugged in", "switch", "ac power", "charger", "laptop"}},
        {"batteryModel", C::engineAndModel, "On Battery", "battery.25", "Engine and model used while on battery.",
         {"battery", "unplugged", "power", "laptop", "energy"}},
        {"pluggedInModel", C::engineAndModel, "Plugged In", "powerplug", "Engine and model used while plugged in.",
         {"plugged in", "charger", "ac power", "power", "desktop"}},
        {"downloadModels", C::engineAndModel, "Download Models", "arrow.down.circle", "Curated models you can download and run.",
         {"download", "catalog", "catalogue", "get models", "install", "gguf", "glimbo", "qwen", "gemma"}},
        {"huggingFaceBrowser", C::engineAndModel, "Hugging Face Model Browser", "magnifyingglass",
         "Search Hugging Face for GGUF models.",
         {"hugging face", "huggingface", "hf", "browse", "search models", "discover", "find model", "model hub"}},
        {"modelsFolder", C::engineAndModel, "Models Folder", "folder", "Where downloaded model files live on this Mac.",
         {"folder", "directory", "path", "finder", "files", "location", "gguf"}},
        {"lmStudio", C::engineAndModel, "LM Studio Models", "square.stack.3d.up",
         "Also load models from your LM Studio library.",
         {"lm studio", "lmstudio", "library", "import", "external models", "gguf"}},
        {"endpointBaseURL", C::engineAndModel, "Endpoint Server URL", "network",
         "The OpenAI-compatible server address; /v1 is added when omitted.",
         {"url", "server", "address", "host", "port", "localhost", "ollama", "v1", "base url", "openai compatible"}},
        {"endpointAPIMode", C::engineAndModel, "Endpoint API Format", "arrow.left.arrow.right",
         "Choose Chat Completions or Text Completions for this model.",
         {"chat completions", "completions", "api format", "api mode", "openai", "instruct"}},
        {"endpointAPIKey", C::engineAndModel, "Endpoint API Key", "key", "Optional bearer token stored securely in Keychain.",
         {"api key", "token", "bearer", "credential", "keychain", "authentication"}},
        {"endpointStatus", C::engineAndModel, "Endpoint Status", "info.circle",
         "Whether Dravel can reach the server and list its models.",
         {"connection", "connected", "reachable", "test connection", "status", "offline", "error"}},
        {"endpointModel", C::engineAndModel, "Endpoint Model", "shippingbox",
         "The model identifier sent to the configured endpoint.",
         {"model name", "model id", "endpoint model", "ollama model", "server model"}},
        {"acceptanceMode", C::shortcuts, "Acceptance Mode", "textformat.abc",
         "Whether the accept key takes a word or a phrase.",
         {"word", "phrase", "granularity", "accept mode", "per press", "sentence"}},
        {"acceptWord", C::shortcuts, "Accept Word", "arrow.right.to.line", "The key that inserts the next word.",
         {"tab", "accept", "shortcut", "keybind", "binding", "key", "next word", "hotkey"}},
        {"acceptEntireSuggestion", C::shortcuts, "Accept Entire Suggestion", "text.insert",
         "The key, or the Accept Word key pressed twice, that inserts the whole suggestion.",
         {"accept all", "entire", "full", "shortcut", "complete", "all", "whole", "everything", "keybind", "binding",
          "double tap", "double-tap", "twice", "tab tab", "press twice"}},
        {"tabLeavesSingleLineFields", C::shortcuts, "Tab Moves to Next Field", "arrow.right.to.line.compact",
         "Let Tab move between form fields instead of accepting in one-line fields.",
         {"tab", "form", "next field", "single line", "navigation", "focus"}},
        {"toggleGlimbo", C::shortcuts, "Toggle Dravel", "power.circle", "A global hotkey that turns Dravel on or off.",
         {"toggle", "global", "on off", "shortcut", "hotkey", "pause", "enable", "disable", "keybind", "binding",
          "glimbo"}},
        {"disabledApps", C::apps, "Disabled Apps", "nosign", "Apps where Dravel never autocompletes.",
         {"exclude", "blocklist", "blacklist", "disable", "ignore", "apps", "applications", "websites", "domains",
          "per app"}},
        {"suggestInIntegratedTerminals", C::apps, "Suggest in Integrated Terminals", "terminal",
         "Ghost text in VS Code and Cursor terminals.",
         {"terminal", "terminals", "integrated terminal", "vscode", "vs code", "cursor", "shell", "xterm",
          "command line", "cli", "console", "ghost text in terminal"}},
        {"accessibility", C::permissions, "Accessibility", "accessibility",
         "Required to read the focused field, typing, and the accept key.",
         {"permission", "accessibility", "privacy", "grant", "trust", "security", "required"}},
        {"screenRecording", C::permissions, "Screen Recording", "camera.viewfinder",
         "Optional visual context from the focused window.",
         {"permission", "screen recording", "screen capture", "privacy", "grant", "screenshot"}},
        {"performanceTracking", C::performance, "Enable Performance Tracking", "stopwatch",
         "Record timing for every model request.",
         {"performance", "timing", "latency", "metrics", "tracking", "benchmark", "speed"}},
        {"suggestionQualityStats", C::performance, "Suggestion Quality", "checkmark.seal",
         "Shown, accepted, and withheld counters.",
         {"quality", "acceptance rate", "statistics", "stats", "accepted", "shown", "counters"}},
        {"resourceUsage", C::performance, "Live Resource Usage", "chart.line.uptrend.xyaxis",
         "Live CPU, memory, and GPU graphs for the app.",
         {"cpu", "memory", "ram", "gpu", "resources", "usage", "graph", "activity"}},
        {"recentRequests", C::performance, "Recent Requests", "list.bullet.clipboard",
         "Latency log of the most recent generations.",
         {"requests", "log", "latency", "history", "generations", "recent"}},
        {"checkForUpdates", C::about, "Check for Updates", "arrow.triangle.2.circlepath", "See if a newer Dravel is available.",
         {"update", "updates", "upgrade", "new version", "latest", "sparkle", "release"}},
        {"support", C::about, "Contribute to Dravel", "heart.fill", "Report bugs, suggest features, or contribute code.",
         {"contribute", "support", "bug", "feedback", "issue", "feature request", "donate", "help"}},
        {"githubRepository", C::about, "GitHub Repository", "chevron.left.forwardslash.chevron.right",
         "Browse the source code and issues.",
         {"github", "source", "code", "repository", "repo", "open source"}},
        {"wiki", C::about, "Contributor Guide", "book", "Documentation and the contributor guide.",
         {"wiki", "docs", "documentation", "guide", "contributing", "manual"}},
        {"acknowledgements", C::about, "Acknowledgements", "doc.text", "Third-party packages Dravel ships with.",
         {"licenses", "license", "credits", "third party", "open source", "attribution"}},
        {"uninstall", C::about, "Uninstall", "trash", "Remove Dravel and its data from this Mac.",
         {"uninstall", "remove", "delete", "cleanup", "data", "trash"}},
    };
    return entries;
}

const std::array<SettingsItem, kSettingsItemCount>& itemList() {
    static const auto list = [] {
        std::array<SettingsItem, kSettingsItemCount> items{};
        for (std::size_t i = 0; i < kSettingsItemCount; ++i) items[i] = static_cast<SettingsItem>(i);
        return items;
    }();
    return list;
}

const Entry& entry(SettingsItem item) { return catalogue()[static_cast<std::size_t>(item)]; }

}  // namespace

std::span<const SettingsItem> allSettingsItems() { return itemList(); }

std::string_view rawValue(SettingsItem item) { return entry(item).raw; }

std::optional<SettingsItem> parseSettingsItem(std::string_view raw) {
    static const auto byName = [] {
        std::unordered_map<std::string_view, SettingsItem> map;
        for (auto item : itemList()) map.emplace(rawValue(item), item);
        return map;
    }();
    auto it = byName.find(raw);
    if (it == byName.end()) return std::nullopt;
    return it->second;
}

SettingsCategory category(SettingsItem item) { return entry(item).category; }
std::string_view title(SettingsItem item) { return entry(item).title; }
std::string_view description(SettingsItem item) { return entry(item).description; }
std::string_view systemImage(SettingsItem item) { return entry(item).systemImage; }
std::span<const std::string_view> keywords(SettingsItem item) { return entry(item).keywords; }

}  // namespace dravel
