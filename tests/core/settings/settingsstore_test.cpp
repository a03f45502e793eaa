/*
 * Checks a settings store kept in an ini file, the choice of that file's path, and the typed
 * access built on both. Each store test makes its own temporary folder, writes through the store
 * and then reads back, comparing either the values or the exact bytes of the file. The path and
 * access tests steer the default location through environment variables, which scoped objects put
 * back, so the order of those objects decides which variable is in force. Two tests add rival
 * threads and processes on a single file.
 */
#include "settings/settingsaccess.h"
#include "settings/settingsstore.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tempfolder.h"

namespace {

TEST(SettingsStore, MissingFileGivesTheCallersDefaults) {
    TempFolder folder;
    const CSettingsStore store(folder.Path("absent.ini"));
    EXPECT_EQ(store.GetInt("Send Options", "Retry Count", 3), 3);
    EXPECT_EQ(store.GetString("CSV", "FieldSeparator", ";"), ";");
}

// Neither folder a nor a/b exists beforehand, so the first write has to create both.
TEST(SettingsStore, WriteCreatesFoldersAndWritesKeysExactly) {
    TempFolder folder;
    const CSettingsStore store(folder.Path("a/b/Quillery.ini"));
    ASSERT_TRUE(store.WriteInt("Send Options", "Retry Count", 3));
    ASSERT_TRUE(store.WriteString("CSV", "FieldSeparator", "::"));
    ASSERT_TRUE(store.WriteInt("Send Options", "Sleep Time", -4));
    // Sleep Time was written after the CSV section existed, yet it joins its own section instead
    // of going to the end of the file. No blanks surround the equals sign, and the lookups below
    // ignore case in both section and key.
    EXPECT_EQ(FileText(store.Path()), "[Send Options]\nRetry Count=3\nSleep Time=-4\n[CSV]\nFieldSeparator=::\n");
    EXPECT_EQ(store.GetInt("send options", "sleep time", 0), -4);
    EXPECT_EQ(store.GetString("csv", "fieldseparator", ";"), "::");
}

// A separator may consist of nothing but a blank, so trimming the value on reading would lose it.
TEST(SettingsStore, BlankSeparatorsSurviveTheFile) {
    TempFolder folder;
    const CSettingsStore store(folder.Path("Quillery.ini"));
    for (const char* separator : {"\t", " "}) {
        SCOPED_TRACE(separator);
        ASSERT_TRUE(store.WriteString("CSV", "FieldSeparator", separator));
        EXPECT_EQ(store.GetString("CSV", "FieldSeparator", ";"), separator);
    }
}

// The sample mixes a comment, an unknown section, blanks around an equals sign, a trailing note
// and CRLF line ends. Changing x from y to 7 must touch that one value and keep the CRLF of its
// own line.
TEST(SettingsStore, WriteKeepsEveryOtherLineOfAHandEditedFile) {
    TempFolder folder;
    const std::string original = "# mine\r\n[Custom]\r\nIsToolTipsActive = 1 ; note\r\n\r\n[Other]\r\nx=y\r\n";
    ASSERT_TRUE(WriteFileAtomically(folder.Path("q.ini"), original));
    const CSettingsStore store(folder.Path("q.ini"));
    ASSERT_TRUE(store.WriteInt("Other", "x", 7));
    EXPECT_EQ(FileText(store.Path()), "# mine\r\n[Custom]\r\nIsToolTipsActive = 1 ; note\r\n\r\n[Other]\r\nx=7\r\n");
}

TEST(SettingsStore, IntegerParsing) {
    struct Case {
        const char* stored;
        int expected;
    };
    // Leading blanks and a sign are accepted and parsing stops at the first non-digit, so "15
    // seconds" gives 15. Text without digits gives the caller's 99. Values out of range are
    // clamped to the nearest int limit, even with 24 digits, which would overflow a 64-bit integer
    // too.
    const Case kCases[] = {
        {"42", 42},          {" -7", -7},        {"+8", 8},          {"15 seconds", 15},
        {"abc", 99},         {"", 99},           {"-", 99},          {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN}, {"999999999999999999999999", INT_MAX},
    };
    TempFolder folder;
    const CSettingsStore store(folder.Path("q.ini"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store.WriteString("S", "k", c.stored));
        EXPECT_EQ(store.GetInt("S", "k", 99), c.expected);
    }
}

// A run writes back every setting it reads: a value stored as it is leaves the file alone, a
// changed one replaces it (a second link to the file tells: a replaced file has one link).
TEST(SettingsStore, WritingTheStoredValueLeavesTheFileAlone) {
    TempFolder folder;
    const CSettingsStore store(folder.Path("q.ini"));
    ASSERT_TRUE(store.WriteInt("Send Options", "Retry Count", 3));
    ASSERT_EQ(link(store.Path().c_str(), folder.Path("q.link").c_str()), 0);
    const auto links = [&store] {
        struct stat info {};
        return stat(store.Path().c_str(), &info) == 0 ? info.st_nlink : 0;
    };
    // Nor does it take the lock, whose file would come back.
    ASSERT_EQ(unlink((store.Path() + ".lock").c_str()), 0);
    // The integer 3 and the string "3" have the same stored text, so neither call has anything to
    // change.
    ASSERT_TRUE(store.WriteInt("Send Options", "Retry Count", 3));
    ASSERT_TRUE(store.WriteString("Send Options", "Retry Count", "3"));
    EXPECT_EQ(links(), 2u);
    EXPECT_NE(access((store.Path() + ".lock").c_str(), F_OK), 0);
    // The leading blank makes this a different value, so the file is replaced and q.link alone
    // keeps the old one. The value is stored in quotes, which preserve the blank.
    ASSERT_TRUE(store.WriteString("Send Options", "Retry Count", " 3"));
    EXPECT_EQ(links(), 1u);
    EXPECT_EQ(FileText(store.Path()), "[Send Options]\nRetry Count=\" 3\"\n");
}

TEST(SettingsStore, WriteThatCannotHappenFailsAndChangesNothing) {
    TempFolder folder;
    ASSERT_TRUE(WriteFileAtomically(folder.Path("plain"), "not a folder"));
    std::string error;
    // A regular file stands where the parent folder would have to be, so the folder cannot be
    // created.
    EXPECT_FALSE(CSettingsStore(folder.Path("plain/q.ini")).WriteInt("S", "k", 1, &error));
    EXPECT_FALSE(error.empty());

    const CSettingsStore store(folder.Path("q.ini"));
    ASSERT_TRUE(store.WriteInt("S", "k", 1));
    // Written as it is, this value would end its line and add a second section with a key of its
    // own, so a value with line breaks is refused and the earlier 1 stays.
    EXPECT_FALSE(store.WriteString("S", "k", "2\n[S]\nk=3", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileText(store.Path()), "[S]\nk=1\n");
}

// Setting one key rewrites a file that holds all the others, so two overlapping writes could each
// drop the other's key unless they take turns. Values are t * 100 + k, which keeps them distinct
// while kKeys is at most 100: thread 2 writes 207 for key 7.
TEST(SettingsStore, ThreadsWritingDifferentKeysLoseNone) {
    TempFolder folder;
    const CSettingsStore store(folder.Path("q.ini"));
    constexpr int kThreads = 4, kKeys = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k)
                EXPECT_TRUE(store.WriteInt("T" + std::to_string(t), "Key " + std::to_string(k), t * 100 + k));
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(store.GetInt("T" + std::to_string(t), "Key " + std::to_string(k), -1), t * 100 + k);
}

TEST(SettingsStore, ProcessesWritingDifferentKeysLoseNone) {
    TempFolder folder;
    const std::string path = folder.Path("q.ini");
    constexpr int kProcesses = 3, kKeys = 20;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child opens its own store, so nothing but the file system coordinates the writers.
        if (pid == 0) {
            const CSettingsStore store(path);
            bool ok = true;
            // The write stands before "&& ok", so one failure is remembered without skipping the
            // remaining keys.
            for (int k = 0; k < kKeys; ++k) ok = store.WriteInt("Send Options", "P" + std::to_string(p) + "K" + std::to_string(k), k) && ok;
            // _exit skips destructors and the test framework's shutdown. A normal return would let
            // the child's copy of the TempFolder delete the folder while its siblings still write.
            // The exit status carries the result, as a failed expectation in a child would not
            // reach the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const CSettingsStore store(path);
    for (int p = 0; p < kProcesses; ++p)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(store.GetInt("Send Options", "P" + std::to_string(p) + "K" + std::to_string(k), -1), k);
}

TEST(SettingsLocation, EnvironmentChoosesTheFile) {
    {
        ScopedEnv file("QUILLERY_SETTINGS_FILE", "/x/y.ini");
        EXPECT_EQ(DefaultSettingsPath(), "/x/y.ini");
    }
    // An empty variable counts as unset, so the choice falls through to XDG_CONFIG_HOME, and from
    // there to .config under HOME when that path is not absolute.
    ScopedEnv noFile("QUILLERY_SETTINGS_FILE", "");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(DefaultSettingsPath(), "/cfg/Quillery/Quillery.ini");
    }
    ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(DefaultSettingsPath(), "/home/u/.config/Quillery/Quillery.ini");
}

TEST(SettingsAccess, ReadWriteBackCreatesTheKeyWithItsDefault) {
    TempFolder folder;
    ScopedEnv file("QUILLERY_SETTINGS_FILE", folder.Path("Quillery.ini"));
    EXPECT_EQ(ReadIntWriteBack(settings::kRetryCount), 3);
    // The default passed here replaces the setting's own one, and it is this 0 that gets written
    // to the file.
    EXPECT_EQ(ReadIntWriteBack(settings::kExceptionDialogTimeout, settings::kExceptionDialogTimeoutPromptDefault), 0);
    EXPECT_EQ(ReadStringWriteBack(settings::kLogFileName), "Quillery.log");
    EXPECT_EQ(ReadInt(settings::kCharsPerLine), 72);
    // Chars per line is missing from the file because ReadInt returns the default without storing
    // it.
    EXPECT_EQ(FileText(folder.Path("Quillery.ini")),
              "[Send Options]\nRetry Count=3\nException Dialog Timeout=0\n[Log File]\nFile Name=Quillery.log\n");

    ASSERT_TRUE(WriteInt(settings::kRetryCount, 5));
    // Once a value is stored it wins over the default of 3.
    EXPECT_EQ(ReadIntWriteBack(settings::kRetryCount), 5);
}

}  // namespace
