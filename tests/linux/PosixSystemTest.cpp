// The Linux system services: the single-instance lock across processes, companion termination,
// the documents folder, directory result codes and the written file's bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "app/SingleInstance.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/PosixSystem.h"
#include "platform/linux/ProcessTermination.h"
#include "platform/linux/UserDirectories.h"
#include "platform/Utf.h"
#include "platform/linux/testing/ChildProcess.h"

namespace zrflash::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::linux_port;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;
using testing_support = platform::linux_port::testing::ChildProcess;

// Gives each test its own folder under the system temporary folder, named by the steady clock's
// current count, and removes it with everything in it when the object goes out of scope.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path = fs::temp_directory_path() / ("zrflash-test-" + std::to_string(stamp));
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code error;
        // The error_code overload keeps the destructor from throwing when the folder or something
        // in it cannot be removed.
        fs::remove_all(path, error);
    }
    // An empty relative name yields the folder itself; otherwise the name is joined under it.
    // Either way the path comes back as UTF-16, the form the system services take.
    std::u16string Wide(const std::string& relative = "") const {
        return Utf8ToUtf16(relative.empty() ? path.string() : (path / relative).string());
    }
    fs::path path;
};

// Reads the whole file in binary mode, so carriage returns are compared as the bytes on disk
// rather than translated.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The map is captured by value, so the returned lookup outlives the argument. A name that is
// absent gives an empty string, so absent and empty look the same to the caller.
Environment EnvironmentOf(std::map<std::string, std::string> values) {
    return [values](const char* name) {
        auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
}

// Both handles live in one process, yet the second is refused while the first holds the lock. The
// lock therefore belongs to the handle, not to the process.
TEST(InstanceLock, OneHolderAtATimeUntilReleased) {
    ScratchFolder scratch;
    const std::string path = (scratch.path / "instance.lock").string();
    auto first = InstanceLock::Open(path);
    auto second = InstanceLock::Open(path);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->Wait(50));
    EXPECT_FALSE(second->Wait(50));
    EXPECT_FALSE(second->Release(1));  // it holds nothing to give back
    EXPECT_TRUE(first->Release(1));
    EXPECT_TRUE(second->Wait(50));
}

// A forked child takes the lock, leaves a marker file and then sleeps. The parent waits for the
// marker, checks that the lock is refused, kills the child and expects the lock to be free once
// the child is gone.
TEST(InstanceLock, ACopyThatDiedHoldingTheLockBlocksNoNewCopy) {
    ScratchFolder scratch;
    const std::string path = (scratch.path / "instance.lock").string();
    const fs::path taken = scratch.path / "taken";
    auto child = testing_support::Fork([&] {
        auto lock = InstanceLock::Open(path);
        if (!lock || !lock->Wait(1000)) return 1;
        std::ofstream(taken) << "1";
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return 0;
    });
    ASSERT_TRUE(child);
    // Polls at most 400 times at 5 ms, about 2 s, for the child to report that it holds the lock.
    for (int i = 0; i < 400 && !fs::exists(taken); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(taken));
    auto lock = InstanceLock::Open(path);
    // While the child lives and holds the lock, a new handle in this process is refused.
    EXPECT_FALSE(lock->Wait(50));
    ASSERT_TRUE(child->Kill());
    int signal = 0;
    // Reaps the killed child, so by the next line its hold on the lock has ended.
    ASSERT_TRUE(child->WaitEndedBySignal(signal));
    EXPECT_TRUE(lock->Wait(50));
}

// The name is the same for the same executable path and differs for another. The rfind at position
// 0 is a starts-with test: the file sits directly in the given folder with the prefix shown.
TEST(InstanceLock, NamesOneFilePerExecutablePath) {
    const auto a = InstanceLock::LockPathFor(u"/opt/zrflash/zrflash", "/run/user/1000");
    EXPECT_EQ(a, InstanceLock::LockPathFor(u"/opt/zrflash/zrflash", "/run/user/1000"));
    EXPECT_NE(a, InstanceLock::LockPathFor(u"/home/owner/zrflash", "/run/user/1000"));
    EXPECT_EQ(a.rfind("/run/user/1000/zrflash-", 0), 0u);
}

