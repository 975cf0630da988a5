/*
 * Drives the POSIX back end against real files, pipes, signals, environment variables and a forked
 * child, and the in-memory back end against the calls it records. File tests work below a
 * TemporaryFolder that is removed at the end, and table tests put one object at a path, make one
 * call and compare its result. Where a call might block, it runs through returnsPromptly together
 * with a second callable that opens the other end of the pipe. The watch tests depend on order:
 * rearm sets the starting point, a change follows, then the watch is asked. Tests that alter HOME,
 * XDG_CONFIG_HOME or TZ put the earlier values back.
 */
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"
#include "posix/posixSystem.h"

#include "boundedCall.h"
#include "common/log.h"
#include "ignoredSignal.h"
#include "profileIntCases.h"
#include "waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owns a uniquely named folder for as long as the object lives. Fixtures declare it as their first
// member, so it is destroyed last, after whatever else in the fixture uses paths below it.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the six X characters inside this buffer, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "kuvsystem-XXXXXX").string();
        folder = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        // With an error_code, remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

// Replaces the whole content. The stream is a temporary that closes at the end of the statement,
// so the bytes are in the file when the function returns. An existing file keeps its inode, unlike
// in a replacement by rename.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// alike to the caller.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Keeps an environment variable as it was before the test.
class SavedVariable
{
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; the fixtures
    // here pass string literals.
    explicit SavedVariable(const char* variableName) : name(variableName)
    {
        const char* value = std::getenv(name);
        // Unset and empty are kept apart: a variable that held "" is set to "" again, while one
        // that did not exist is removed again. The text is copied because a later setenv may
        // invalidate what getenv returned.
        wasSet = value != nullptr;
        if (wasSet) {
            saved = value;
        }
    }
    ~SavedVariable()
    {
        if (wasSet) {
            setenv(name, saved.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    bool wasSet = false;
    std::string saved;
};

// Holds nothing of its own; it gives the parameterised tests a suite name and the GetParam() that
// yields the current case.
class ReadProfileInt : public ::testing::TestWithParam<ProfileIntCase>
{
};

TEST_P(ReadProfileInt, FollowsTheWindowsRules)
{
    TemporaryFolder temp;
    const std::string path = temp.path() + "/kuv.ini";
    writeFile(path, GetParam().content);
    kuvos::PosixSystem system;
    // The 9 is the default handed in, so it comes back when the file supplies no value for the
    // section and key.
    EXPECT_EQ(system.readProfileInt(path, GetParam().section, GetParam().key, 9), GetParam().expected);
}

// GoogleTest needs the names returned here to be unique and made of letters, digits and
// underscores, so a new case must get a name that fits.
INSTANTIATE_TEST_SUITE_P(Cases, ReadProfileInt, ::testing::ValuesIn(profileIntCases),
                         [](const ::testing::TestParamInfo<ProfileIntCase>& info) {
                             return info.param.name;
                         });

// What is asked for at a thread's end runs on that thread as it ends, every call of it.
TEST(ThreadExit, CallsRunOnTheEndingThread)
{
    struct Seen
    {
        // A default thread id stands for no thread, so an entry whose call never ran cannot
        // compare equal to the worker's id.
        std::thread::id thread;
        int calls = 0;
    } seen[2];
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        for (Seen& one : seen) {
            // The same function is registered twice with different arguments, so a mechanism that
            // kept one call per thread or per function would leave one entry at zero. A failed
            // ASSERT here leaves the thread's lambda, not the test.
            ASSERT_TRUE(kuvos::callAtThreadExit(
                [](void* argument) {
                    auto* mine = static_cast<Seen*>(argument);
                    mine->thread = std::this_thread::get_id();
                    ++mine->calls;
                },
                &one));
        }
        // Still zero while the thread's own code runs: registering must not call the function at
        // once. The join that follows makes the later reads of seen free of races.
        EXPECT_EQ(seen[0].calls + seen[1].calls, 0);
    }).join();
    for (const Seen& one : seen) {
        EXPECT_EQ(one.calls, 1);
        EXPECT_EQ(one.thread, worker);
    }
    // A null function is refused with false instead of being kept until the thread ends.
    EXPECT_FALSE(kuvos::callAtThreadExit(nullptr, nullptr));
}

TEST(PosixSystemFiles, MissingProfileGivesTheDefault)
{
    TemporaryFolder temp;
    kuvos::PosixSystem system;
    EXPECT_EQ(system.readProfileInt(temp.path() + "/none.ini", "Log", "Level", 4), 4);
}

TEST(PosixSystemFiles, AppendLineAddsLinesWithLineFeeds)
{
    TemporaryFolder temp;
    kuvos::PosixSystem system;
    const std::string path = temp.path() + "/a.log";
    EXPECT_TRUE(system.appendLine(path, "first"));
    EXPECT_TRUE(system.appendLine(path, "second"));
    EXPECT_EQ(readFile(path), "first\nsecond\n");
    // The first call above created the file itself, but a missing parent folder is not created:
    // the append fails and says so.
    EXPECT_FALSE(system.appendLine(temp.path() + "/missing/a.log", "x"));
}

// The day's log is appended to only when it is a regular file; opening never waits (a pipe
// without a reader would block an ordinary open for ever) and nothing else gets a line.
TEST(PosixSystemFiles, AppendOpensOnlyARegularFileAndNeverWaits)
{
    TemporaryFolder temp;
    // One kind of object at the log's path: make puts it there, and appended is both the expected
    // return value and whether the content is read afterwards.
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool appended;
    };
    const Case cases[] = {
        {"missing file", [](const std::string&) {}, true},
        {"regular file", [](const std::string& path) { writeFile(path, "old\n"); }, true},
        {"link to a regular file",
         [](const std::string& path) {
             writeFile(path + ".target", "old\n");
             ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
         },
         true},
        {"named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
        {"link to /dev/null",
         [](const std::string& path) { ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); }, false},
        {"folder", [](const std::string& path) { fs::create_directories(path); }, false},
    };
    kuvos::PosixSystem system;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // A path of its own for each case, day0.log, day1.log and so on, so that no case meets the
        // pipe, link or folder of an earlier one.
        const std::string path = temp.path() + "/day" + std::to_string(i) + ".log";
        cases[i].make(path);
        bool appended = false;
        // Opening the pipe's read end, as the second callable does, lets a writer go on that is
        // blocked for want of a reader.
        EXPECT_TRUE(returnsPromptly([&] { appended = system.appendLine(path, "line"); },
                                    [&] { close(open(path.c_str(), O_RDONLY | O_NONBLOCK)); }));
        EXPECT_EQ(appended, cases[i].appended);
        // Refused objects are not read back, as reading a pipe could itself block. The missing
        // file ends as "line\n"; the regular file and the link's target keep their old line before
        // the new one.
        if (cases[i].appended) {
            const std::string content = readFile(path);
            EXPECT_TRUE(content == "line\n" || content == "old\nline\n") << content;
        }
    }
}

