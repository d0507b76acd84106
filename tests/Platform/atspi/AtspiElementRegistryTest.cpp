// The registry's elements hold their AT-SPI objects for as long as some copy
// of them lives, and no longer: over a long session the program reads many
// thousands of objects it soon lets go of.

#include "Platform/atspi/AtspiElementRegistry.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

// An object of no application (no bus name, no path): enough for the
// registry, which asks the bus nothing of it.
struct LooseObject {
    AtspiAccessible* object = static_cast<AtspiAccessible*>(g_object_new(ATSPI_TYPE_ACCESSIBLE, nullptr));
    ~LooseObject() { g_object_unref(object); }
    unsigned references() const { return G_OBJECT(object)->ref_count; }
};

TEST(AtspiElementRegistryTest, AnElementHoldsItsObjectWhileACopyLivesAndReleasesItAfter) {
    AtspiElementRegistry registry;
    LooseObject loose;
    {
        const AXElement element = registry.reference(loose.object);
        ASSERT_TRUE(element.isValid());
        EXPECT_EQ(AtspiElementRegistry::find(element), loose.object);
        EXPECT_EQ(loose.references(), 2u);
        AXElement copy = element;
        const AXElement again = registry.reference(loose.object);
        EXPECT_EQ(again, element) << "the same object read twice is the same element";
        EXPECT_EQ(AtspiElementRegistry::find(again), loose.object);
        EXPECT_EQ(loose.references(), 3u);
    }
    EXPECT_EQ(loose.references(), 1u) << "the registry kept an object no element refers to";
}

TEST(AtspiElementRegistryTest, OnlyItsOwnElementsHaveObjects) {
    AtspiElementRegistry registry;
    EXPECT_EQ(AtspiElementRegistry::find(registry.systemWide()), nullptr);
    EXPECT_EQ(AtspiElementRegistry::find(AXElement{}), nullptr);
    auto foreign = std::make_shared<AXElementHandle>();
    foreign->identity = 42;
    EXPECT_EQ(AtspiElementRegistry::find(AXElement(foreign)), nullptr);
    EXPECT_FALSE(registry.reference(nullptr).isValid());
}

}  // namespace
}  // namespace dravel::platform