// Case one: an absolute runtime folder comes first and is not created, then the per-uid temporary
// folder, then the cache under HOME. Case two: a relative runtime folder is dropped, a trailing
// slash on TMPDIR is trimmed, and XDG_CACHE_HOME replaces HOME/.cache. Case three: with no
// variables only the /tmp fallback remains, since without HOME there is no cache entry.
TEST(InstanceLock, LooksForItsFolderInTheRuntimeThenTheTemporaryThenTheCacheFolder) {
    using Folders = std::vector<std::pair<std::string, bool>>;
    const struct {
        std::map<std::string, std::string> environment;
        Folders expected;
    } cases[] = {
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/owner"}},
         {{"/run/user/1000", false}, {"/tmp/zrflash-1000", true}, {"/home/owner/.cache/zrflash", true}}},
        {{{"XDG_RUNTIME_DIR", "run/user"}, {"TMPDIR", "/var/tmp/"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
         {{"/var/tmp/zrflash-1000", true}, {"/c/zrflash", true}}},
        {{}, {{"/tmp/zrflash-1000", true}}},
    };
    for (const auto& each : cases) {
        Folders folders;
        // The uid 1000 is passed in, which fixes the per-uid suffix regardless of who runs the
        // test.
        for (const auto& folder : InstanceLock::FoldersFor(EnvironmentOf(each.environment), 1000)) {
            folders.emplace_back(folder.path, folder.create);
        }
        EXPECT_EQ(folders, each.expected);
    }
}

// Where the program's lock goes when its folders have been tampered with: never through a link,
// never into a folder another user owns or may write, and still somewhere, so the program starts.
TEST(PosixSystem, TheLockLivesOnlyInAFolderPrivateToTheUser) {
    const std::u16string name = u"/opt/zrflash/zrflash";
    const std::string user = std::to_string(::getuid());
    // Computes the path with an empty folder only to take its file name, which the cases use to
    // check that no lock file appears in a refused folder.
    const std::string lockFile = fs::path(InstanceLock::LockPathFor(name, "")).filename().string();
    const struct {
        const char* what;
        bool withRuntimeFolder;
        std::function<void(const fs::path& scratch)> plant;
        std::string expectedFolder;  // within the scratch folder
        std::string untouched;       // must not come to exist
        bool needsRoot = false;
    } cases[] = {
        {"the runtime folder", true, [](const fs::path&) {}, "run", "tmp/zrflash-" + user},
        {"a runtime folder others may enter", true,
         [](const fs::path& scratch) { fs::permissions(scratch / "run", fs::perms(0755)); }, "tmp/zrflash-" + user,
         "home/.cache"},
        {"a link planted at the lock's name", true,
         [&](const fs::path& scratch) {
             // The link's target does not exist, so any open that followed the link would create
             // the target, which the case then checks for.
             fs::create_symlink(scratch / "target",
                                fs::path(InstanceLock::LockPathFor(name, (scratch / "run").string())));
         },
         "tmp/zrflash-" + user, "target"},
        {"a fallback folder others may write", false,
         [&](const fs::path& scratch) {
             fs::create_directory(scratch / "tmp" / ("zrflash-" + user));
             fs::permissions(scratch / "tmp" / ("zrflash-" + user), fs::perms(0777));
         },
         "home/.cache/zrflash", "tmp/zrflash-" + user + "/" + lockFile},
        {"a fallback folder that is a link", false,
         [&](const fs::path& scratch) {
             fs::create_directory(scratch / "elsewhere");
             fs::permissions(scratch / "elsewhere", fs::perms(0700));
             fs::create_directory_symlink(scratch / "elsewhere", scratch / "tmp" / ("zrflash-" + user));
         },
         "home/.cache/zrflash", "elsewhere/" + lockFile},
        {"a fallback folder of another user", false,
         [&](const fs::path& scratch) {
             const fs::path planted = scratch / "tmp" / ("zrflash-" + user);
             fs::create_directory(planted);
             fs::permissions(planted, fs::perms(0700));
             // Hands the folder to the next uid. Only root may do that, hence the case's needsRoot
             // flag.
             ASSERT_EQ(::chown(planted.c_str(), ::getuid() + 1, ::getgid()), 0);
         },
         "home/.cache/zrflash", "tmp/zrflash-" + user + "/" + lockFile, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        if (each.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder away
        ScratchFolder scratch;
        // Only run is made 0700 here; tmp and home keep default permissions, and any fallback
        // folder inside tmp is either planted by the case or made by the code under test.
        for (const char* folder : {"run", "tmp", "home"}) fs::create_directory(scratch.path / folder);
        fs::permissions(scratch.path / "run", fs::perms(0700));
        each.plant(scratch.path);
        std::map<std::string, std::string> environment{{"TMPDIR", (scratch.path / "tmp").string()},
                                                       {"HOME", (scratch.path / "home").string()}};
        if (each.withRuntimeFolder) environment["XDG_RUNTIME_DIR"] = (scratch.path / "run").string();
        // The system sees only the variables in this map: a scratch TMPDIR and HOME, plus the
        // runtime folder when the case wants one.
        PosixSystem system(EnvironmentOf(environment));

        auto first = system.OpenNamedSemaphore(name);
        auto second = system.OpenNamedSemaphore(name);
        ASSERT_TRUE(first && second);
        // Wait(0) does not block, so the second call tells at once whether both handles opened the
        // same file.
        EXPECT_TRUE(first->Wait(0));
        EXPECT_FALSE(second->Wait(0));  // both found the same lock

        const fs::path folder = scratch.path / each.expectedFolder;
        // symlink_status does not follow links, so a link left at the lock's name would not pass
        // as a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(InstanceLock::LockPathFor(name, folder.string()))));
        // The folder finally used must be private, whether it already existed, as run does, or was
        // created.
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
        // Nothing was made through the link, in the refused folder, or beyond the folder used.
        EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path / each.untouched)));
    }
}