// A pipe with a reader opens at once; it still gets no line.
TEST(PosixSystemFiles, AppendWritesNothingIntoAPipeThatHasAReader)
{
    TemporaryFolder temp;
    const std::string path = temp.path() + "/day.log";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds although no writer exists. With this reader in
    // place an open for writing would succeed too, so the refusal below cannot rest on a failed
    // open.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    kuvos::PosixSystem system;
    EXPECT_FALSE(system.appendLine(path, "line"));
    char byte = 0;
    // read gives 0 when no writer holds the pipe and -1 when one does but has sent nothing; 1
    // would mean that a byte of the line got in.
    EXPECT_LE(read(reader, &byte, 1), 0);
    close(reader);
}

TEST(PosixSystemFiles, CreateDirectoryMakesOneFolder)
{
    TemporaryFolder temp;
    kuvos::PosixSystem system;
    EXPECT_TRUE(system.createDirectory(temp.path() + "/one"));
    EXPECT_TRUE(fs::is_directory(temp.path() + "/one"));
    // False also comes back for a folder that already exists, so a caller must not take false to
    // mean that the folder is absent.
    EXPECT_FALSE(system.createDirectory(temp.path() + "/one"));
    EXPECT_FALSE(system.createDirectory(temp.path() + "/no/parent"));
}

