#pragma once

#include "Platform/accessibility/Accessibility.h"
#include "Platform/atspi/AtspiAttributeTable.h"
#include "Platform/atspi/AccessibilitySwitch.h"
#include "Platform/atspi/AtspiCallGuard.h"
#include "Platform/atspi/AtspiElementRegistry.h"
#include "Platform/atspi/AtspiFocusTracker.h"
#include "Platform/atspi/AtspiGeometry.h"
#include "Platform/atspi/AtspiTextReader.h"
#include "Platform/runloop/Clock.h"
#include "Platform/screens/ScreenPixelSpace.h"

#include <functional>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _GHashTable GHashTable;

namespace dravel::platform {

class AtspiElementCache;

// The Accessibility API over AT-SPI2: the accessibility trees that GTK, Qt,
// Chromium, Firefox and LibreOffice applications publish on the
// accessibility bus. The attributes answered and where each comes from are
// listed in `atspiAttributeTable`.
//
// The focus is followed through events (`AtspiFocusTracker`) and the focused
// text element's text, caret and selection are kept in memory, so that a
// poll of an unchanged field costs no bus traffic. Every request is bounded
// by the element's messaging time-out (else the process-wide one), and an
// application that ran out of time once is not asked again until it shows
// signs of life (`AtspiCallGuard`).
//
// All calls come from one thread, the one that created the object.
// AT-SPI speaks in the display server's screen pixels; `screenSpace` tells,
// at each call, how they map to the interface's points (the screens may
// move or change scale while the program runs). Without it, pixels are points.
// Toolkits that answer relative to their windows are placed through
// `locateToplevel` (`AtspiGeometry`); without it, such answers are not used.
// Qt sizes its fonts in points at the display's resolution, `dotsPerInch`
// (96 without it).
class AtspiAccessibility final : public Accessibility {
public:
    using ScreenSpaceSource = std::function<ScreenPixelSpace()>;
    explicit AtspiAccessibility(Clock& clock, ScreenSpaceSource screenSpace = {},
                                AtspiGeometry::ToplevelLocator locateToplevel = {},
                                std::function<double()> dotsPerInch = {});
    ~AtspiAccessibility() override;

    // The process-wide time-out until one is set (seconds).
    static constexpr float defaultMessagingTimeout = 1.5f;

    bool isProcessTrusted() const override;
    AXElement createSystemWide() override;
    AXElement createApplication(std::int32_t processIdentifier) override;
    std::expected<std::int32_t, AXError> processIdentifier(const AXElement& element) override;
    AXError setMessagingTimeout(const AXElement& element, float seconds) override;
    std::expected<std::vector<std::string>, AXError> copyAttributeNames(const AXElement& element) override;
    std::expected<std::vector<std::string>, AXError> copyParameterizedAttributeNames(const AXElement& element) override;
    std::expected<AXAttributeValue, AXError> copyAttributeValue(const AXElement& element,
                                                                std::string_view attribute) override;
    std::expected<AXAttributeValue, AXError> copyParameterizedAttributeValue(
        const AXElement& element, std::string_view attribute, const AXAttributeValue& parameter) override;
    std::expected<bool, AXError> isAttributeSettable(const AXElement& element, std::string_view attribute) override;
    AXError setAttributeValue(const AXElement& element, std::string_view attribute,
                              const AXAttributeValue& value) override;
    std::expected<std::vector<std::string>, AXError> copyActionNames(const AXElement& element) override;
    AXError performAction(const AXElement& element, std::string_view action) override;
    std::expected<AXElement, AXError> copyElementAtPosition(const AXElement& element, float x, float y) override;

    // Applies the events that have arrived; the calls above do it first too.
    void processEvents() { tracker_.update(); }
    // How many requests have gone to applications so far (what a reading
    // costs their processes and the bus).
    std::uint64_t requestsSent() const { return guard_.requests(); }

private:
    struct Target;
    struct TextTarget;
    std::expected<Target, AXError> resolve(const AXElement& element);
    float timeoutFor(const AXElement& element) const;
    std::expected<AXAttributeValue, AXError> systemWideValue(std::string_view attribute);
    std::expected<AXAttributeValue, AXError> applicationValue(const Target& target, std::string_view attribute);
    std::expected<AXAttributeValue, AXError> elementValue(const Target& target, std::string_view attribute);
    std::expected<AXAttributeValue, AXError> textValue(const Target& target, std::string_view attribute);
    std::expected<AXAttributeValue, AXError> componentValue(const Target& target, std::string_view attribute);
    std::expected<AXAttributeValue, AXError> parameterizedValue(const Target& target, std::string_view attribute,
                                                                const AXAttributeValue& parameter);
    bool settable(const Target& target, std::string_view attribute);
    AXError assign(const Target& target, std::string_view attribute, const AXAttributeValue& value);
    // The object's attribute table (the caller unrefs it).
    std::expected<GHashTable*, AXError> objectAttributes(const Target& target);
    std::expected<AXAttributeValue, AXError> attributeOf(const Target& target, const char* key);
    std::expected<AXAttributeValue, AXError> childrenOf(const Target& target);
    std::expected<AXAttributeValue, AXError> windowOf(const Target& target);
    std::expected<AXElement, AXError> hitTest(AtspiAccessible* application, int x, int y, float timeout);
    // Guarded reads of libatspi's knowledge of an object of `target`'s
    // application (from its cache where the application filled it).
    bool has(const Target& target, AtspiAccessible* object, int atspiState);
    bool offers(const Target& target, AtspiAccessible* object, AtspiFacet facet);
    // Whether the element belongs to a web page (its attributes carry a tag or an id).
    bool isDomElement(const Target& target);
    bool offersAction(const Target& target);
    std::optional<AtspiRoleMapping> roleOf(const Target& target, AtspiAccessible* object);
    // A request during which the application stopped answering fails as a
    // whole, whatever part of it had been read.
    template <typename T>
    std::expected<T, AXError> settled(const Target& target, std::expected<T, AXError> result) const;
    AXError settled(const Target& target, AXError result) const;
    // The focused element's view, or a view for this one request.
    AtspiTextView& viewFor(const Target& target);

    Clock& clock_;
    AccessibilitySwitch switch_;
    AtspiCallGuard guard_;
    AtspiElementRegistry registry_;
    // Before the tracker, whose events keep it current.
    std::unique_ptr<AtspiElementCache> cache_;
    AtspiFocusTracker tracker_;
    AtspiGeometry geometry_;
    AtspiTextReader reader_;
    float processTimeout_ = defaultMessagingTimeout;
    std::unique_ptr<AtspiTextView> scratch_;
};

}  // namespace dravel::platform
