/*
 * Checks the file source that reads from the real file system, first by calling it directly and
 * then through an expander that resolves tags with relative paths. The direct tests use absolute
 * paths below the fixture folder or a temporary folder, so they do not depend on the working
 * directory. The last test does depend on it and gets it from the fixture class.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "template/diskfilesource.h"
#include "template/templateexpander.h"

namespace {

const std::string kData = QUILLERY_TEMPLATE_DATA;

// Runs a test body with the working directory set to the fixture folder, and restores it.
class WorkingDirectoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Given a null buffer and size 0, getcwd allocates the string itself, so it has to be
        // freed here. It is copied to the member before chdir because TearDown runs even after a
        // fatal failure in SetUp.
        char* previous = ::getcwd(nullptr, 0);
        ASSERT_NE(previous, nullptr);
        m_previous = previous;
        std::free(previous);
        ASSERT_EQ(::chdir(kData.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(::chdir(m_previous.c_str()), 0); }

private:
    std::string m_previous;
};

TEST(DiskFileSource, ReadsRegularFilesOnly)
{
    CDiskFileSource source;
    std::string bytes;
    ASSERT_TRUE(source.ReadFile(kData + "/hello.txt", bytes));
    EXPECT_EQ(bytes, "Hello from a file\r\n");
    ASSERT_TRUE(source.ReadFile(kData + "/nul.bin", bytes));
    EXPECT_EQ(bytes, std::string("before\0after", 12));
    EXPECT_TRUE(source.CanOpen(kData + "/sub/inner.txt"));

    // The last path has an embedded NUL: cut there, it would name the existing hello.txt, so it
    // must be refused as a whole.
    const std::string refused[] = {
        kData + "/missing.txt", kData, kData + "/sub", "/dev/zero", "", kData + std::string("/hello.txt\0x", 12),
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(source.ReadFile(path, bytes));
        EXPECT_FALSE(source.CanOpen(path));
    }
}

TEST(DiskFileSource, RefusesAPipeWithoutWaiting)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/quillery_template_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string pipe = std::string(folder) + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CDiskFileSource source;
    std::string bytes;
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so
    // such an open would hang the test.
    EXPECT_FALSE(source.ReadFile(pipe, bytes));
    EXPECT_FALSE(source.CanOpen(pipe));
    ::unlink(pipe.c_str());
    ::rmdir(folder);
}

TEST_F(WorkingDirectoryFixture, TagsResolveRelativePathsAgainstTheWorkingDirectory)
{
    const FieldMap fields;
    CTemplateExpander expander;
    expander.SetTemplate("<%FILE hello.txt %>[<%FILE nul.bin %>]<%FILE sub/inner.txt\r\n%>"
                         "<%ATTACH \"sub/inner.txt\" DESCRIPTION \"Inner\" %><%FILE missing.txt %>",
                         0, fields);
    expander.Expand();
    EXPECT_EQ(expander.GetResult(), "Hello from a file\r\n[before]inner<%FILE missing.txt %>");
    ASSERT_EQ(expander.GetAttachments().GetCount(), 1u);
    EXPECT_EQ(expander.GetAttachments()[0].path, "sub/inner.txt");
}

} // namespace