// Nothing but a regular file of bounded size is read, and nothing makes the read wait: a
// pipe with no writer would block an ordinary open for ever, /dev/zero would never end.
TEST(PosixSystemFiles, ProfileIsReadOnlyFromABoundedRegularFile)
{
    TemporaryFolder temp;
    const std::string setting = "[Log]\nLevel=2\n";
    // The 14 bytes of the setting are padded with semicolons, a comment line to the parser, to
    // exactly maxProfileBytes. The setting stays at the very start, so the case one byte longer,
    // which expects the default 9, shows that an oversized file is refused whole and not read up
    // to the bound.
    std::string atLimit = setting;
    atLimit.resize(static_cast<std::size_t>(kuvos::maxProfileBytes), ';');
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> make;
        int expected;
    };
    const Case cases[] = {
        {"regular file", [&](const std::string& path) { writeFile(path, setting); }, 2},
        {"at the size bound", [&](const std::string& path) { writeFile(path, atLimit); }, 2},
        {"beyond the size bound", [&](const std::string& path) { writeFile(path, atLimit + ";"); }, 9},
        {"link to a regular file",
         [&](const std::string& path) {
             writeFile(path + ".target", setting);
             ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
         },
         2},
        {"named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, 9},
        {"link to /dev/zero",
         [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, 9},
        {"folder", [](const std::string& path) { fs::create_directories(path); }, 9},
    };
    kuvos::PosixSystem system;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string path = temp.path() + "/kuv" + std::to_string(i) + ".ini";
        cases[i].make(path);
        // The files that are read hold 2 and the default is 9, so the result tells a file that was
        // read from one that was passed over.
        EXPECT_EQ(system.readProfileInt(path, "Log", "Level", 9), cases[i].expected);
    }
}

// A change notification is there as soon as the call that changed the file returns, so a
// reader that asks before each use never uses what the file held before.
class PosixFileWatch : public ::testing::Test
{
protected:
    // The watched folder lies one level below the temporary one, so a test can remove and remake
    // it. The file is not written here: the first test starts its watch while the file is still
    // missing.
    void SetUp() override
    {
        folder = temp.path() + "/KUVLog";
        path = folder + "/kuv.ini";
        fs::create_directories(folder);
    }

    // The file written, and a watch of it put in place.
    std::unique_ptr<kuvos::FileWatch> watchOfWrittenFile()
    {
        // Written before the watch exists and followed by rearm, so the fixture's own write is
        // part of the starting point and changed() is false until something else happens.
        writeFile(path, "[Log]\nLevel=2\n");
        std::unique_ptr<kuvos::FileWatch> watch = system.watchFile(path);
        watch->rearm();
        return watch;
    }

    TemporaryFolder temp;
    kuvos::PosixSystem system;
    std::string folder;
    std::string path;
};

