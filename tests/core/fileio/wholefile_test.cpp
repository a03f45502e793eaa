#include "fileio/wholefile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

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
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteFileAtomically(Path("doc.qlr"), bytes));
    EXPECT_EQ(Read(Path("doc.qlr")), bytes);
    ASSERT_TRUE(WriteFileAtomically(Path("doc.qlr"), "second"));
    EXPECT_EQ(Read(Path("doc.qlr")), "second");
    EXPECT_EQ(Entries(), std::vector<std::string>{"doc.qlr"});
}

TEST_F(WholeFileTest, ReplacingKeepsTheModeOfTheExistingFile) {
    ASSERT_TRUE(WriteFileAtomically(Path("f"), "one"));
    ASSERT_EQ(chmod(Path("f").c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(Path("f"), "two"));
    struct stat info {};
    ASSERT_EQ(stat(Path("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WholeFileTest, NewFileGetsTheRequestedMode) {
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
    small.rlim_cur = 1024;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool written = WriteFileAtomically(Path("doc.qlr"), std::string(100000, 'x'), &error);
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

    EXPECT_FALSE(ReadWholeFile(m_folder, bytes, &error));
    EXPECT_EQ(bytes, "kept");
    EXPECT_EQ(error, m_folder + ": Is a directory");
}

TEST_F(WholeFileTest, ReadsAnEmptyFile) {
    ASSERT_TRUE(WriteFileAtomically(Path("empty"), ""));
    std::string bytes = "stale";
    ASSERT_TRUE(ReadWholeFile(Path("empty"), bytes));
    EXPECT_EQ(bytes, "");
}

}  // namespace
