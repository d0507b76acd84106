#include "AppScenarioFixture.h"

using namespace dravel;
using namespace dravel::scenario;

namespace {

class QuitScenarioTest : public AppScenario {
protected:
    static bool logged(std::string_view text) {
        for (const auto& record : dravel::testing::coordinatorLogs().records())
            if (record.message.find(text) != std::string::npos) return true;
        return false;
    }
};

// Quitting just after typing sent the English dictionary off to load: the
// application ends without waiting for the load, which stops and keeps
// nothing.
TEST_F(QuitScenarioTest, QuittingWhileTheDictionaryLoadsDoesNotWaitForIt) {
    launchWriter();
    launch();
    type("I think teh ");
    ASSERT_TRUE(environment().symSpellCorrector().isLoading(SpellingDictionaryLanguage::english));
    delegate->applicationWillTerminate();
    delegate.reset();
    EXPECT_FALSE(logged("SymSpell loaded"));
}

}  // namespace
