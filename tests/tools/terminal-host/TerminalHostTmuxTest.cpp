// Runs the terminal host as a person would, in a detached tmux session: keys
// go in with send-keys, the screen comes back with capture-pane. This test
// drives another process, so it waits in real time, up to a deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<fs::path> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// The pane's text split by style: what is drawn faint (the ghost text and the
// rules) and what is drawn otherwise, line by line, from capture-pane -e.
struct StyledText {
    std::string normal;
    std::string faint;
};

StyledText splitByFaintness(const std::string& styled) {
    StyledText out;
    bool faint = false;
    for (std::size_t i = 0; i < styled.size();) {
        if (styled[i] == '\x1b' && i + 1 < styled.size() && styled[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < styled.size() && !(styled[end] >= 0x40 && styled[end] <= 0x7e)) ++end;
            if (end < styled.size() && styled[end] == 'm') {
                const std::string parameters = styled.substr(i + 2, end - i - 2);
                if (parameters.empty()) faint = false;
                std::size_t start = 0;
                while (start <= parameters.size() && !parameters.empty()) {
                    const std::size_t stop = std::min(parameters.find(';', start), parameters.size());
                    const std::string p = parameters.substr(start, stop - start);
                    if (p.empty() || p == "0" || p == "22") faint = false;
                    else if (p == "2") faint = true;
                    start = stop + 1;
                }
            }
            i = end + 1;
            continue;
        }
        if (styled[i] == '\n') {
            out.normal += '\n';
            out.faint += '\n';
        } else {
            (faint ? out.faint : out.normal) += styled[i];
        }
        ++i;
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The screen's words with every run of blanks and line breaks as one space:
// a notice is wrapped at the terminal's width, which may fall between any
// two of its words.
std::string words(std::string_view screen) {
    std::string out;
    for (const char c : screen) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank) out.push_back(c);
        else if (!out.empty() && out.back() != ' ') out.push_back(' ');
    }
    return out;
}

bool containsWords(const std::string& screen, const std::string& phrase) { return contains(words(screen), phrase); }

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a program without a shell and collects its standard output through a
// file: a pipe would stay open in the tmux server the first call starts.
Outcome run(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& outputFile) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) return outcome;
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outputFile, std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return outcome;
}

class TerminalHostTmuxTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmux_ = findOnPath("tmux");
        if (!tmux_) GTEST_SKIP() << "tmux is not installed; scripts/install-deps installs it for this test";
        char pattern[] = "/tmp/dravel-terminal-host-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        home_ = root_ / "home";
        fs::create_directories(home_);
        std::ofstream(root_ / "tmux.conf") << "set -g history-limit 0\n";
    }

    void TearDown() override {
        if (!root_.empty()) {
            tmux({"kill-server"});
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    Outcome tmux(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-S", (root_ / "socket").string(), "-f", (root_ / "tmux.conf").string()});
        return run(*tmux_, arguments, root_ / "tmux.out");
    }

    std::string screen() { return tmux({"capture-pane", "-p", "-J", "-t", "host"}).output; }
    // The pane with its colours and attributes as escape sequences.
    std::string styledScreen() { return tmux({"capture-pane", "-p", "-e", "-J", "-t", "host"}).output; }

    // Starts the host in the session with an isolated home; `arguments` are
    // the host's own, passed through the environment, never the shell's text.
    void startHost(const std::string& arguments = {}, int columns = 100) {
        const auto started = tmux({"new-session", "-d", "-s", "host", "-x", std::to_string(columns), "-y", "30",
                                   "-e", "HOME=" + home_.string(), "-e", "XDG_DATA_HOME=" + dataHome().string(),
                                   "-e", "XDG_STATE_HOME=" + (home_ / "state").string(),
                                   "-e", "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                                   "-e", "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                                   "-e", std::string("DRAVEL_TERMINAL_HOST=") + DRAVEL_TERMINAL_HOST_PROGRAM,
                                   "-e", "DRAVEL_HOST_ARGUMENTS=" + arguments, "/bin/sh", "-c",
                                   "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR; "
                                   "\"$DRAVEL_TERMINAL_HOST\" $DRAVEL_HOST_ARGUMENTS; "
                                   "echo \"host exited with $?\"; sleep 60"});
        ASSERT_EQ(started.status, 0) << started.output;
    }
    fs::path dataHome() const { return home_ / "data"; }

    // Polls the pane until it satisfies `done` or the deadline passes.
    bool waitFor(const std::function<bool(const std::string&)>& done, std::chrono::seconds deadline = 60s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            last_ = screen();
            if (done(last_)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool waitForText(const std::string& text) {
        return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // A phrase of a notice, wherever its lines were wrapped.
    bool waitForWords(const std::string& phrase) {
        return waitFor([&](const std::string& s) { return containsWords(s, phrase); });
    }

    // Polls the styled pane until it satisfies `done` or the deadline passes.
    bool waitForStyled(const std::function<bool(const StyledText&)>& done, std::chrono::seconds deadline = 30s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            lastStyled_ = styledScreen();
            styles_ = splitByFaintness(lastStyled_);
            if (done(styles_)) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::optional<fs::path> tmux_;
    std::string lastStyled_;
    StyledText styles_;
    fs::path root_;
    fs::path home_;
    std::string last_;
};

TEST_F(TerminalHostTmuxTest, TypedTextAndStatusShowAndCtrlCQuitsCleanly) {
    // The shell reports the host's exit status on the normal screen once the
    // host has given the terminal back; every path comes in through the
    // environment, none through the shell's text.
    const auto started = tmux({"new-session", "-d", "-s", "host", "-x", "100", "-y", "30",
                               "-e", "HOME=" + home_.string(), "-e", "XDG_DATA_HOME=" + (home_ / "data").string(),
                               "-e", "XDG_STATE_HOME=" + (home_ / "state").string(),
                               "-e", "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                               "-e", "XDG_CACHE_HOME=" + (home_ / "cache").string(),
                               "-e", std::string("DRAVEL_TERMINAL_HOST=") + DRAVEL_TERMINAL_HOST_PROGRAM, "/bin/sh",
                               "-c",
                               "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR; \"$DRAVEL_TERMINAL_HOST\"; "
                               "echo \"host exited with $?\"; sleep 60"});
    ASSERT_EQ(started.status, 0) << started.output;

    ASSERT_TRUE(waitForText("Engine: local model")) << last_;
    EXPECT_NE(last_.find("Suggestions: on"), std::string::npos) << last_;
    // The isolated home has no model: the host says where one goes.
    EXPECT_NE(last_.find("No model found"), std::string::npos) << last_;
    EXPECT_NE(last_.find((home_ / "data" / "Dravel" / "LlamaRuntime").string()), std::string::npos) << last_;

    tmux({"send-keys", "-t", "host", "-l", "Hello from tmux"});
    ASSERT_TRUE(waitForText("Hello from tmux")) << last_;

    // Backspace, Return, the arrows and typing in the middle go through the
    // simulated keyboard into the field.
    tmux({"send-keys", "-t", "host", "BSpace", "BSpace", "BSpace", "BSpace", "Enter"});
    tmux({"send-keys", "-t", "host", "-l", "second line"});
    tmux({"send-keys", "-t", "host", "Left", "Left", "Left", "Left"});
    tmux({"send-keys", "-t", "host", "-l", "X"});
    ASSERT_TRUE(waitForText("second Xline")) << last_;
    EXPECT_EQ(last_.find("Hello from tmux"), std::string::npos) << last_;
    EXPECT_NE(last_.find("Hello from"), std::string::npos) << last_;

    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("host exited with 0")) << last_;
    // Back on the normal screen: the host left its alternate screen and told
    // where its log went.
    EXPECT_NE(last_.find("Dravel's log of this run: " + (home_ / "state" / "Dravel" / "Logs").string()),
              std::string::npos)
        << last_;
    EXPECT_EQ(last_.find("Engine:"), std::string::npos) << last_;
    // Typing history is off: its keyring was never asked, so the run logged
    // no keychain error for it.
    std::ifstream logFile(home_ / "state" / "Dravel" / "Logs" / "terminal-host.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(log.empty());
    EXPECT_FALSE(contains(log, "Typing history")) << log;
}

TEST_F(TerminalHostTmuxTest, ForcedSuggestionShowsFaintAndIsAcceptedByWordThenWholeAndDismissed) {
    // The debug engine answers every request with the stored text, so no
    // model is needed; the stored text comes from the user-defaults file.
    const std::string forced = "is sunny and warm today";
    const fs::path preferences = dataHome() / "Dravel" / "Preferences";
    fs::create_directories(preferences);
    std::ofstream(preferences / "com.dravel.app.json") << R"({"dravelDebugForcedSuggestion": ")" << forced << R"("})";
    startHost("-dravel-debug");
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
    // The debug engine answers: no model is missing.
    EXPECT_TRUE(contains(last_, "Engine: debug engine")) << last_;
    EXPECT_FALSE(contains(last_, "No model found")) << last_;

    tmux({"send-keys", "-t", "host", "-l", "The weather "});
    // The suggestion sits faint right after the caret, not in the field.
    ASSERT_TRUE(waitForStyled([&](const StyledText& s) { return contains(s.faint, forced); })) << lastStyled_;
    EXPECT_TRUE(contains(styles_.normal, "The weather ")) << lastStyled_;
    EXPECT_FALSE(contains(styles_.normal, "sunny")) << lastStyled_;
    EXPECT_TRUE(contains(lastStyled_, "The weather \x1b[2m" + forced) ||
                contains(lastStyled_, "The weather \x1b[0m\x1b[2m" + forced))
        << lastStyled_;
    EXPECT_TRUE(contains(screen(), "ghost text shown"));

    // Tab takes the next word into the field; the rest stays faint.
    tmux({"send-keys", "-t", "host", "Tab"});
    ASSERT_TRUE(waitForStyled([&](const StyledText& s) {
        return contains(s.normal, "The weather is") && contains(s.faint, "sunny and warm today");
    })) << lastStyled_;
    EXPECT_FALSE(contains(styles_.normal, "sunny")) << lastStyled_;

    // The grave accent takes the rest.
    tmux({"send-keys", "-t", "host", "-l", "`"});
    ASSERT_TRUE(waitForStyled([&](const StyledText& s) {
        return contains(s.normal, "The weather is sunny and warm today");
    })) << lastStyled_;
    EXPECT_FALSE(contains(styles_.normal, "today`")) << lastStyled_;

    // New typing brings a new suggestion; Escape dismisses it and leaves the
    // field as typed.
    tmux({"send-keys", "-t", "host", "-l", " Tomorrow it "});
    ASSERT_TRUE(waitForStyled([&](const StyledText& s) {
        return contains(s.normal, "today Tomorrow it ") && contains(s.faint, forced);
    })) << lastStyled_;
    tmux({"send-keys", "-t", "host", "Escape"});
    ASSERT_TRUE(waitForStyled([&](const StyledText& s) {
        return !contains(s.faint, "sunny") && contains(s.normal, "ghost text hidden: dismissed");
    })) << lastStyled_;
    EXPECT_TRUE(contains(styles_.normal, "The weather is sunny and warm today Tomorrow it ")) << lastStyled_;

    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("Dravel's log of this run:")) << last_;
    // A trial registers nothing to open at login.
    EXPECT_FALSE(fs::exists(home_ / "config" / "autostart")) << last_;
}

TEST_F(TerminalHostTmuxTest, AMistypedArgumentIsRefusedWithStatusTwo) {
    startHost("-dravel-debgu");
    ASSERT_TRUE(waitForText("host exited with 2")) << last_;
    EXPECT_TRUE(contains(last_, "unknown option -dravel-debgu")) << last_;
    EXPECT_TRUE(contains(last_, "-dravel-debug")) << "the usage follows" << last_;
}

TEST_F(TerminalHostTmuxTest, ALinkedLogFolderIsRefusedAndTheScreenSaysNoLogIsKept) {
    const fs::path target = root_ / "elsewhere";
    fs::create_directories(target);
    ::chmod(target.c_str(), 0755);
    fs::create_directories(home_ / "state" / "Dravel");
    fs::create_directory_symlink(target, home_ / "state" / "Dravel" / "Logs");
    startHost();
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
    EXPECT_TRUE(containsWords(last_, "No log is kept for this run")) << last_;
    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("host exited with 0")) << last_;
    EXPECT_TRUE(containsWords(last_, "Dravel kept no log of this run")) << last_;
    EXPECT_TRUE(fs::is_empty(target));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(TerminalHostTmuxTest, ARefusedDebugLogFileIsNamedOnTheScreenAndItsTargetLeftAlone) {
    // The host's own log opens; the event log is a link to a file elsewhere,
    // which is neither written nor tightened, and the screen says so (the
    // application's line about it goes to the host's log, out of sight).
    const fs::path logs = home_ / "state" / "Dravel" / "Logs";
    fs::create_directories(logs);
    const fs::path target = root_ / "elsewhere.txt";
    std::ofstream(target) << "kept\n";
    ::chmod(target.c_str(), 0644);
    fs::create_symlink(target, logs / "dravel.jsonl");
    startHost("-dravel-debug");
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
    EXPECT_TRUE(containsWords(last_, "No dravel.jsonl log is kept for this run")) << last_;
    EXPECT_FALSE(containsWords(last_, "No llm-io.jsonl log")) << last_;
    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("host exited with 0")) << last_;
    EXPECT_TRUE(contains(last_, "Dravel's log of this run:")) << last_;
    EXPECT_TRUE(containsWords(last_, "No dravel.jsonl log is kept for this run")) << last_;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept\n");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(TerminalHostTmuxTest, ADamagedSettingsFileIsMovedAsideAndTheScreenSaysSo) {
    const fs::path preferences = dataHome() / "Dravel" / "Preferences";
    fs::create_directories(preferences);
    std::string deep = "{\"dravelDeep\": " + std::string(3000, '[') + std::string(3000, ']') + "}";
    std::ofstream(preferences / "com.dravel.app.json") << deep;
    startHost();
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
    ASSERT_TRUE(waitForWords("Dravel started with default settings.")) << last_;
    EXPECT_TRUE(containsWords(last_, "nested too deeply")) << last_;
    EXPECT_TRUE(contains(last_, (preferences / "com.dravel.app.json.corrupt").string())) << last_;
    EXPECT_TRUE(fs::exists(preferences / "com.dravel.app.json.corrupt"));
    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("Dravel's log of this run:")) << last_;
}

TEST_F(TerminalHostTmuxTest, ASettingsFileThatIsAPipeOrADeviceNeverHoldsTheStart) {
    const fs::path preferences = dataHome() / "Dravel" / "Preferences";
    const fs::path file = preferences / "com.dravel.app.json";
    struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(preferences);
        fs::create_directories(preferences);
        c.plant();
        startHost();
        ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
        ASSERT_TRUE(waitForWords("Dravel started with default settings.")) << last_;
        EXPECT_TRUE(containsWords(last_, "is not a regular file")) << last_;
        tmux({"send-keys", "-t", "host", "C-c"});
        ASSERT_TRUE(waitForText("Dravel's log of this run:")) << last_;
        tmux({"kill-session", "-t", "host"});
    }
}

TEST_F(TerminalHostTmuxTest, TheEnginesRefusalShowsWholeAtEveryWidth) {
    const fs::path preferences = dataHome() / "Dravel" / "Preferences";
    fs::create_directories(preferences);
    std::ofstream(preferences / "com.dravel.app.json")
        << R"({"dravelSelectedEngine": "openAICompatible", "dravelOpenAICompatibleModelName": "tiny",)"
        << R"( "dravelOpenAICompatibleBaseURL": "http://203.0.113.7:8080/v1"})";
    for (const int columns : {80, 120}) {
        SCOPED_TRACE(columns);
        startHost({}, columns);
        ASSERT_TRUE(waitForText("Engine: OpenAI-compatible server")) << last_;
        // The reason's last words show: nothing is cut at the edge.
        EXPECT_TRUE(waitForWords("HTTPS.")) << last_;
        EXPECT_TRUE(containsWords(last_, "or the local network.")) << last_;
        tmux({"send-keys", "-t", "host", "C-c"});
        ASSERT_TRUE(waitForText("Dravel's log of this run:")) << last_;
        tmux({"kill-session", "-t", "host"});
    }
}

TEST_F(TerminalHostTmuxTest, TheStatusLineNeverShowsAnAddresssCredentials) {
    const fs::path preferences = dataHome() / "Dravel" / "Preferences";
    fs::create_directories(preferences);
    std::ofstream(preferences / "com.dravel.app.json")
        << R"({"dravelSelectedEngine": "openAICompatible", "dravelOpenAICompatibleModelName": "tiny",)"
        << R"( "dravelOpenAICompatibleBaseURL": "http://someone:hunter2@127.0.0.1:9/v1"})";
    startHost();
    ASSERT_TRUE(waitForText("Engine: OpenAI-compatible server")) << last_;
    EXPECT_TRUE(contains(last_, "without credentials")) << last_;
    EXPECT_FALSE(contains(last_, "hunter2")) << last_;
    EXPECT_FALSE(contains(last_, "someone")) << last_;
    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("Dravel's log of this run:")) << last_;
}

