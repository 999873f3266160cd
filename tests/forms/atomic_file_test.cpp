/*
 * Tests for writing a file into a folder so that it is either whole or not there at all.
 * WriteFileAtomically throws EFCreateError or EWriteError, while ReplaceFileAt,
 * CopyFileAtomically, FileReplacement and RemoveLeftoverTemporaryFile report through a
 * ReplaceFailure or a bool. A ReplaceFailure tests false on success, which is why successful calls
 * are checked with EXPECT_FALSE. Each test prepares a fresh TempFolder, sets up files, modes,
 * owners, links or locks, makes the call, and then checks the bytes, the mode and owner, and the
 * folder's whole entry set, so that no temporary file is left behind. Most calls go through a
 * FolderDescriptor, which must be opened before the file operations that use it.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

// Lists the names of one folder level only, without "." or "..". Comparing this set before and
// after a call shows whether a temporary file or an unwanted entry was left.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every entry below a folder with its bytes (a folder or link: its kind) and mode.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    // Walks the tree recursively and uses lstat, so a link is recorded by its own mode and never
    // by its target's. The key is the full path, and the value is "mode:" followed by the bytes of
    // a regular file. For example, a 0600 file holding "secret\n" gives "33152:secret\n".
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat facts {};
        ::lstat(entry.path().c_str(), &facts);
        std::string& content = contents[entry.path().string()];
        content = std::to_string(facts.st_mode) + ":";
        if (S_ISREG(facts.st_mode)) content += ReadWholeFile(entry.path().string());
    }
    return contents;
}

// Writes through the path with an ofstream, which truncates the file in place. The tests use it to
// act as another writer on the same file.
void WriteAt(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

mode_t ModeOf(const std::string& path) {
    // Uses stat, which follows links. Masking with 07777 keeps the permission, set-ID and sticky
    // bits and drops the file type.
    struct stat facts {};
    EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

// umask can only be read by setting it, so the old mask is put back at once. With a mask of 022, a
// new file is expected to have 0666 & ~022 = 0644.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The exact text an EFCreateError must carry. The tests compare it byte for byte.
const std::string CreateMessage = "ﾌｧｲﾙ 00_index.htm を作成できません";

TEST(FormsAtomicFile, WritesANewFileWithTheUsualMode) {
    TempFolder folder;
    // The length 5 is given explicitly because the literal holds a NUL, where a plain string
    // constructor would stop. The NUL and CR LF show that the bytes are written unaltered.
    WriteFileAtomically(folder.Path(), "00_index.htm", std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(ModeOf(folder / "00_index.htm"), 0666 & ~CurrentUmask());
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
}

TEST(FormsAtomicFile, ReplacesAFileAndKeepsItsMode) {
    TempFolder folder;
    folder.WriteFile("00_index.htm", "an older and longer page");
    ::chmod((folder / "00_index.htm").c_str(), 0640);
    // A folder path with a trailing slash must act the same as one without.
    WriteFileAtomically(folder.Path() + "/", "00_index.htm", "new");
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "new");
    // A replaced file keeps its earlier mode; the umask is not applied to it.
    EXPECT_EQ(ModeOf(folder / "00_index.htm"), 0640u);
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));

    // Another user's page, with set-ID bits of their choosing: root's new page is
    // theirs again, with their permission bits and no set-ID bit.
    if (::geteuid() != 0) return;
    // Only root can hand a file to another owner, hence the early return above.
    ASSERT_EQ(::chown((folder / "00_index.htm").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((folder / "00_index.htm").c_str(), 06775), 0);
    WriteFileAtomically(folder.Path(), "00_index.htm", "root's page");
    struct stat facts {};
    ASSERT_EQ(::stat((folder / "00_index.htm").c_str(), &facts), 0);
    // 06775 less the set-ID bits 06000 leaves 0775. The owner and group of the replaced page are
    // given back as well.
    EXPECT_EQ(facts.st_mode & 07777, 0775u);
    EXPECT_EQ(facts.st_uid, 65534u);
    EXPECT_EQ(facts.st_gid, 65534u);
}

TEST(FormsAtomicFile, RefusesATargetThatCannotBeCreatedAndKeepsTheOldOne) {
    struct Case {
        const char* what;
        void (*prepare)(const TempFolder&);
        std::string folder;  // relative to the temporary folder
    };
    // Each case must end in EFCreateError with the old entries untouched.
    const Case cases[] = {
        {"read-only page",
         [](const TempFolder& f) {
             f.WriteFile("00_index.htm", "old");
             ::chmod((f / "00_index.htm").c_str(), 0444);
         },
         ""},
        {"name taken by a folder", [](const TempFolder& f) { f.MakeFolder("00_index.htm"); }, ""},
        {"missing folder", [](const TempFolder&) {}, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        c.prepare(folder);
        // The entry set taken before the call must match the one after it, so that neither a page
        // nor a temporary file appears.
        const auto before = Entries(folder.Path());
        try {
            WriteFileAtomically(folder / c.folder, "00_index.htm", "new page");
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.Message(), CreateMessage);
        }
        EXPECT_EQ(Entries(folder.Path()), before);
        // Only the read-only case has a regular file under the name, and its old bytes must
        // survive.
        if (std::filesystem::is_regular_file(folder / "00_index.htm")) {
            EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "old");
        }
    }
}

// In a child without root's rights: 0 when the write failed with the creation error.
int WriteAsUnprivileged(void* folder) {
    // The child's exit codes are 1 when no error was thrown, 2 for the wrong message and 3 for any
    // other exception.
    try {
        WriteFileAtomically(*static_cast<std::string*>(folder), "00_index.htm", "new page");
        return 1;
    } catch (const EFCreateError& error) {
        return error.Message() == CreateMessage ? 0 : 2;
    } catch (...) {
        return 3;
    }
}

TEST(FormsAtomicFile, APageOrFolderTheUserMayNotWriteFailsWithTheCreationError) {
    TempFolder folder;
    // A folder nobody but its owner may write, and a writable folder holding a page
    // only its owner may write: replacing the page by rename would be possible there,
    // but must not happen.
    folder.MakeFolder("closed");
    ::chmod((folder / "closed").c_str(), 0555);
    folder.MakeFolder("open");
    ::chmod((folder / "open").c_str(), 0777);
    folder.WriteFile("open/00_index.htm", "old");
    ::chmod((folder / "open/00_index.htm").c_str(), 0644);

    // The folder "closed" is 0555, so the unprivileged child may not create anything in it, and it
    // must stay empty.
    std::string closed = folder / "closed";
    EXPECT_EQ(test::RunUnprivileged(folder.Path(), WriteAsUnprivileged, &closed), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "closed/00_index.htm"));
    EXPECT_TRUE(Entries(closed).empty());

    if (::geteuid() != 0) GTEST_SKIP() << "the page belongs to this user, who may write it";
    // The folder "open" is 0777, so the child could create a temporary file there and rename it
    // over the 0644 page it does not own. It must refuse, which leaves "old" and no temporary
    // file.
    std::string open = folder / "open";
    EXPECT_EQ(test::RunUnprivileged(folder.Path(), WriteAsUnprivileged, &open), 0);
    EXPECT_EQ(ReadWholeFile(folder / "open/00_index.htm"), "old");
    EXPECT_EQ(Entries(open), (std::set<std::string>{"00_index.htm"}));
}

TEST(FormsAtomicFile, AnIncompleteWriteThrowsTheWriteErrorAndKeepsTheOldPage) {
    TempFolder folder;
    folder.WriteFile("00_index.htm", "old");
    // The file size limit is set in a forked child so that the test process itself is never
    // limited.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit makes the write stop part way, as a full disk would.
        ::signal(SIGXFSZ, SIG_IGN);
        // A limit of 100 bytes against a 5000-byte page. With SIGXFSZ ignored, the write fails
        // with an error instead of killing the child.
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileAtomically(folder.Path(), "00_index.htm", std::string(5000, 'x'));
            ::_exit(1);
        } catch (const EWriteError& error) {
            ::_exit(error.Message() == "ｽﾄﾘｰﾑへの書き込みｴﾗｰ" ? 0 : 2);
        } catch (...) {
            ::_exit(3);
        }
    }
    // The child must exit normally with 0. The page still holds "old", and the partial temporary
    // file is gone.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "old");
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
}

// Whatever a link of the name points to (a file of root's outside the folder, a
// read-only file, a folder, nothing), the new file takes the link's place and the
// target stays exactly as it was.
TEST(FormsAtomicFile, ALinkOfTheNameIsReplacedAndWhatItPointsToIsLeftAlone) {
    struct Case {
        const char* what;
        // Each target is linked to by an absolute path from another folder, so a write that
        // followed the link would land outside.
        const char* target;  // relative to the folder outside
        void (*prepare)(const TempFolder& outside);
    };
    const Case cases[] = {
        {"secret file", "victim.conf",
         [](const TempFolder& o) {
             o.WriteFile("victim.conf", "secret\n");
             ::chmod((o / "victim.conf").c_str(), 0600);
         }},
        {"read-only file", "read-only.htm",
         [](const TempFolder& o) {
             o.WriteFile("read-only.htm", "read-only\n");
             ::chmod((o / "read-only.htm").c_str(), 0444);
         }},
        {"folder", "a folder", [](const TempFolder& o) { o.MakeFolder("a folder"); }},
        {"nothing", "missing", [](const TempFolder&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder outside;
        TempFolder folder;
        c.prepare(outside);
        std::filesystem::create_symlink(outside / c.target, folder / "00_index.htm");
        // The snapshot includes modes and bytes, so any change to the target, or any new entry
        // beside it, shows up.
        const auto before = Contents(outside.Path());

        WriteFileAtomically(folder.Path(), "00_index.htm", "new");
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "00_index.htm"));
        EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "new");
        // The mode comes from the umask, as for a new file, and not from whatever the link pointed
        // to.
        EXPECT_EQ(ModeOf(folder / "00_index.htm"), 0666 & ~CurrentUmask());
        EXPECT_EQ(Contents(outside.Path()), before);
        EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
    }
}

// The folder is opened once: renaming it and putting a link in its place before the
// write sends nothing to where the link points.
TEST(FormsAtomicFile, AFolderSwappedForALinkAfterOpeningIsStillTheOneWritten) {
    TempFolder temp;
    temp.MakeFolder("tree/u");
    temp.MakeFolder("decoy");
    temp.WriteFile("logo_org.gif", "GIF89a logo");
    // The descriptor is taken before the swap. Every later call works through it, and never
    // through the path.
    const FolderDescriptor folder = FolderDescriptor::Open(temp / "tree/u");
    ASSERT_TRUE(folder.IsOpen());
    // The real folder moves away, and a link to "decoy" takes its old path.
    std::filesystem::rename(temp / "tree/u", temp / "tree/moved");
    std::filesystem::create_directory_symlink(temp / "decoy", temp / "tree/u");

    EXPECT_FALSE(ReplaceFileAt(folder, "00_index.htm", "page"));
    EXPECT_TRUE(CopyFileAtomically(temp / "logo_org.gif", folder, "logo.gif"));
    // Both the page and the copy end up in the moved folder, and "decoy" receives nothing.
    EXPECT_TRUE(Entries(temp / "decoy").empty());
    EXPECT_EQ(Entries(temp / "tree/moved"), (std::set<std::string>{"00_index.htm", "logo.gif"}));
}

TEST(FormsAtomicFile, AFailedReplacementSaysWhichStepFailedAndWhy) {
    using Step = ReplaceFailure::Step;
    TempFolder folder;
    folder.MakeFolder("logo.gif");
    folder.WriteFile("file.gif", "old");
    ::chmod((folder / "file.gif").c_str(), 0444);
    const FolderDescriptor open = FolderDescriptor::Open(folder.Path());
    // A folder under the name fails at the Create step with EISDIR.
    const ReplaceFailure aFolder = ReplaceFileAt(open, "logo.gif", "x");
    EXPECT_EQ(aFolder.step, Step::Create);
    EXPECT_EQ(aFolder.error, EISDIR);
    // A 0444 file is refused with EACCES at the Create step.
    const ReplaceFailure readOnly = ReplaceFileAt(open, "file.gif", "x");
    EXPECT_EQ(readOnly.step, Step::Create);
    EXPECT_EQ(readOnly.error, EACCES);
    // Open on a missing folder gives a descriptor that is not open. Replacing through it reports
    // ENOENT at the Create step.
    const ReplaceFailure notOpen =
        ReplaceFileAt(FolderDescriptor::Open(folder / "missing"), "x", "x");
    EXPECT_EQ(notOpen.step, Step::Create);
    EXPECT_EQ(notOpen.error, ENOENT);
    // None of the failed calls may leave an entry behind.
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"logo.gif", "file.gif"}));
    EXPECT_EQ(ReadWholeFile(folder / "file.gif"), "old");
}

TEST(FormsAtomicFile, TemporaryNamesAreTheNameDotTarnwickAndTwelveHexDigits) {
    // The pattern is "." + name + ".tarnwick-" + exactly twelve lowercase hex digits. The false
    // cases cover eleven digits, thirteen digits, uppercase, a non-hex 'g', a missing leading dot,
    // another file's name and another tag.
    const std::pair<const char*, bool> cases[] = {
        {".00_index.htm.tarnwick-0123456789ab", true},
        {".00_index.htm.tarnwick-0123456789a", false},
        {".00_index.htm.tarnwick-0123456789abc", false},
        {".00_index.htm.tarnwick-0123456789AB", false},
        {".00_index.htm.tarnwick-0123456789ag", false},
        {"00_index.htm.tarnwick-0123456789ab", false},
        {".logo.gif.tarnwick-0123456789ab", false},
        {".00_index.htm.bak-0123456789ab", false},
    };
    for (const auto& [candidate, expected] : cases)
        EXPECT_EQ(IsTemporaryNameOf(candidate, "00_index.htm"), expected) << candidate;

    // The names it makes are of that pattern, and it leaves none behind.
    TempFolder folder;
    const FolderDescriptor open = FolderDescriptor::Open(folder.Path());
    // After a successful replacement, only the page remains, because the temporary name has been
    // renamed into it.
    ASSERT_FALSE(ReplaceFileAt(open, "00_index.htm", "page"));
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
}

// A leftover is removed only when it is one of ours for certain: a regular file of this
// user that no live writer holds.
TEST(FormsAtomicFile, OnlyLeftoversOfThisUserThatNoWriterHoldsAreRemoved) {
    // This name fits the temporary pattern for 00_index.htm, so only its kind, owner and lock
    // decide whether it is removed.
    const std::string name = ".00_index.htm.tarnwick-0123456789ab";
    struct Case {
        const char* what;
        void (*prepare)(const TempFolder& folder, const std::string& path);
        bool removed;
    };
    std::vector<Case> cases = {
        {"left by a killed run",
         [](const TempFolder&, const std::string& path) { WriteAt(path, "half a page"); }, true},
        {"a link",
         [](const TempFolder& f, const std::string& path) {
             f.WriteFile("target", "kept");
             ASSERT_EQ(::symlink((f / "target").c_str(), path.c_str()), 0);
         },
         false},
        {"a folder",
         [](const TempFolder&, const std::string& path) {
             std::filesystem::create_directory(path);
         },
         false},
    };
    // Only root can chown the leftover to another user.
    if (::geteuid() == 0)
        cases.push_back({"another user's file",
                         [](const TempFolder&, const std::string& path) {
                             WriteAt(path, "theirs");
                             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                         },
                         false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        c.prepare(folder, folder / name);
        // The return value must say whether the name was removed. symlink_status does not follow
        // links, so a link left in place counts as present.
        EXPECT_EQ(RemoveLeftoverTemporaryFile(FolderDescriptor::Open(folder.Path()), name),
                  c.removed);
        EXPECT_EQ(std::filesystem::symlink_status(folder / name).type() ==
                      std::filesystem::file_type::not_found,
                  c.removed);
        // Only the link case creates "target", and that file must keep its bytes.
        if (std::filesystem::exists(folder / "target")) {
            EXPECT_EQ(ReadWholeFile(folder / "target"), "kept");
        }
    }

    // A writer that is still alive holds its file locked.
    TempFolder folder;
    folder.WriteFile(name, "being written");
    // An exclusive flock held through this descriptor marks a live writer. Closing the descriptor
    // releases the lock, after which the file counts as a leftover.
    const int writer = ::open((folder / name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_FALSE(RemoveLeftoverTemporaryFile(FolderDescriptor::Open(folder.Path()), name));
    EXPECT_TRUE(std::filesystem::exists(folder / name));
    ::close(writer);
    EXPECT_TRUE(RemoveLeftoverTemporaryFile(FolderDescriptor::Open(folder.Path()), name));
    EXPECT_FALSE(std::filesystem::exists(folder / name));
}

TEST(FormsAtomicFile, CopiesAFileOrReportsWhyNot) {
    struct Case {
        const char* what;
        void (*prepare)(const TempFolder&);
        bool copied;
        std::string targetAfter;
    };
    // A missing source or a read-only copy leaves the older copy as it was. A folder as the source
    // must leave "to" empty.
    const Case cases[] = {
        {"new copy", [](const TempFolder&) {}, true, "picture"},
        {"older copy replaced",
         [](const TempFolder& f) { f.WriteFile("to/logo.gif", "older copy"); }, true, "picture"},
        {"missing source",
         [](const TempFolder& f) {
             std::filesystem::remove(f / "logo_org.gif");
             f.WriteFile("to/logo.gif", "older copy");
         },
         false, "older copy"},
        {"source is a folder",
         [](const TempFolder& f) {
             std::filesystem::remove(f / "logo_org.gif");
             f.MakeFolder("logo_org.gif");
         },
         false, ""},
        {"read-only copy",
         [](const TempFolder& f) {
             f.WriteFile("to/logo.gif", "older copy");
             ::chmod((f / "to/logo.gif").c_str(), 0444);
         },
         false, "older copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        // Each case starts with the source holding "picture" and an empty "to" folder, before
        // prepare changes them.
        folder.WriteFile("logo_org.gif", "picture");
        folder.MakeFolder("to");
        c.prepare(folder);
        EXPECT_EQ(CopyFileAtomically(folder / "logo_org.gif", FolderDescriptor::Open(folder / "to"),
                                     "logo.gif"),
                  c.copied);
        // An empty targetAfter means nothing may have been created in "to".
        if (c.targetAfter.empty()) {
            EXPECT_TRUE(Entries(folder / "to").empty());
        } else {
            EXPECT_EQ(ReadWholeFile(folder / "to/logo.gif"), c.targetAfter);
            EXPECT_EQ(Entries(folder / "to"), (std::set<std::string>{"logo.gif"}));
        }
    }
}

// Only a regular file is kept open; what else stands under the name says why not.
TEST(FormsAtomicFile, OpensARegularFileAndNothingElse) {
    TempFolder folder;
    folder.WriteFile("file", "0123456789");
    folder.MakeFolder("folder");
    ASSERT_EQ(::symlink("file", (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    const FolderDescriptor open = FolderDescriptor::Open(folder.Path());
    // A link is refused rather than followed, and each other kind of entry gives its own errno.
    const std::pair<const char*, int> cases[] = {
        {"link", ELOOP}, {"folder", EISDIR}, {"fifo", EINVAL}, {"missing", ENOENT}};
    for (const auto& [name, error] : cases) {
        const RegularFile file = RegularFile::OpenAt(open, name);
        EXPECT_FALSE(file.IsOpen()) << name;
        EXPECT_EQ(file.Error(), error) << name;
    }
    const RegularFile file = RegularFile::OpenAt(open, "file");
    ASSERT_TRUE(file.IsOpen());
    // Facts gives the stat of the file that was opened, here 10 bytes.
    EXPECT_EQ(file.Facts().st_size, 10);
    EXPECT_EQ(file.ReadAt(0, 4), "0123");
    // ReadAt returns at most the requested count. Offset 6 with a count of 100 gives the last 4
    // bytes, and an offset past the end gives nothing.
    EXPECT_EQ(file.ReadAt(6, 100), "6789");
    EXPECT_EQ(file.ReadAt(20, 100), "");
}

// A file left untouched keeps both its inode and its modification time. A replacement by rename
// brings a new inode.
struct FileIdentity {
    ino_t inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::lstat(path.c_str(), &facts), 0) << path;
    // The time in nanoseconds is seconds × 10⁹ + nanoseconds; for example, 2 s and 5 ns give
    // 2000000005.
    return {facts.st_ino, facts.st_mtim.tv_sec * 1000000000LL + facts.st_mtim.tv_nsec};
}

// Bytes in pieces over an existing file: kept as it is (same file, same date) when they
// are the same to the last byte; otherwise replaced whole, wherever the first difference
// comes (in a later piece, the part found the same is taken over).
TEST(FormsAtomicFile, APieceByPieceReplacementKeepsAFileThatWouldNotChange) {
    // The old file is 36 bytes long: pieces of 12, 13 and 11 bytes.
    const std::string old = "first piece|second piece|third piece";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool kept;
    };
    const Case cases[] = {
        {"the same", {"first piece|", "second piece|", "third piece"}, true},
        {"the same, cut elsewhere", {"f", "irst piece|second piece|third piec", "e"}, true},
        {"differs in the last piece", {"first piece|", "second piece|", "third PIECE"}, false},
        {"differs in the first piece", {"FIRST piece|", "second piece|", "third piece"}, false},
        {"shorter", {"first piece|", "second piece|"}, false},
        {"longer", {"first piece|", "second piece|", "third piece", " and more"}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.WriteFile("00_index.htm", old);
        ::chmod((folder / "00_index.htm").c_str(), 0640);
        const FileIdentity before = IdentityOf(folder / "00_index.htm");
        const FolderDescriptor open = FolderDescriptor::Open(folder.Path());
        const RegularFile existing = RegularFile::OpenAt(open, "00_index.htm");
        ASSERT_TRUE(existing.IsOpen());
        std::string bytes;
        {
            // The replacement lives in an inner scope, so its destructor has run before the file
            // is checked below.
            FileReplacement replacement(open, "00_index.htm", Flush::Later, existing);
            for (const std::string& piece : c.pieces) {
                EXPECT_TRUE(replacement.Write(piece));
                bytes += piece;
            }
            // Finish reports success in both outcomes, kept or replaced.
            EXPECT_FALSE(replacement.Finish());
            EXPECT_EQ(replacement.KeptUnchanged(), c.kept);
        }
        // The file always ends up holding exactly the written bytes. With no pieces at all, it is
        // emptied.
        EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), bytes);
        // The inode and date stay the same only in the cases where the bytes matched completely.
        EXPECT_EQ(IdentityOf(folder / "00_index.htm") == before, c.kept);
        EXPECT_EQ(ModeOf(folder / "00_index.htm"), 0640u);
        EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
    }
}

// A new file where the listing showed nothing: should something take the name before
// the new file is whole, the new file still replaces it by rename (a link as a link), or
// fails on a folder, and nothing is left beside it either way.
TEST(FormsAtomicFile, ANewFileWhoseNameWasTakenMeanwhileStillReplacesItOrFails) {
    TempFolder outside;
    outside.WriteFile("victim", "secret");
    TempFolder folder;
    const FolderDescriptor open = FolderDescriptor::Open(folder.Path());
    const auto write = [&](const char* name, std::string_view bytes) {
        // Found::Nothing tells the replacement that no entry stood under the name when it was
        // looked up.
        FileReplacement replacement(open, name, Flush::Later, FileReplacement::Found::Nothing);
        EXPECT_TRUE(replacement.Write(bytes));
        return replacement.Finish();
    };
    EXPECT_FALSE(write("new.gif", "new"));
    EXPECT_EQ(ReadWholeFile(folder / "new.gif"), "new");
    EXPECT_EQ(ModeOf(folder / "new.gif"), 0666 & ~CurrentUmask());

    // These names are taken after the lookup that found nothing.
    folder.WriteFile("taken.gif", "someone else's");
    ASSERT_EQ(::symlink((outside / "victim").c_str(), (folder / "link.gif").c_str()), 0);
    folder.MakeFolder("folder.gif");
    EXPECT_FALSE(write("taken.gif", "replaced"));
    // The link itself is replaced by a regular file, and "victim" keeps its bytes.
    EXPECT_FALSE(write("link.gif", "replaced"));
    // A folder under the name cannot be replaced, so this fails at Create with EISDIR.
    const ReplaceFailure aFolder = write("folder.gif", "not written");
    EXPECT_EQ(aFolder.step, ReplaceFailure::Step::Create);
    EXPECT_EQ(aFolder.error, EISDIR);
    EXPECT_EQ(ReadWholeFile(folder / "taken.gif"), "replaced");
    EXPECT_EQ(ReadWholeFile(folder / "link.gif"), "replaced");
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.gif"));
    EXPECT_EQ(ReadWholeFile(outside / "victim"), "secret");
    // Every write leaves only its target name, with no temporary file beside it.
    EXPECT_EQ(Entries(folder.Path()),
              (std::set<std::string>{"new.gif", "taken.gif", "link.gif", "folder.gif"}));
}

// A file that grew after it was opened holds more than the new bytes: it is replaced.
// A read-only file is refused even when it holds the same bytes, as any replacement of
// it is; and a replacement never finished leaves the old file and no temporary one.
TEST(FormsAtomicFile, APieceByPieceReplacementIsRefusedOrAbandonedWithoutATrace) {
    TempFolder folder;
    folder.WriteFile("00_index.htm", "page");
    folder.WriteFile("file.gif", "picture");
    const FolderDescriptor open = FolderDescriptor::Open(folder.Path());
    {
        const RegularFile existing = RegularFile::OpenAt(open, "00_index.htm");
        FileReplacement replacement(open, "00_index.htm", Flush::Later, existing);
        // The page grows to "page, and more" after it was opened. The new bytes "page" match only
        // its start, so it is replaced and not kept.
        WriteAt(folder / "00_index.htm", "page, and more");
        EXPECT_TRUE(replacement.Write("page"));
        EXPECT_FALSE(replacement.Finish());
        EXPECT_FALSE(replacement.KeptUnchanged());
        EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "page");
    }

    ::chmod((folder / "file.gif").c_str(), 0444);
    {
        // The read-only file holds the same bytes "picture", yet Write already returns false, and
        // Finish reports EACCES at the Create step.
        const RegularFile existing = RegularFile::OpenAt(open, "file.gif");
        FileReplacement replacement(open, "file.gif", Flush::Later, existing);
        EXPECT_FALSE(replacement.Write("picture"));
        const ReplaceFailure failure = replacement.Finish();
        EXPECT_EQ(failure.step, ReplaceFailure::Step::Create);
        EXPECT_EQ(failure.error, EACCES);
    }

    const FileIdentity before = IdentityOf(folder / "00_index.htm");
    {
        // No existing file is passed here, so there is nothing to compare against.
        FileReplacement replacement(open, "00_index.htm", Flush::Later);
        EXPECT_TRUE(replacement.Write("a page never finished"));
        // Without a name until it is whole: nothing another run could take for a leftover.
        EXPECT_EQ(Entries(folder.Path()).size(), 2u);
    }
    // Destroying the replacement without calling Finish discards the new bytes, and the page keeps
    // its inode, date and content.
    EXPECT_EQ(IdentityOf(folder / "00_index.htm"), before);
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "page");
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm", "file.gif"}));
}

}  // namespace
}  // namespace tarnwick