// The cases form one sequence on one watch, and each starts from what the former left: "created"
// needs the file to be missing, and "folder and file made again" needs the folder to be gone.
// Reordering them changes what they test.
TEST_F(PosixFileWatch, EveryKindOfChangeIsReportedAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    // Opens without truncating and writes 14 bytes over 14, so the size stays the same; the second
    // use even writes identical content. Comparing size or content would miss it.
    const auto rewriteInPlace = [&] {
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "[Log]\nLevel=3\n", 14), 14);
        close(fd);
    };
    const Case cases[] = {
        {"created", [&] { writeFile(path, "[Log]\nLevel=1\n"); }},
        {"truncated and written", [&] { writeFile(path, "[Log]\nLevel=2\n"); }},
        {"written in place", rewriteInPlace},
        {"written again in place", rewriteInPlace},
        {"touched",
         [&] {
             // Only the time stamps change, and they go back to 1000 seconds after the epoch, so a
             // check that looks for a newer time than before would not notice.
             const struct timespec times[2] = {{1000, 0}, {1000, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
        {"replaced by a rename",
         [&] {
             // After the rename the path names a different inode. The case that follows writes to
             // the new file and so checks that the watch follows the path and not the old file.
             writeFile(path + ".new", "[Log]\nLevel=4\n");
             fs::rename(path + ".new", path);
         }},
        {"written after the rename", [&] { writeFile(path, "[Log]\nLevel=5\n"); }},
        {"removed", [&] { fs::remove(path); }},
        {"folder removed", [&] { fs::remove_all(folder); }},
        {"folder and file made again",
         [&] {
             fs::create_directories(folder);
             writeFile(path, "[Log]\nLevel=6\n");
         }},
        {"written in the new folder", [&] { writeFile(path, "[Log]\nLevel=7\n"); }},
    };
    const std::unique_ptr<kuvos::FileWatch> watch = system.watchFile(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        watch->rearm();
        // Taken before the change. It is false for the case that remakes the folder, where the
        // watch must answer true straight after rearm, before anything has been changed.
        const bool folderThere = fs::is_directory(folder);
        // Without its folder nothing can be ruled out.
        EXPECT_EQ(watch->changed(), !folderThere);
        c.change();
        EXPECT_TRUE(watch->changed());
        EXPECT_TRUE(watch->changed()) << "asking takes nothing away";
    }
}

// Another process's change is told to this one asynchronously: it arrives soon after.
TEST_F(PosixFileWatch, ChangeByAnotherProcessIsReported)
{
    const std::unique_ptr<kuvos::FileWatch> watch = watchOfWrittenFile();
    ASSERT_FALSE(watch->changed());
    // The doubled backslashes reach the shell as \n inside single quotes, and printf turns them
    // into line feeds. std::system waits for the shell, so the write is complete before the
    // polling starts.
    const std::string command = "printf '[Log]\\nLevel=0\\n' > '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return watch->changed(); }));
    // Shows that the shell really wrote the file, so the reported change is the one meant.
    EXPECT_EQ(readFile(path), "[Log]\nLevel=0\n");
}

// A notice that never arrives is not the last word: asking the OS finds the change.
TEST_F(PosixFileWatch, ChangeWhoseNoticeWasLostIsFoundByAskingTheOs)
{
    const std::unique_ptr<kuvos::FileWatch> watch = watchOfWrittenFile();
    ASSERT_FALSE(watch->changedAskingOs());
    {
        // While SIGIO is ignored the kernel discards it and does not keep it pending, so the end
        // of this scope does not deliver the notice late. The write has to stay inside the scope.
        const IgnoredSignal lost(SIGIO);
        writeFile(path, "[Log]\nLevel=0\n");
    }
    EXPECT_TRUE(watch->changedAskingOs());
    // The change found by asking becomes part of the new starting point, so both ways of asking
    // are quiet again.
    watch->rearm();
    EXPECT_FALSE(watch->changed());
    EXPECT_FALSE(watch->changedAskingOs());
}

// The log's own files lie beside kuv.ini: appending to them must not count as a change.
TEST_F(PosixFileWatch, AppendingToAnotherFileOfTheFolderIsNoChange)
{
    writeFile(path, "[Log]\nLevel=2\n");
    // Created before rearm: a new entry in the folder is not what is tested here, just lines added
    // to a file that already exists.
    writeFile(folder + "/2026-12-30.log", "");
    const std::unique_ptr<kuvos::FileWatch> watch = system.watchFile(path);
    watch->rearm();
    ASSERT_FALSE(watch->changed());
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(system.appendLine(folder + "/2026-12-30.log", "line " + std::to_string(i)));
    }
    EXPECT_FALSE(watch->changed());
    // Opens the file, reads one character and closes it, which may update the access time; that
    // alone must not count.
    std::ifstream(path).get();
    EXPECT_FALSE(watch->changed()) << "reading the file is no change";
}

TEST(PosixSystemClock, LocalTimeIsTheInverseOfMktime)
{
    kuvos::PosixSystem system;
    const std::time_t now = system.currentTime();
    // A copy that is not const, because mktime normalises the structure it is given. The round
    // trip holds in whatever time zone the machine uses.
    std::tm local = system.localTime(now);
    EXPECT_EQ(std::mktime(&local), now);
}

// HOME and XDG_CONFIG_HOME point into a temporary folder for each case.
class DocumentsFolder : public ::testing::Test
{
protected:
    // Runs after the members are built, so savedHome and savedConfig have already taken the real
    // values when setenv replaces them.
    void SetUp() override
    {
        home = temp.path() + "/home";
        config = temp.path() + "/config";
        fs::create_directories(home);
        fs::create_directories(config);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }

    TemporaryFolder temp;
    // Destruction runs in reverse order: the two variables are restored before temp removes the
    // folders they pointed to.
    SavedVariable savedHome{"HOME"};
    SavedVariable savedConfig{"XDG_CONFIG_HOME"};
    std::string home;
    std::string config;
};

TEST_F(DocumentsFolder, FollowsUserDirsEntries)
{
    struct Case
    {
        const char* dirs; // null: no user-dirs.dirs
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home + "/Docs"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers/\"\n", home + "/Papers"},
        {"# XDG_DOCUMENTS_DIR=\"$HOME/No\"\nXDG_DOCUMENTS_DIR=\"$HOME/Yes\"\n", home + "/Yes"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My\\ Files\"\n", home + "/My Files"},
        {"XDG_DOCUMENTS_DIR=\"relative/Docs\"\n", home + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", home + "/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dirs ? c.dirs : "no user-dirs.dirs");
        // Clears the file of the case before, so a case with null dirs really runs without one.
        fs::remove(config + "/user-dirs.dirs");
        if (c.dirs) {
            writeFile(config + "/user-dirs.dirs", c.dirs);
        }
        // A new system for each case, since one instance may keep its answer for a while and would
        // then repeat the former folder.
        kuvos::PosixSystem system;
        EXPECT_EQ(system.documentsFolder(), c.expected);
        // documentsFolder creates the folder as well as naming it: apart from HOME itself, none of
        // the expected folders existed before the call.
        EXPECT_TRUE(fs::is_directory(c.expected));
    }
}

// The user-dirs file is read as kuv.ini is: a pipe (whose open would wait for a writer), a
// device (/dev/zero would never end) or a folder there is passed over.
TEST_F(DocumentsFolder, UserDirsThatIsNoRegularFileIsPassedOver)
{
    const std::string dirs = config + "/user-dirs.dirs";
    struct Case
    {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"named pipe", [&] { ASSERT_EQ(mkfifo(dirs.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", dirs.c_str()), 0); }},
        {"folder", [&] { fs::create_directories(dirs); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also takes away a folder, which a plain remove could not do if it had
        // content; for a link it removes the link and leaves /dev/zero alone.
        fs::remove_all(dirs);
        c.make();
        kuvos::PosixSystem system;
        std::string folder;
        // Here the system is the reader, so the second callable opens the write end: that releases
        // an open blocked for want of a writer.
        EXPECT_TRUE(returnsPromptly([&] { folder = system.documentsFolder(); },
                                    [&] { close(open(dirs.c_str(), O_WRONLY | O_NONBLOCK)); }));
        EXPECT_EQ(folder, home + "/Documents");
    }
}

TEST_F(DocumentsFolder, AbsoluteEntryIsCreatedWithItsParents)
{
    // Three levels are missing below temp, so the parents have to be made too, unlike with
    // createDirectory, which fails without its parent.
    const std::string target = temp.path() + "/elsewhere/deep/Docs";
    writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + target + "\"\n");
    kuvos::PosixSystem system;
    EXPECT_EQ(system.documentsFolder(), target);
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(DocumentsFolder, WithoutConfigHomeReadsDotConfig)
{
    // With the variable unset the configuration folder is .config below HOME; savedConfig puts the
    // variable back after the test.
    unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(home + "/.config");
    writeFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromDotConfig\"\n");
    kuvos::PosixSystem system;
    EXPECT_EQ(system.documentsFolder(), home + "/FromDotConfig");
}

TEST_F(DocumentsFolder, FollowsChangesOfTheEntryAndTheFolder)
{
    // An interval of zero lets no answer be reused, so the rewritten entry and the removed folder
    // are both noticed by the very next call.
    kuvos::PosixSystem system(std::chrono::milliseconds(0));
    writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\n");
    EXPECT_EQ(system.documentsFolder(), home + "/A");
    writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/B\"\n");
    EXPECT_EQ(system.documentsFolder(), home + "/B");

    fs::remove_all(home + "/B");
    EXPECT_EQ(system.documentsFolder(), home + "/B");
    EXPECT_TRUE(fs::is_directory(home + "/B"));
}

TEST_F(DocumentsFolder, KeepsTheAnswerWithinTheIntervalUnlessTheEnvironmentChanges)
{
    // Within the hour the rewritten entry goes unseen and A is returned again.
    kuvos::PosixSystem system(std::chrono::hours(1));
    writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\n");
    EXPECT_EQ(system.documentsFolder(), home + "/A");
    writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/B\"\n");
    EXPECT_EQ(system.documentsFolder(), home + "/A");

    const std::string otherHome = temp.path() + "/other";
    fs::create_directories(otherHome);
    setenv("HOME", otherHome.c_str(), 1);
    // A changed HOME ends the kept answer early: the entry is read anew, which now yields B, and
    // $HOME expands to the new folder.
    EXPECT_EQ(system.documentsFolder(), otherHome + "/B");
    const std::string otherConfig = temp.path() + "/otherConfig";
    fs::create_directories(otherConfig);
    setenv("XDG_CONFIG_HOME", otherConfig.c_str(), 1);
    // The new configuration folder holds no user-dirs.dirs, so the answer drops back to the
    // default below the current HOME.
    EXPECT_EQ(system.documentsFolder(), otherHome + "/Documents");
}

TEST_F(DocumentsFolder, UncreatableFolderGivesEmpty)
{
    // A regular file stands where a parent folder is needed, so the creation fails whatever rights
    // the test runs with. The result is then empty and not the default Documents folder.
    writeFile(home + "/file", "not a folder");
    writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/file/Docs\"\n");
    kuvos::PosixSystem system;
    EXPECT_EQ(system.documentsFolder(), "");
}

// The child writes through a buffered stream and has an object whose destructor writes; an
// immediate exit shows neither on the pipe.
TEST(PosixSystemTerminate, EndsTheProcessAtOnceWithTheCode)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        std::FILE* stream = fdopen(pipeEnds[1], "w");
        // A stream on a pipe is fully buffered, so these bytes stay in the child's memory until a
        // flush; an ordinary exit() would flush them into the pipe.
        std::fputs("buffered", stream);
        struct WritesOnDestruction
        {
            int fd;
            ~WritesOnDestruction() { (void)!write(fd, "destructor", 10); }
        } guard{pipeEnds[1]};
        kuvos::PosixSystem().terminateProcess(7);
        // Reached if terminateProcess returns: 99 instead of 7 then makes the failure plain, and
        // the child does not run on into the parent's part of the test.
        _exit(99);
    }
    // The parent has to give up its own copy of the write end, or the read loop below would never
    // see the end of the pipe.
    close(pipeEnds[1]);
    std::string output;
    char buffer[64];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Rules out an end by a signal, for which WEXITSTATUS would have no meaning.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(output, "");
}