TEST_F(TerminalHostTmuxTest, MacroPreviewAndEmojiListShowBelowTheLineAndTheAcceptKeyTypesThem) {
    startHost();
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;

    tmux({"send-keys", "-t", "host", "-l", "Total /2+2"});
    ASSERT_TRUE(waitForText("= 4  [Tab]")) << last_;
    tmux({"send-keys", "-t", "host", "Tab"});
    ASSERT_TRUE(waitFor([](const std::string& s) {
        return s.find("Total 4") != std::string::npos && s.find("= 4  [Tab]") == std::string::npos;
    })) << last_;

    tmux({"send-keys", "-t", "host", "-l", " :smile"});
    ASSERT_TRUE(waitForText(":smile:  arrows choose, Tab inserts, Esc closes")) << last_;
    tmux({"send-keys", "-t", "host", "Escape"});
    ASSERT_TRUE(waitFor([](const std::string& s) { return s.find("arrows choose") == std::string::npos; })) << last_;
    EXPECT_NE(last_.find("Total 4 :smile"), std::string::npos) << "Escape leaves the typed text" << last_;

    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("Dravel's log of this run:")) << last_;

    ASSERT_TRUE(waitForText("host exited with 0")) << last_;
}

TEST_F(TerminalHostTmuxTest, HomeEndAndTheArrowsMoveTheCaretAndAPasteArrivesWhole) {
    startHost();
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
    tmux({"send-keys", "-t", "host", "-l", "world"});
    ASSERT_TRUE(waitForText("world")) << last_;
    tmux({"send-keys", "-t", "host", "Home"});
    tmux({"send-keys", "-t", "host", "-l", "Hello "});
    ASSERT_TRUE(waitForText("Hello world")) << last_;
    tmux({"send-keys", "-t", "host", "End", "Enter"});
    tmux({"send-keys", "-t", "host", "-l", "second"});
    tmux({"send-keys", "-t", "host", "Up"});
    tmux({"send-keys", "-t", "host", "-l", "!"});
    ASSERT_TRUE(waitForText("Hello !world")) << last_;

    // A bracketed paste with a tab and a line break goes into the field as
    // it was copied; Tab with no suggestion reaches the field too.
    tmux({"send-keys", "-t", "host", "Down", "End"});
    tmux({"set-buffer", "-b", "clip", "pasted\tcolumn\nnext line"});
    tmux({"paste-buffer", "-p", "-b", "clip", "-t", "host"});
    ASSERT_TRUE(waitForText("secondpasted    column")) << last_;
    ASSERT_TRUE(waitForText("next line")) << last_;
    tmux({"send-keys", "-t", "host", "Tab"});
    tmux({"send-keys", "-t", "host", "-l", "end"});
    ASSERT_TRUE(waitForText("next line    end")) << last_;

    tmux({"send-keys", "-t", "host", "C-c"});
    ASSERT_TRUE(waitForText("host exited with 0")) << last_;
}

