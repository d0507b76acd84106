// The open panel where no desktop portal answers: the GTK file dialog of
// the program's own (dravel-file-chooser), a window of another process on a
// private X server, where a person types a path and presses Return, or
// presses Escape.

#include "Platform/linux/DesktopOpenPanel.h"

#include "tests/Platform/x11/X11DesktopFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace dravel::testing {
namespace {

namespace fs = std::filesystem;
using platform::ui::OpenPanelConfiguration;
using platform::ui::OpenPanelResult;

constexpr std::uint32_t kReturnKeysym = 0xff0d;

class X11FileDialogTest : public X11DesktopFixture {
protected:
    void SetUp() override {
        X11DesktopFixture::SetUp();
        if (HasFatalFailure()) return;
        folder = fs::temp_directory_path() / ("dravel-file-dialog-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        panel = std::make_unique<platform::DesktopOpenPanel>(
            world->runLoop(), nullptr, world->base().processes(),
            platform::DesktopOpenPanel::Options{.dialogProgram = DRAVEL_FILE_CHOOSER_PATH, .parentWindow = {},
                                                .dataDirectories = {}});
        probe->takeMapped();
    }
    void TearDown() override {
        panel.reset();
        fs::remove_all(folder);
        X11DesktopFixture::TearDown();
    }
    // The dialog's window once it shows, found by its title.
    xcb_window_t dialog(const std::string& title) {
        for (int attempt = 0; attempt < 40; ++attempt)
            for (const xcb_window_t window : probe->takeMapped(std::chrono::milliseconds(500)))
                if (probe->title(window) == title) return window;
        return XCB_NONE;
    }
    std::optional<OpenPanelResult> result;
    fs::path folder;
    std::unique_ptr<platform::DesktopOpenPanel> panel;
};

TEST_F(X11FileDialogTest, APathTypedIntoTheDialogIsChosen) {
    const fs::path model = folder / "tiny model.gguf";
    std::ofstream(model) << "GGUF";
    OpenPanelConfiguration configuration;
    configuration.title = "Choose a Model";
    configuration.allowedExtensions = {"gguf"};
    configuration.directory = folder;
    panel->begin(configuration, [this](OpenPanelResult r) { result = std::move(r); });
    const xcb_window_t window = dialog("Choose a Model");
    ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE)) << "the dialog did not show";
    probe->focus(window);
    probe->type(model.string());
    probe->key(kReturnKeysym);
    ASSERT_TRUE(pump([&] { return result.has_value(); }));
    EXPECT_TRUE(result->confirmed);
    EXPECT_EQ(result->urls, std::vector<fs::path>{model});
}

TEST_F(X11FileDialogTest, EscapeCancelsTheDialog) {
    OpenPanelConfiguration configuration;
    configuration.title = "Import Cotypist Export";
    configuration.message = "Choose user_inputs.json from your Cotypist export.";
    panel->begin(configuration, [this](OpenPanelResult r) { result = std::move(r); });
    const xcb_window_t window = dialog("Import Cotypist Export");
    ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE)) << "the dialog did not show";
    probe->focus(window);
    probe->key(kEscapeKeysym);
    ASSERT_TRUE(pump([&] { return result.has_value(); }));
    EXPECT_FALSE(result->confirmed);
    EXPECT_FALSE(panel->isOpen());
}

}  // namespace
}  // namespace dravel::testing
