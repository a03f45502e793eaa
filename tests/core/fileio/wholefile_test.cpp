/*
 * Tests the atomic write, the read of a whole file and the bounded read of regular files on real
 * files in a fresh temporary folder. A write must end with either the full new content or the old
 * file untouched, so the tests look at the content, the mode, links and the folder's listing,
 * where a leftover temporary file would show. Limits, signals, pipes and killed child processes
 * bring about the failures. A failed read must leave the caller's buffer alone and give the path
 * with the reason.
 */
#include "fileio/wholefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillery-fileio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    // Sorted because a directory is listed in no fixed order, while the tests compare with exact
    // lists.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string Read(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(path, bytes));
        return bytes;
    }

    std::string m_folder;
};

TEST_F(WholeFileTest, WriteThenReadGivesTheSameBytesAndLeavesNoTemporaryFile) {
    // The explicit length keeps the zero byte, at which a plain literal would end.
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteFileAtomically(Path("doc.qlr"), bytes));
    EXPECT_EQ(Read(Path("doc.qlr")), bytes);
    ASSERT_TRUE(WriteFileAtomically(Path("doc.qlr"), "second"));
    EXPECT_EQ(Read(Path("doc.qlr")), "second");
    EXPECT_EQ(Entries(), std::vector<std::string>{"doc.qlr"});
}

