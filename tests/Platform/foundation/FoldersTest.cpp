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
    ASSERT_TRUE(createOwnerOnlyDirectory(nested, tmp.path() / "a").has_value());
    EXPECT_EQ(modeOf(tmp.path() / "a"), 0700u);
    EXPECT_EQ(modeOf(tmp.path() / "a" / "b"), 0700u);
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

TEST(OwnerOnlyFilesTest, EveryFolderGetsItsOwnModeWhateverTheUmask) {
    for (const mode_t umask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(umask);
        TemporaryFolder tmp;
        const mode_t old = ::umask(umask);
        // ~/.local/share/Dravel/Preferences: the desktop's shared folders, then the program's own.
        const fs::path share = tmp.path() / ".local" / "share";
        ASSERT_TRUE(createOwnerOnlyDirectory(share / "Dravel" / "Preferences", share / "Dravel").has_value());
        // ~/.config/autostart, ~/.local/share/applications: shared.
        ASSERT_TRUE(createSharedDirectory(tmp.path() / ".config" / "autostart").has_value());
        ASSERT_TRUE(createSharedDirectory(share / "applications").has_value());
        ::umask(old);
        for (const fs::path shared : {tmp.path() / ".local", share, tmp.path() / ".config",
                                      tmp.path() / ".config" / "autostart", share / "applications"})
            EXPECT_EQ(modeOf(shared), 0755u) << shared;
        for (const fs::path own : {share / "Dravel", share / "Dravel" / "Preferences"})
            EXPECT_EQ(modeOf(own), 0700u) << own;
    }
    // A shared folder that is there keeps its mode.
    TemporaryFolder tmp;
    fs::create_directory(tmp.path() / "share");
    ::chmod((tmp.path() / "share").c_str(), 0750);
    ASSERT_TRUE(createOwnerOnlyDirectory(tmp.path() / "share" / "Dravel").has_value());
    ASSERT_TRUE(createSharedDirectory(tmp.path() / "share").has_value());
    EXPECT_EQ(modeOf(tmp.path() / "share"), 0750u);
}

TEST(OwnerOnlyFilesTest, NothingIsMadeBelowAFolderAnotherUserCanChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TemporaryFolder tmp;
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool refused;
    } cases[] = {
        {"another user's, open to all", 65534, 0777, true},
        {"another user's, sticky and open to all", 65534, 01777, true},
        {"another user's, open to the group", 65534, 0775, true},
        {"another user's, closed", 65534, 0755, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program's folder, or a shared folder above it.
        for (const bool ownFolder : {true, false}) {
            const fs::path base = tmp.path() / (std::string(ownFolder ? "own-" : "shared-") + c.name);
            fs::create_directory(base);
            ASSERT_EQ(::chown(base.c_str(), c.owner, c.owner), 0);
            ASSERT_EQ(::chmod(base.c_str(), c.mode), 0);
            const fs::path target = ownFolder ? base / "Preferences" : base / "Dravel" / "Preferences";
            auto made = ownFolder ? createOwnerOnlyDirectory(target, base) : createOwnerOnlyDirectory(target);
            EXPECT_EQ(!made.has_value(), c.refused) << (ownFolder ? "own" : "shared");
            EXPECT_EQ(fs::exists(target), !c.refused);
            if (!made) {
                EXPECT_EQ(made.error().kind, FileError::Kind::untrustedDirectory);
                EXPECT_EQ(made.error().path, base);
            }
            EXPECT_EQ(modeOf(base), c.mode);
        }
    }
}

