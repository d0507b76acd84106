#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dravel {
namespace {

namespace fs = std::filesystem;

// The scripts run in a copy of scripts/ under a folder of their own, so
// that what they build and write lands there; the tools they call (dpkg,
// npm, CMake and the program they start) are stand-ins on the PATH.
class ScriptsOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/dravel-scripts-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        root = folder;
        fs::copy(DRAVEL_SCRIPTS_FOLDER, root / "scripts", fs::copy_options::recursive);
        fs::create_directories(root / "tools");
        // Every package is installed.
        tool("dpkg-query", "printf 'install ok installed'\n");
        tool("npm", "exit 0\n");
        // CMake configures nothing and builds four steps with a warning
        // between them, as ninja reports them, and the program it "builds"
        // says it started with its arguments.
        tool("cmake",
             "if [ \"$1\" = --build ]; then\n"
             "  mkdir -p \"$2/bin\"\n"
             "  printf '#!/bin/sh\\necho \"program started: $*\"\\n' > \"$2/bin/dravel-terminal-host\"\n"
             "  chmod +x \"$2/bin/dravel-terminal-host\"\n"
             "  for i in 1 2 3; do echo \"[$i/4] Building CXX object step$i.o\"; done\n"
             "  echo 'step.cpp:1:1: warning: a compiler message'\n"
             "  echo '[4/4] Linking CXX executable bin/dravel-terminal-host'\n"
             "fi\n");
        // The third-party builds are there already, where lib.sh says.
        run("bash -c 'source scripts/lib.sh && mkdir -p \"$LLAMA_NOTICE_DIR\" \"$WRITING_DATA_DIR\" \"$ICONS_DIR\" && "
            "touch \"$LLAMA_PREFIX/.complete\" \"$LLAMA_NOTICE_DIR/package.json\" "
            "\"$WRITING_DATA_DIR/.complete\" \"$ICONS_DIR/.complete\"'");
        ASSERT_EQ(status, 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void tool(const std::string& name, const std::string& body) {
        const fs::path path = root / "tools" / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all);
    }

    // Runs `command` in the copy's folder with the stand-ins first on the
    // PATH; its standard output and error together.
    std::string run(const std::string& command) {
        const std::string line = "cd '" + root.string() + "' && PATH='" + (root / "tools").string() +
                                 ":/usr/bin:/bin' DRAVEL_DEPS_DIR='" + (root / "deps").string() +
                                 "' DRAVEL_JOBS=2 " + command + " 2>&1";
        std::string output;
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe) return output;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        status = ::pclose(pipe);
        return output;
    }
    // The lines of `text` that `want` holds, in order, each found after the last.
    static ::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& want) {
        std::size_t at = 0;
        for (const auto& piece : want) {
            const auto found = text.find(piece, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << "no \"" << piece << "\" after offset " << at << " in:\n" << text;
            at = found + piece.size();
        }
        return ::testing::AssertionSuccess();
    }

    fs::path root;
    int status = -1;
};

TEST_F(ScriptsOutputTest, RunSaysEachPhaseAndTheBuildsProgressBeforeTheProgramStarts) {
    const std::string output =
        run("DRAVEL_PROGRESS=lines DRAVEL_PROGRESS_INTERVAL=0 scripts/run --terminal --an-argument");
    EXPECT_TRUE(inOrder(output, {"Dravel: setting up and building before the first start",
                                 "==> Debian packages", "all present", "==> llama.cpp", "==> writing data",
                                 "==> icons", "==> configure build-release/",
                                 "==> build build-release/ (optimized program)", "the first build takes about",
                                 "[1/4] 25%", "[4/4] 100%", "4 of 4 steps in",
                                 "(a line of compiler warnings not shown; DRAVEL_BUILD_WARNINGS=1 shows it)",
                                 "==> starting the terminal host",
                                 "program started: --an-argument"}));
    EXPECT_EQ(output.find("Building CXX object"), std::string::npos) << output;
    EXPECT_EQ(output.find("warning: a compiler message"), std::string::npos) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    // Asked for, the warnings show where they came.
    const std::string warned = run("DRAVEL_PROGRESS=lines DRAVEL_BUILD_WARNINGS=1 scripts/run --terminal");
    EXPECT_TRUE(inOrder(warned, {"warning: a compiler message", "4 of 4 steps in"}));
}

TEST_F(ScriptsOutputTest, AFailedBuildShowsTheCompilersMessagesAndSaysSo) {
    tool("cmake",
         "if [ \"$1\" = --build ]; then\n"
         "  echo '[1/2] Building CXX object broken.o'\n"
         "  echo 'FAILED: broken.o'\n"
         "  echo 'broken.cpp:3:7: error: a compiler error'\n"
         "  exit 1\n"
         "fi\n");
    const std::string output = run("DRAVEL_PROGRESS=lines scripts/run --terminal");
    EXPECT_TRUE(inOrder(output, {"FAILED: broken.o", "broken.cpp:3:7: error: a compiler error",
                                 "scripts/run: building failed"}));
    EXPECT_EQ(output.find("==> starting"), std::string::npos) << output;
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

// On a terminal the status is one line written over in place; a line of
// the tool's own goes above it, and the status comes back below.
TEST_F(ScriptsOutputTest, OnATerminalTheProgressIsOneLineWrittenOverInPlace) {
    const std::string output =
        run("bash -c 'source scripts/lib.sh && printf \"[1/2] a\\nninja: a note\\n[2/2] b\\n\" | "
            "DRAVEL_PROGRESS=terminal show_progress steps'");
    EXPECT_TRUE(inOrder(output, {"\r\033[K    [1/2] 50%", "\r\033[Kninja: a note\n    [1/2] 50%",
                                 "\r\033[K    [2/2] 100%", "\r\033[K    2 of 2 steps in"}))
        << output;
    EXPECT_EQ(output.find("\n    [2/2]"), std::string::npos) << output;
}

}  // namespace
}  // namespace dravel