TEST(MemorySystem, RecordsTerminationAndCallsTheHook)
{
    kuvos::MemorySystem system("");
    EXPECT_FALSE(system.terminated());
    EXPECT_EQ(system.exitCode(), -1);

    int hookCode = -1;
    bool hookSawRecordedCall = false;
    // The hook looks at the system from inside the call, which shows that the termination is
    // recorded before the hook runs.
    system.setTerminateHook([&](int code) {
        hookCode = code;
        hookSawRecordedCall = system.terminated();
    });
    system.terminateProcess(0);
    // terminateProcess returns here, so it can be called twice: the count becomes 2 and the later
    // code, 3, replaces 0.
    system.terminateProcess(3);
    EXPECT_TRUE(system.terminated());
    EXPECT_EQ(system.exitCode(), 3);
    EXPECT_EQ(system.terminateCount(), 2);
    EXPECT_EQ(hookCode, 3);
    EXPECT_TRUE(hookSawRecordedCall);

    system.clearTermination();
    EXPECT_FALSE(system.terminated());
    EXPECT_EQ(system.terminateCount(), 0);
}

TEST(MemorySystem, UsesRealFilesInTheChosenFolder)
{
    TemporaryFolder temp;
    kuvos::MemorySystem system(temp.path());
    EXPECT_EQ(system.documentsFolder(), temp.path());
    EXPECT_EQ(system.pathSeparator(), '/');

    const std::string folder = temp.path() + "/KUVLog";
    EXPECT_TRUE(system.createDirectory(folder));
    EXPECT_TRUE(system.appendLine(folder + "/x.log", "line"));
    EXPECT_EQ(readFile(folder + "/x.log"), "line\n");
    std::FILE* file = system.openForAppend(folder + "/x.log");
    ASSERT_NE(file, nullptr);
    std::fputs("more\n", file);
    // The caller owns the stream and closes it; closing also flushes the line, which the check
    // below reads from the file.
    std::fclose(file);
    EXPECT_EQ(readFile(folder + "/x.log"), "line\nmore\n");

    writeFile(folder + "/kuv.ini", "[Log]\nLevel=2\n");
    EXPECT_EQ(system.readProfileInt(folder + "/kuv.ini", "Log", "Level", 0), 2);
    EXPECT_EQ(system.profileReadCount(), 1);

    system.setDocumentsFolder("");
    EXPECT_EQ(system.documentsFolder(), "");
}

