#include "Platform/foundation/Folders.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "dravel-foundation-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

void writePlain(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

ProcessInfo environment(std::map<std::string, std::string, std::less<>> env) { return ProcessInfo({"Dravel"}, std::move(env)); }

TEST(FoldersTest, MapsToXDGFoldersUnderHome) {
    const Folders f(environment({{"HOME", "/home/ada"}}));
    EXPECT_EQ(f.home(), fs::path("/home/ada"));
    EXPECT_EQ(f.applicationSupport(), fs::path("/home/ada/.local/share"));
    EXPECT_EQ(f.logs("Dravel"), fs::path("/home/ada/.local/state/Dravel/Logs"));
    EXPECT_EQ(f.desktop(), fs::path("/home/ada/Desktop"));
    EXPECT_EQ(f.temporary(), fs::path("/tmp"));
    EXPECT_FALSE(f.logs(""));
}

TEST(FoldersTest, HonoursAbsoluteXDGVariablesOnly) {
    const Folders f(environment({{"HOME", "/home/ada"},
                                 {"XDG_DATA_HOME", "/data"},
                                 {"XDG_STATE_HOME", "relative/state"},
                                 {"TMPDIR", "/var/tmp"}}));
    EXPECT_EQ(f.applicationSupport(), fs::path("/data"));
    EXPECT_EQ(f.logs("Dravel"), fs::path("/home/ada/.local/state/Dravel/Logs"));
    EXPECT_EQ(f.temporary(), fs::path("/var/tmp"));
}

TEST(FoldersTest, WithoutHomeOnlyExplicitFoldersExist) {
    const Folders none(environment({}));
    EXPECT_FALSE(none.home());
    EXPECT_FALSE(none.applicationSupport());
    EXPECT_FALSE(none.logs("Dravel"));
    EXPECT_FALSE(none.desktop());
    const Folders some(environment({{"HOME", "not/absolute"}, {"XDG_STATE_HOME", "/state"}}));
    EXPECT_FALSE(some.home());
    EXPECT_EQ(some.logs("Dravel"), fs::path("/state/Dravel/Logs"));
}

TEST(FoldersTest, DesktopComesFromUserDirs) {
    TemporaryFolder tmp;
    const fs::path config = tmp.path() / "config";
    fs::create_directories(config);
    struct Case {
        std::string line;
        std::optional<fs::path> desktop;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", fs::path("/home/ada/Schreibtisch")},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"/srv/desk\"  ", fs::path("/srv/desk")},
        {"XDG_DESKTOP_DIR=\"$HOME/\"", std::nullopt},  // disabled
        {"XDG_DESKTOP_DIR=relative", fs::path("/home/ada/Desktop")},
        {"", fs::path("/home/ada/Desktop")},
    };
    for (const Case& c : cases) {
        writePlain(config / "user-dirs.dirs", c.line + "\n");
        const Folders f(environment({{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", config.string()}}));
        EXPECT_EQ(f.desktop(), c.desktop) << c.line;
    }
}

TEST(OwnerOnlyFilesTest, CreatesNestedFoldersOwnerOnly) {
    TemporaryFolder tmp;
    const mode_t old = ::umask(022);
    const fs::path nested = tmp.path() / "a" / "b" / "c";
    ASSERT_TRUE(createOwnerOnlyDirectory(nested).has_value());
    EXPECT_EQ(modeOf(tmp.path() / "a"), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
    // An existing, looser folder is tightened; creating again is fine.
    fs::create_directory(tmp.path() / "open");
    ::chmod((tmp.path() / "open").c_str(), 0755);
    ASSERT_TRUE(createOwnerOnlyDirectory(tmp.path() / "open").has_value());
    EXPECT_EQ(modeOf(tmp.path() / "open"), 0700u);
    ASSERT_TRUE(createOwnerOnlyDirectory(nested).has_value());
    ::umask(old);

    writePlain(tmp.path() / "file", "x");
    auto blocked = createOwnerOnlyDirectory(tmp.path() / "file" / "sub");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind, FileError::Kind::notADirectory);
}

TEST(OwnerOnlyFilesTest, AtomicWriteReplacesContentsWithAnOwnerOnlyFile) {
    TemporaryFolder tmp;
    const fs::path file = tmp.path() / "history.json";
    writePlain(file, "old contents that are longer");
    ::chmod(file.c_str(), 0644);
    const mode_t old = ::umask(0);
    ASSERT_TRUE(writeFileAtomicallyOwnerOnly(file, "new").has_value());
    ::umask(old);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readFile(file).value(), "new");
    ASSERT_TRUE(writeFileAtomicallyOwnerOnly(file, std::string(100000, 'z')).has_value());
    EXPECT_EQ(readFile(file).value().size(), 100000u);
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(OwnerOnlyFilesTest, FailedWritesReportErrnoAndLeaveNothingBehind) {
    TemporaryFolder tmp;
    auto missing = writeFileAtomicallyOwnerOnly(tmp.path() / "nope" / "f.json", "x");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, FileError::Kind::open);
    EXPECT_EQ(missing.error().errorNumber, ENOENT);
    EXPECT_NE(missing.error().description().find("No such file"), std::string::npos);

    // A folder in the way: the rename fails and the temporary file is removed.
    fs::create_directories(tmp.path() / "dir" / "inner");
    auto blocked = writeFileAtomicallyOwnerOnly(tmp.path() / "dir", "x");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().kind, FileError::Kind::rename);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    auto unreadable = readFile(tmp.path() / "absent");
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error().errorNumber, ENOENT);
}

TEST(OwnerOnlyFilesTest, AppendOpensOwnerOnly) {
    TemporaryFolder tmp;
    const fs::path log = tmp.path() / "a.jsonl";
    for (const char* line : {"one\n", "two\n"}) {
        auto fd = openOwnerOnlyForAppend(log);
        ASSERT_TRUE(fd.has_value());
        ASSERT_EQ(::write(*fd, line, 4), 4);
        ::close(*fd);
    }
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_EQ(readFile(log).value(), "one\ntwo\n");
    ::chmod(log.c_str(), 0644);
    auto fd = openOwnerOnlyForAppend(log);
    ASSERT_TRUE(fd.has_value());
    ::close(*fd);
    EXPECT_EQ(modeOf(log), 0600u);
}

TEST(OwnerOnlyFilesTest, AppendNeverFollowsALinkNorTouchesAnotherFile) {
    TemporaryFolder tmp;
    const fs::path target = tmp.path() / "someone-elses.txt";
    std::ofstream(target) << "keep";
    ::chmod(target.c_str(), 0644);
    const fs::path symlinked = tmp.path() / "symlinked.log";
    fs::create_symlink(target, symlinked);
    const fs::path hardLinked = tmp.path() / "hard-linked.log";
    fs::create_hard_link(target, hardLinked);
    const fs::path fifo = tmp.path() / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {symlinked, hardLinked, fifo}) {
        SCOPED_TRACE(path.filename().string());
        auto fd = openOwnerOnlyForAppend(path);
        EXPECT_FALSE(fd.has_value());
        if (fd) ::close(*fd);
    }
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(readFile(target).value(), "keep");
}

}  // namespace
}  // namespace dravel::platform