TEST(OwnerOnlyFilesTest, AvailableBytesComeFromTheNearestExistingFolder) {
    TemporaryFolder tmp;
    auto here = availableDiskBytes(tmp.path());
    ASSERT_TRUE(here);
    EXPECT_GT(*here, 0u);
    auto below = availableDiskBytes(tmp.path() / "not" / "yet");
    ASSERT_TRUE(below);
    EXPECT_GT(*below, 0u);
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

TEST(OwnerOnlyFilesTest, AnotherUsersFolderThatOthersCanWriteIsRefused) {
    TemporaryFolder tmp;
    // Another user's folder: made here and given away when running as root,
    // else the system's shared temporary folder, which belongs to root.
    fs::path shared = "/tmp";
    if (::geteuid() == 0) {
        shared = tmp.path() / "shared";
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    }
    struct Case {
        mode_t mode;
        bool refused;
    };
    for (const Case c : {Case{01777, true}, Case{0777, true}, Case{0770, true}, Case{0755, false}}) {
        if (shared == "/tmp" && c.mode != 01777) continue;
        if (shared != "/tmp") {
            ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
        }
        auto made = createOwnerOnlyDirectory(shared);
        EXPECT_EQ(!made.has_value(), c.refused) << std::oct << c.mode;
        if (!made) {
            EXPECT_EQ(made.error().kind, FileError::Kind::untrustedDirectory);
            EXPECT_NE(made.error().description().find("belongs to another user"), std::string::npos);
        }
        // Another user's folder keeps its mode either way.
        EXPECT_EQ(modeOf(shared), c.mode);
    }
    // A folder of ours with loose modes is still tightened, not refused.
    const fs::path ours = tmp.path() / "ours";
    fs::create_directory(ours);
    ::chmod(ours.c_str(), 0777);
    ASSERT_TRUE(createOwnerOnlyDirectory(ours).has_value());
    EXPECT_EQ(modeOf(ours), 0700u);
}

TEST(RegularFileReadTest, ReadsRegularFilesUpToTheBound) {
    TemporaryFolder tmp;
    const fs::path file = tmp.path() / "notes.json";
    writePlain(file, std::string(1000, 'a'));
    struct Case {
        std::uint64_t bound;
        bool read;
    };
    for (const Case c : {Case{1000, true}, Case{4096, true}, Case{999, false}, Case{0, false}}) {
        auto contents = readRegularFile(file, c.bound, LinkPolicy::refuse);
        ASSERT_EQ(contents.has_value(), c.read) << c.bound;
        if (contents) {
            EXPECT_EQ(*contents, std::string(1000, 'a'));
        } else {
            EXPECT_EQ(contents.error().kind, FileError::Kind::tooLarge);
            EXPECT_NE(contents.error().description().find("larger than " + std::to_string(c.bound) + " bytes"),
                      std::string::npos);
        }
    }
    writePlain(tmp.path() / "empty", "");
    EXPECT_EQ(readRegularFile(tmp.path() / "empty", 0, LinkPolicy::refuse).value(), "");
    auto missing = readRegularFile(tmp.path() / "absent", 10, LinkPolicy::follow);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().errorNumber, ENOENT);
}

TEST(RegularFileReadTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
    TemporaryFolder tmp;
    const fs::path fifo = tmp.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zeroLink = tmp.path() / "zero.json";
    fs::create_symlink("/dev/zero", zeroLink);
    const fs::path fifoLink = tmp.path() / "fifo-link.json";
    fs::create_symlink(fifo, fifoLink);
    const fs::path folder = tmp.path() / "folder.json";
    fs::create_directory(folder);
    const fs::path regular = tmp.path() / "regular.json";
    writePlain(regular, "[]");
    const fs::path regularLink = tmp.path() / "regular-link.json";
    fs::create_symlink(regular, regularLink);

    struct Case {
        fs::path path;
        LinkPolicy links;
        bool read;
    };
    const Case cases[] = {
        {fifo, LinkPolicy::follow, false},        {fifo, LinkPolicy::refuse, false},
        {zeroLink, LinkPolicy::follow, false},    {fifoLink, LinkPolicy::follow, false},
        {"/dev/zero", LinkPolicy::refuse, false}, {folder, LinkPolicy::follow, false},
        {regularLink, LinkPolicy::refuse, false}, {regularLink, LinkPolicy::follow, true},
        {regular, LinkPolicy::refuse, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto contents = readRegularFile(c.path, 1 << 20, c.links);
        ASSERT_EQ(contents.has_value(), c.read);
        if (contents) {
            EXPECT_EQ(*contents, "[]");
        } else {
            EXPECT_EQ(contents.error().kind, FileError::Kind::notARegularFile);
            EXPECT_NE(contents.error().description().find("is not a regular file"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace dravel::platform
