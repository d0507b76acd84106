#include "Dravel/models/ui/Aria2InstallConsentPrompt.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "tests/Platform/ui/UITestSupport.h"

namespace dravel {
namespace {

using namespace platform::ui;

class Aria2InstallConsentPromptTest : public platform::ui::testing::UITestBase {
protected:
    Aria2Provisioner::ConsentRequest request{"apt-get", "/usr/bin/pkexec /usr/bin/apt-get -y -q install aria2"};
    Aria2InstallConsentPrompt prompt{ui};
    std::vector<bool> replies;
    platform::Subscription ask() {
        auto question = prompt.ask(request, [this](bool granted) { replies.push_back(granted); });
        ui.flush();
        return question;
    }
};

TEST_F(Aria2InstallConsentPromptTest, EachWayOfAnsweringGivesOneReply) {
    enum class Way { install, decline, closeWindow };
    struct Case {
        const char* name;
        Way way;
        bool granted;
    } cases[] = {
        {"Install", Way::install, true},
        {"Not Now", Way::decline, false},
        {"window closed", Way::closeWindow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replies.clear();
        auto question = ask();
        EXPECT_EQ(must(Query::id(dialogTitleIdentifier)).text(), Aria2InstallConsentPrompt::title);
        EXPECT_EQ(must(Query::id(dialogMessageIdentifier)).text(), Aria2InstallConsentPrompt::message(request));
        EXPECT_NE(Aria2InstallConsentPrompt::message(request).find(request.commandLine), std::string::npos);
        switch (c.way) {
            case Way::install: ASSERT_TRUE(must(Query::withText(Aria2InstallConsentPrompt::installButton)).click()); break;
            case Way::decline: ASSERT_TRUE(must(Query::withText(Aria2InstallConsentPrompt::declineButton)).click()); break;
            case Way::closeWindow: prompt.window()->close(); break;
        }
        loop.drain();
        ui.flush();
        EXPECT_EQ(replies, std::vector<bool>{c.granted});
        EXPECT_EQ(prompt.window(), nullptr);
        EXPECT_FALSE(inspect.find(Query::id(dialogTitleIdentifier)));
    }
}

TEST_F(Aria2InstallConsentPromptTest, AWithdrawnQuestionClosesWithoutAReply) {
    {
        auto question = ask();
        ASSERT_NE(prompt.window(), nullptr);
    }
    loop.drain();
    ui.flush();
    EXPECT_EQ(prompt.window(), nullptr);
    EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace dravel