TEST_F(WholeFileTest, ReplacingKeepsTheModeOfTheExistingFile) {
    ASSERT_TRUE(WriteFileAtomically(Path("f"), "one"));
    // A replacement is a new file with a mode of its own, so the old mode has to be carried over
    // on purpose.
    ASSERT_EQ(chmod(Path("f").c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(Path("f"), "two"));
    struct stat info {};
    ASSERT_EQ(stat(Path("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WholeFileTest, NewFileGetsTheRequestedMode) {
    // This mask would cut 0644 down to 0600 at creation, so the mode has to be set regardless of
    // it. The mask belongs to the whole process and is put back before the first ASSERT, which
    // could leave the test early.
    const mode_t previous = umask(077);
    const bool written = WriteFileAtomically(Path("shared"), "x", nullptr, 0644);
    umask(previous);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(stat(Path("shared").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(WholeFileTest, SymbolicLinkIsFollowedAndKept) {
    ASSERT_TRUE(WriteFileAtomically(Path("target"), "old"));
    fs::create_symlink(Path("target"), Path("link"));
    // Renaming over the link's own name would turn the link into a file and leave the target old.
    ASSERT_TRUE(WriteFileAtomically(Path("link"), "new"));
    EXPECT_TRUE(fs::is_symlink(Path("link")));
    EXPECT_EQ(Read(Path("target")), "new");
}

TEST_F(WholeFileTest, FailedWriteLeavesTheExistingFileWholeAndNoTemporaryFile) {
    ASSERT_TRUE(WriteFileAtomically(Path("doc.qlr"), "original"));
    // A file-size limit makes the write fail half-way, as a full disk would.
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Lowers the soft limit alone, so the process may raise it again afterwards.
    small.rlim_cur = 1024;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = WriteFileAtomically(Path("doc.qlr"), std::string(100000, 'x'), &error);
    // Limit and handler are restored before any check, so that a failing one can't leave them set
    // for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find(Path("doc.qlr")), std::string::npos) << error;
    EXPECT_EQ(Read(Path("doc.qlr")), "original");
    EXPECT_EQ(Entries(), std::vector<std::string>{"doc.qlr"});
}

TEST_F(WholeFileTest, WriteIntoAMissingFolderFailsWithTheReason) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(Path("missing/doc.qlr"), "x", &error));
    EXPECT_EQ(error, Path("missing/doc.qlr") + ": No such file or directory");
}

TEST_F(WholeFileTest, WriteOverAFolderFails) {
    fs::create_directory(Path("folder"));
    EXPECT_FALSE(WriteFileAtomically(Path("folder"), "x"));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
}

TEST_F(WholeFileTest, ReadFailuresLeaveTheBufferAndGiveTheReason) {
    std::string bytes = "kept";
    std::string error;
    EXPECT_FALSE(ReadWholeFile(Path("absent"), bytes, &error));
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(error, Path("absent") + ": No such file or directory");

    // This reader reports a folder with the system's reason, unlike ReadRegularFile, which says
    // "not a regular file".
    EXPECT_FALSE(ReadWholeFile(m_folder, bytes, &error));
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(error, m_folder + ": Is a directory");
}

TEST_F(WholeFileTest, ReadsAnEmptyFile) {
    ASSERT_TRUE(WriteFileAtomically(Path("empty"), ""));
    // A successful read replaces the old content even if there is nothing to read.
    std::string bytes = "stale";
    ASSERT_TRUE(ReadWholeFile(Path("empty"), bytes));
    EXPECT_EQ(bytes, "");
}

}  // namespace

namespace {

// Sets files up without the function under test. The stream is a temporary, so the file is flushed
// and closed when the statement ends.
void WriteFileBytesForTest(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Only plain files are read: an endless device, a pipe without writer or a folder is refused at
// once with one reason, and nothing past the bound is read.
TEST_F(WholeFileTest, ReadRegularFileRefusesDevicesPipesFoldersAndOversizedFiles) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    struct Case {
        std::string path;
        std::size_t maxBytes;
        std::string error;
    };
    WriteFileBytesForTest(Path("big"), std::string(101, 'x'));
    const Case cases[] = {
        {"/dev/zero", kMaxRegularFileBytes, "/dev/zero: not a regular file"},
        {Path("pipe"), kMaxRegularFileBytes, Path("pipe") + ": not a regular file"},
        {Path("folder"), kMaxRegularFileBytes, Path("folder") + ": not a regular file"},
        {Path("big"), 100, Path("big") + ": File too large"},
        {Path("missing"), kMaxRegularFileBytes, Path("missing") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "kept";
        std::string error;
        EXPECT_FALSE(ReadRegularFile(c.path, bytes, &error, c.maxBytes));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bytes, "kept");
    }
    std::string bytes;
    // The same 101 bytes that were refused under a bound of 100: a file exactly as large as the
    // bound is read.
    ASSERT_TRUE(ReadRegularFile(Path("big"), bytes, nullptr, 101));
    EXPECT_EQ(bytes, std::string(101, 'x'));
}

// Writing never replaces something that is not a plain file (a device, a pipe) by a file.
TEST_F(WholeFileTest, WriteRefusesToReplaceAPipe) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(Path("pipe"), "x", &error));
    EXPECT_EQ(error, Path("pipe") + ": not a regular file");
    struct stat info {};
    ASSERT_EQ(lstat(Path("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

// A save killed while it writes leaves nothing behind once the next save has run: the bytes go
// to an unnamed file, and named leftovers of dead writers are cleared.
TEST_F(WholeFileTest, KilledSaveFollowedByASaveLeavesNoTemporaryFile) {
    const std::string target = Path("doc.qlr");
    WriteFileBytesForTest(target, "old");
    // 64 MiB, so that a write takes long enough for the kill to land in the middle of one.
    const std::string big(64u << 20, 'b');
    for (int round = 0; round < 3; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Loops until it is killed, so the child never returns into the test runner.
            for (;;) (void)WriteFileAtomically(target, big);
        }
        // Waits 20, 60 and 100 ms, to hit different moments of the write.
        usleep(20000 + 40000 * round);
        kill(writer, SIGKILL);
        int status = 0;
        // Reaps the child before the next round, so no two writers run at once and the checks
        // below see no live one.
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
    }
    // What a writer killed between naming its temporary and renaming it (or an older program)
    // leaves: a temporary named after a process that is gone.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    // _exit skips the exit handlers and the flushing of output buffers copied from the parent.
    if (gone == 0) _exit(0);
    // Once it is reaped, the number no longer belongs to this child, which makes it fit to name a
    // dead writer.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    WriteFileBytesForTest(target + ".tmp" + std::to_string(gone) + "-0", "leftover");
    // The same dead process but another document's name: a save clears leftovers of its own target
    // and no others.
    WriteFileBytesForTest(Path("other.qlr.tmp") + std::to_string(gone) + "-0", "not ours");

    ASSERT_TRUE(WriteFileAtomically(target, "new"));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"doc.qlr", "other.qlr.tmp" + std::to_string(gone) + "-0"}));
}

}  // namespace