// The scratch folder is made 0700 so it is accepted as the runtime folder. Two SingleInstance
// objects in one process then compete for the same lock.
TEST(PosixSystem, TheProgramsSingleInstanceTestRefusesASecondCopy) {
    ScratchFolder scratch;
    fs::permissions(scratch.path, fs::perms(0700));
    PosixSystem system(EnvironmentOf({{"XDG_RUNTIME_DIR", scratch.path.string()}}));
    EXPECT_NE(system.ModulePath(4096).find(u"linux_unit"), std::u16string::npos);
    // A capacity of 5 yields 4 characters, so the capacity includes room for a terminator and
    // longer paths are cut to fit.
    EXPECT_EQ(system.ModulePath(5).size(), 4u);
    app::SingleInstance first(system);
    app::SingleInstance second(system);
    EXPECT_FALSE(first.IsAnotherInstanceRunning());
    EXPECT_TRUE(second.IsAnotherInstanceRunning());
    // Finalizing both releases the lock, so a third object finds no other copy running.
    first.Finalize();
    second.Finalize();
    app::SingleInstance later(system);
    EXPECT_FALSE(later.IsAnotherInstanceRunning());
}

// Both processes are copies of sleep that differ only in their file names. Only the one whose name
// matches must be killed with SIGKILL; the other must outlive it.
TEST(ProcessTermination, EndsTheCompanionByItsImageNameAndNoOther) {
    ScratchFolder scratch;
    const fs::path companion = scratch.path / "zrview12.exe";
    // Not one of the program's companions: a program started by a test running beside this one
    // ends every companion on the machine.
    const fs::path bystander = scratch.path / "zrview13.exe";
    fs::copy_file("/bin/sleep", companion);
    fs::copy_file("/bin/sleep", bystander);
    auto target = testing_support::Spawn(companion.string(), {companion.string(), "30"});
    auto other = testing_support::Spawn(bystander.string(), {bystander.string(), "30"});
    ASSERT_TRUE(target && other);
    // Until exec has given both their names (a loaded machine may take a while).
    const auto named = [](int id, const fs::path& program) {
        // Polls at most 200 times at 10 ms, about 2 s. Before exec, /proc still shows the parent's
        // command line.
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::ifstream commandLine("/proc/" + std::to_string(id) + "/cmdline");
            std::string first;
            // /proc/<id>/cmdline is a NUL-separated argument list, so reading up to the first NUL
            // gives argv[0], which Spawn set to the full path.
            std::getline(commandLine, first, '\0');
            if (first == program.string()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(named(target->Id(), companion) && named(other->Id(), bystander));
    PosixSystem system;
    system.TerminateProcesses(u"zrview12.exe");
    int signal = 0;
    ASSERT_TRUE(target->EndsWithin(2000, signal));
    EXPECT_EQ(signal, SIGKILL);
    // The bystander must still be running 200 ms later; it is then killed and reaped so no process
    // outlives the test.
    EXPECT_FALSE(other->EndsWithin(200, signal));
    other->Kill();
    other->WaitEndedBySignal(signal);
}

// In order: $HOME is expanded before a non-ASCII folder name; comment lines are skipped and an
// absolute path is kept as it is; backslash-escaped quotes are unescaped. The cases giving nullopt
// are a relative path, an unterminated quote, no documents line at all, and $HOMEWORK, which is
// not read as $HOME followed by WORK.
TEST(UserDirectories, ReadsTheDocumentsLine) {
    struct Case {
        const char* contents;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", "/home/owner/Документы"},
        {"# comment\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/owner/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", std::nullopt},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(DocumentsFromUserDirs(c.contents, "/home/owner"), c.folder);
    }
}

// Without a user-dirs file the folder is $HOME/Documents, and it is created. A user-dirs line is
// used with its trailing slash trimmed. XDG_DOCUMENTS_DIR in the environment wins over the file. A
// path taken by a regular file gives an empty result.
TEST(PosixSystem, FindsAndCreatesTheDocumentsFolder) {
    ScratchFolder scratch;
    const std::string home = (scratch.path / "home").string();
    fs::create_directories(home);
    PosixSystem plain(EnvironmentOf({{"HOME", home}}));
    EXPECT_EQ(plain.DocumentsFolder(), Utf8ToUtf16(home + "/Documents"));
    EXPECT_TRUE(fs::is_directory(home + "/Documents"));

    fs::create_directories(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Документы/\"\n";
    PosixSystem localised(EnvironmentOf({{"HOME", home}}));
    EXPECT_EQ(localised.DocumentsFolder(), Utf8ToUtf16(home + "/Документы"));

    PosixSystem given(EnvironmentOf({{"HOME", home}, {"XDG_DOCUMENTS_DIR", home + "/given"}}));
    EXPECT_EQ(given.DocumentsFolder(), Utf8ToUtf16(home + "/given"));

    std::ofstream(home + "/file") << "x";
    PosixSystem blocked(EnvironmentOf({{"HOME", home}, {"XDG_DOCUMENTS_DIR", home + "/file"}}));
    EXPECT_EQ(blocked.DocumentsFolder(), u"");
}

// The four results map as follows: a new folder; a second call on the same folder; a missing
// parent; and a parent that is a regular file.
TEST(PosixSystem, MakeDirectoryTellsWhatItFound) {
    ScratchFolder scratch;
    std::ofstream(scratch.path / "file") << "x";
    PosixSystem system;
    using platform::DirectoryResult;
    EXPECT_EQ(system.MakeDirectory(scratch.Wide("zr12_01")), DirectoryResult::Created);
    EXPECT_EQ(system.MakeDirectory(scratch.Wide("zr12_01")), DirectoryResult::AlreadyExists);
    EXPECT_EQ(system.MakeDirectory(scratch.Wide("missing/zr12_01")), DirectoryResult::PathNotFound);
    EXPECT_EQ(system.MakeDirectory(scratch.Wide("file/zr12_01")), DirectoryResult::NotADirectory);
}

TEST(PosixSystem, WritesTheLinesExactlyAndReportsWhatFails) {
    ScratchFolder scratch;
    PosixSystem system;
    // Each line is 32 hex characters plus CR LF, 34 bytes, so the two writes below split exactly
    // at the line boundary.
    const std::string lines = "000102030405060708090A0B0C0D0E0F\r\nFFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0\r\n";
    auto created = system.CreateNewOutputFile(scratch.Wide("backup.hex"));
    ASSERT_TRUE(created.file);
    EXPECT_FALSE(created.alreadyExists);
    EXPECT_TRUE(created.file->Write(lines.substr(0, 34)));
    EXPECT_TRUE(created.file->Write(lines.substr(34)));
    EXPECT_TRUE(created.file->Close());
    EXPECT_EQ(Contents(scratch.path / "backup.hex"), lines);

    // A missing parent folder gives no file and no alreadyExists, so the caller can tell this
    // failure from a name that is taken.
    EXPECT_FALSE(system.CreateNewOutputFile(scratch.Wide("missing/backup.hex")).file);
    EXPECT_FALSE(system.CreateNewOutputFile(scratch.Wide("missing/backup.hex")).alreadyExists);

    // A disk that takes no more bytes (here: the process's file size limit) refuses them.
    auto limited = system.CreateNewOutputFile(scratch.Wide("limited.hex"));
    ASSERT_TRUE(limited.file);
    // Limits the file size to 16 bytes, fewer than the 68 bytes being written.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail instead of ending the
    // process. The limit and the signal handler are restored before the check, so nothing later
    // runs under them.
    const auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = limited.file->Write(lines);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);

    // Removal succeeds once; a second removal of the now missing file reports failure.
    EXPECT_TRUE(system.RemoveFile(scratch.Wide("backup.hex")));
    EXPECT_FALSE(system.RemoveFile(scratch.Wide("backup.hex")));
}

// A backup already there is never opened again, nor is a link planted under a backup's name.
TEST(PosixSystem, NeverOpensAFileThatIsAlreadyThere) {
    ScratchFolder scratch;
    PosixSystem system;
    auto first = system.CreateNewOutputFile(scratch.Wide("backup.hex"));
    ASSERT_TRUE(first.file);
    EXPECT_TRUE(first.file->Write("AB\r\n"));
    EXPECT_TRUE(first.file->Close());

    const auto again = system.CreateNewOutputFile(scratch.Wide("backup.hex"));
    EXPECT_FALSE(again.file);
    EXPECT_TRUE(again.alreadyExists);
    EXPECT_EQ(Contents(scratch.path / "backup.hex"), "AB\r\n");

    std::filesystem::create_symlink(scratch.path / "elsewhere.hex", scratch.path / "link.hex");
    const auto link = system.CreateNewOutputFile(scratch.Wide("link.hex"));
    EXPECT_FALSE(link.file);
    EXPECT_TRUE(link.alreadyExists);
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "elsewhere.hex"));
}

TEST(PosixSystem, SleepsAtLeastAsLongAsAsked) {
    PosixSystem system;
    const auto start = std::chrono::steady_clock::now();
    system.Sleep(20);
    // Measured on the steady clock, so changes to the wall clock cannot shorten or lengthen the
    // result.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(Utf, KeepsCyrillicAndReplacesWhatIsNotUtf8) {
    EXPECT_EQ(Utf8ToUtf16("Пинцет ЖР-12"), u"Пинцет ЖР-12");
    EXPECT_EQ(Utf16ToUtf8(u"Пинцет ЖР-12"), "Пинцет ЖР-12");
    // The literal is split because "\xFFb" would be parsed as one longer hex escape. The single
    // bad byte becomes one replacement character between a and b.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xD0"), u"\uFFFD");            // cut short
    // Each byte of an overlong two-byte form is rejected on its own, giving two replacement
    // characters rather than one.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    // A four-byte sequence outside the 16-bit range becomes a surrogate pair and converts back to
    // the same four bytes.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A lone high surrogate has no pair to form a code point, so it becomes U+FFFD, whose UTF-8
    // form is the three bytes shown.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zrflash::test