// The log's time stamps come from the installed system's clock, so a held clock holds them.
TEST(MemorySystem, HeldClockDrivesTheLogTimeStamps)
{
    const char* oldZone = std::getenv("TZ");
    // Copied before setenv can invalidate the pointer; afterwards oldZone serves just to tell
    // whether TZ was set.
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "UTC0", 1);
    tzset();

    kuvos::MemorySystem system("");
    // Held in an optional so that the back end can be taken out by reset() in the middle of the
    // test, before the time zone is restored.
    std::optional<ScopedBackEnd<kuvos::System>> installed(std::in_place, system);
    // 1970 has 365 days, so this is the start of 1971 plus 3661 seconds, which is one hour, one
    // minute and one second.
    system.setCurrentTime(86400 * 365 + 3661);
    const std::string time = currentTimeText();
    const std::string date = currentDateText();
    // Zero lets the held clock go; the date that follows is then no longer the one in 1971.
    system.setCurrentTime(0);
    const std::string released = currentDateText();
    installed.reset();

    if (oldZone) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // The C library keeps the zone it last read, so it has to be told again after the variable is
    // restored.
    tzset();

    EXPECT_EQ(time, "1971-01-01 01:01:01");
    EXPECT_EQ(date, "1971-01-01");
    EXPECT_NE(released, "1971-01-01");
}

} // namespace
