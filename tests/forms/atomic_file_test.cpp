#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/exceptions.h"
#include "tests/support/temp_folder.h"

namespace tarnwick {
namespace {

using test::ReadWholeFile;
using test::TempFolder;

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat facts {};
    EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

const std::string CreateMessage = "ﾌｧｲﾙ 00_index.htm を作成できません";

TEST(FormsAtomicFile, WritesANewFileWithTheUsualMode) {
    TempFolder folder;
    WriteFileAtomically(folder.Path(), "00_index.htm", std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(ModeOf(folder / "00_index.htm"), 0666 & ~CurrentUmask());
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
}

TEST(FormsAtomicFile, ReplacesAFileAndKeepsItsMode) {
    TempFolder folder;
    folder.WriteFile("00_index.htm", "an older and longer page");
    ::chmod((folder / "00_index.htm").c_str(), 0640);
    WriteFileAtomically(folder.Path() + "/", "00_index.htm", "new");
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "new");
    EXPECT_EQ(ModeOf(folder / "00_index.htm"), 0640u);
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
}

TEST(FormsAtomicFile, RefusesATargetThatCannotBeCreatedAndKeepsTheOldOne) {
    struct Case {
        const char* what;
        void (*prepare)(const TempFolder&);
        std::string folder;  // relative to the temporary folder
    };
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
        const auto before = Entries(folder.Path());
        try {
            WriteFileAtomically(folder / c.folder, "00_index.htm", "new page");
            ADD_FAILURE() << "no error";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.Message(), CreateMessage);
        }
        EXPECT_EQ(Entries(folder.Path()), before);
        if (std::filesystem::is_regular_file(folder / "00_index.htm")) {
            EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "old");
        }
    }
}

// In a child without root's rights: 0 when the write failed with the creation error.
int WriteAsUnprivileged(void* folder) {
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

    std::string closed = folder / "closed";
    EXPECT_EQ(test::RunUnprivileged(folder.Path(), WriteAsUnprivileged, &closed), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "closed/00_index.htm"));
    EXPECT_TRUE(Entries(closed).empty());

    if (::geteuid() != 0) GTEST_SKIP() << "the page belongs to this user, who may write it";
    std::string open = folder / "open";
    EXPECT_EQ(test::RunUnprivileged(folder.Path(), WriteAsUnprivileged, &open), 0);
    EXPECT_EQ(ReadWholeFile(folder / "open/00_index.htm"), "old");
    EXPECT_EQ(Entries(open), (std::set<std::string>{"00_index.htm"}));
}

TEST(FormsAtomicFile, AnIncompleteWriteThrowsTheWriteErrorAndKeepsTheOldPage) {
    TempFolder folder;
    folder.WriteFile("00_index.htm", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit makes the write stop part way, as a full disk would.
        ::signal(SIGXFSZ, SIG_IGN);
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
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(folder / "00_index.htm"), "old");
    EXPECT_EQ(Entries(folder.Path()), (std::set<std::string>{"00_index.htm"}));
}

TEST(FormsAtomicFile, WritesThroughASymbolicLinkAndKeepsTheLink) {
    TempFolder folder;
    folder.MakeFolder("pages");
    folder.WriteFile("pages/real.htm", "old");
    std::filesystem::create_symlink("pages/real.htm", folder / "00_index.htm");
    WriteFileAtomically(folder.Path(), "00_index.htm", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "00_index.htm"));
    EXPECT_EQ(ReadWholeFile(folder / "pages/real.htm"), "new");
    EXPECT_EQ(Entries(folder / "pages"), (std::set<std::string>{"real.htm"}));
}

TEST(FormsAtomicFile, CopiesAFileOrReportsWhyNot) {
    struct Case {
        const char* what;
        void (*prepare)(const TempFolder&);
        bool copied;
        std::string targetAfter;
    };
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
        folder.WriteFile("logo_org.gif", "picture");
        folder.MakeFolder("to");
        c.prepare(folder);
        EXPECT_EQ(CopyFileAtomically(folder / "logo_org.gif", folder / "to", "logo.gif"), c.copied);
        if (c.targetAfter.empty()) {
            EXPECT_TRUE(Entries(folder / "to").empty());
        } else {
            EXPECT_EQ(ReadWholeFile(folder / "to/logo.gif"), c.targetAfter);
            EXPECT_EQ(Entries(folder / "to"), (std::set<std::string>{"logo.gif"}));
        }
    }
}

}  // namespace
}  // namespace tarnwick
