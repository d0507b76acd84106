#include "Dravel/ui/settings/SettingsCategory.h"

namespace dravel {

namespace {

using platform::ui::Color;

struct Presentation {
    std::string_view raw, title, subtitle, systemImage;
    Color::Semantic tint;
};

constexpr std::array<Presentation, 12> kPresentations{{
    {"home", "Home", "Overview and search", "house.fill", Color::Semantic::blue},
    {"general", "General", "Core toggles and behavior", "gearshape.fill", Color::Semantic::gray},
    {"appearance", "Appearance", "Ghost text style and display", "paintbrush.fill", Color::Semantic::purple},
    {"emoji", "Emoji", "The inline emoji picker", "face.smiling", Color::Semantic::yellow},
    {"writing", "Writing", "Length, profile, and corrections", "square.and.pencil", Color::Semantic::indigo},
    {"context", "Context", "What the model can reference", "doc.text", Color::Semantic::teal},
    {"engineAndModel", "Engine & Model", "Choose the engine and models", "cpu.fill", Color::Semantic::orange},
    {"shortcuts", "Shortcuts", "Keys that accept suggestions", "keyboard.fill", Color::Semantic::pink},
    {"apps", "Apps", "Where Dravel stays quiet", "app.badge.fill", Color::Semantic::red},
    {"permissions", "Permissions", "System access and privacy", "lock.shield.fill", Color::Semantic::cyan},
    {"performance", "Performance", "Latency, quality, and resources", "speedometer", Color::Semantic::green},
    {"about", "About", "Version, support, and licenses", "info.circle.fill", Color::Semantic::gray},
}};

const Presentation& presentation(SettingsCategory category) {
    return kPresentations[static_cast<std::size_t>(category)];
}

}  // namespace

std::string_view rawValue(SettingsCategory category) { return presentation(category).raw; }

std::optional<SettingsCategory> parseSettingsCategory(std::string_view raw) {
    for (auto category : kAllSettingsCategories)
        if (rawValue(category) == raw) return category;
    return std::nullopt;
}

SettingsCategory settingsCategoryFromStored(std::string_view stored) {
    if (auto category = parseSettingsCategory(stored)) return *category;
    if (stored == "appleIntelligence" || stored == "openSource") return SettingsCategory::engineAndModel;
    if (stored == "advanced") return SettingsCategory::context;
    return SettingsCategory::general;
}

std::string_view title(SettingsCategory category) { return presentation(category).title; }
std::string_view subtitle(SettingsCategory category) { return presentation(category).subtitle; }
std::string_view systemImage(SettingsCategory category) { return presentation(category).systemImage; }
Color tint(SettingsCategory category) { return Color::named(presentation(category).tint); }

const std::vector<std::vector<SettingsCategory>>& settingsSidebarGroups() {
    using C = SettingsCategory;
    static const std::vector<std::vector<SettingsCategory>> groups{
        {C::home},
        {C::general, C::appearance, C::emoji},
        {C::writing, C::context, C::engineAndModel},
        {C::shortcuts, C::apps, C::permissions},
        {C::performance, C::about},
    };
    return groups;
}

}  // namespace dravel