// The process of the pane's tree, below its shell, that runs the application:
// the deepest one of the host's program.
std::optional<pid_t> applicationProcess(pid_t root) {
    std::optional<pid_t> found;
    std::vector<pid_t> frontier{root};
    while (!frontier.empty()) {
        std::vector<pid_t> next;
        for (pid_t pid : frontier) {
            std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
            for (pid_t child; children >> child;) {
                std::string name;
                std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
                if (name.starts_with("dravel-terminal")) found = child;
                next.push_back(child);
            }
        }
        frontier = std::move(next);
    }
    return found;
}

TEST_F(TerminalHostTmuxTest, ACrashOfTheApplicationIsReportedOnTheTerminal) {
    startHost();
    ASSERT_TRUE(waitForText("Suggestions: on")) << last_;
    const std::string panePid = tmux({"display-message", "-p", "-t", "host", "#{pane_pid}"}).output;
    const auto application = applicationProcess(static_cast<pid_t>(std::stol(panePid)));
    ASSERT_TRUE(application) << panePid;
    ASSERT_EQ(::kill(*application, SIGSEGV), 0);

    // The terminal is back on its normal screen and says what happened: a
    // sanitizer's report where one ran, the signal otherwise.
    ASSERT_TRUE(waitForText("host exited with")) << last_;
    EXPECT_TRUE(contains(last_, "Dravel stopped abnormally")) << last_;
    EXPECT_TRUE(contains(last_, "SUMMARY: AddressSanitizer: SEGV") || contains(last_, "signal 11")) << last_;
    EXPECT_FALSE(contains(last_, "host exited with 0")) << last_;
    EXPECT_FALSE(contains(last_, "Engine:")) << last_;
}

}  // namespace

