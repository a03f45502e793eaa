/*
 * Checks saving and loading the mail server and sender through a machine-wide ini file and a user
 * copy. Save writes the machine file, and the user copy when that fails or when a copy already
 * exists. Load takes the user copy if it holds the right section, otherwise the machine file. The
 * fixture redirects both paths into its own temporary folder, so each test starts with neither
 * file and puts in place what it needs.
 */
#include "settings/transportsettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tempfolder.h"

namespace {

class TransportSettingsTest : public ::testing::Test {
protected:
    // Must be declared before the two variables, whose values are built from it. Destruction runs
    // in reverse, so the environment is restored before the folder is removed.
    TempFolder m_folder;
    ScopedEnv m_machine{"QUILLERY_TRANSPORT_FILE", m_folder.Path("etc/quillery/transport.ini")};
    ScopedEnv m_user{"QUILLERY_TRANSPORT_USER_FILE", m_folder.Path("home/transport.ini")};

    std::string MachineFile() const { return m_folder.Path("etc/quillery/transport.ini"); }
    std::string UserFile() const { return m_folder.Path("home/transport.ini"); }

    // Creates the parent folders first, since a fresh folder has neither etc/quillery nor home. A
    // failed ASSERT_TRUE leaves only Put; the calling test records the failure and goes on.
    static void Put(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WriteFileAtomically(path, text));
    }
};

TEST_F(TransportSettingsTest, SaveWritesTheMachineFileThatLoadReadsBack) {
    ASSERT_EQ(SaveTransportSettings("mail.example.com", "me@example.com"), kTransportOk);
    EXPECT_EQ(FileText(MachineFile()),
              "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=mail.example.com\nSender=me@example.com\n");
    struct stat info {};
    ASSERT_EQ(stat(MachineFile().c_str(), &info), 0);
    // The mask looks at the read bits of owner, group and others alone: mode 0644 passes, while
    // 0600 leaves 0400 and fails.
    EXPECT_EQ(info.st_mode & 0444, 0444u) << "readable by all users";

    std::string server, sender;
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(server, "mail.example.com");
    EXPECT_EQ(sender, "me@example.com");
}

TEST_F(TransportSettingsTest, LoadFailuresKeepWhatTheBuffersHeld) {
    std::string server = "old server", sender = "old sender";
    EXPECT_EQ(LoadTransportSettings(server, sender), kTransportLoadFailed) << "no file";
    EXPECT_EQ(server, "old server");
    EXPECT_EQ(sender, "old sender");

    // Names match in any case. The values load one by one, so server already holds the new value
    // when the absent Sender makes the call fail.
    Put(MachineFile(), "[software\\orvel\\dispatcher]\nsmtp SERVER=new\n");
    EXPECT_EQ(LoadTransportSettings(server, sender), kTransportLoadFailed) << "no Sender";
    EXPECT_EQ(server, "new");
    EXPECT_EQ(sender, "old sender");

    // Both keys are there, but under another section, which counts as no settings at all.
    Put(MachineFile(), "[Other]\nSMTP server=x\nSender=y\n");
    EXPECT_EQ(LoadTransportSettings(server, sender), kTransportLoadFailed) << "no key";
}

TEST_F(TransportSettingsTest, ValuesUpTo255CharactersLoad) {
    std::string server, sender;
    ASSERT_EQ(SaveTransportSettings(std::string(255, 's'), "me@example.com"), kTransportOk);
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(server, std::string(255, 's'));

    // Save does not apply the limit: 256 characters are written, and it is Load that turns them
    // down, after server has been filled.
    ASSERT_EQ(SaveTransportSettings("mail", std::string(256, 'x')), kTransportOk);
    server = sender = "before";
    EXPECT_EQ(LoadTransportSettings(server, sender), kTransportLoadFailed);
    EXPECT_EQ(server, "mail");
    EXPECT_EQ(sender, "before");

    std::string greek;
    // The limit counts characters, not bytes: 240 alphas of two bytes each and the 9 characters of
    // the address part make 249 characters in 489 bytes.
    for (int i = 0; i < 240; ++i) greek += "\u03B1";
    ASSERT_EQ(SaveTransportSettings("mail", greek + " <a@b.gr>"), kTransportOk);
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(sender, greek + " <a@b.gr>");
}

TEST_F(TransportSettingsTest, ValueWithALineBreakIsNotWritten) {
    // Written as it is, this server value would bring in a Sender line of its own. The second call
    // has a good server value, yet it leaves no machine file either.
    EXPECT_EQ(SaveTransportSettings("mail\r\nSender=evil", "me"), kTransportValueNotWritten);
    EXPECT_EQ(SaveTransportSettings("mail", "me\n"), kTransportValueNotWritten);
    EXPECT_FALSE(std::filesystem::exists(MachineFile()));
}

TEST_F(TransportSettingsTest, UserWhoCannotWriteTheMachineFileGetsAUserCopy) {
    // A plain file where the machine folder should be: the machine file cannot be created,
    // whoever runs the test.
    ASSERT_TRUE(WriteFileAtomically(m_folder.Path("etc"), "blocked"));
    // Falling back to the user copy is still reported as success.
    ASSERT_EQ(SaveTransportSettings("user.example.com", "u@example.com"), kTransportOk);
    EXPECT_EQ(FileText(UserFile()),
              "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=user.example.com\nSender=u@example.com\n");
    std::string server, sender;
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(server, "user.example.com");
}

TEST_F(TransportSettingsTest, NeitherFileWritableIsKeyNotWritable) {
    ASSERT_TRUE(WriteFileAtomically(m_folder.Path("etc"), "blocked"));
    // With home a plain file too, the fallback path cannot be created either.
    ASSERT_TRUE(WriteFileAtomically(m_folder.Path("home"), "blocked"));
    EXPECT_EQ(SaveTransportSettings("a", "b"), kTransportKeyNotWritable);
}

TEST_F(TransportSettingsTest, LoadPrefersTheUserCopyOnlyWhenItHoldsTheKey) {
    ASSERT_EQ(SaveTransportSettings("machine", "m@example.com"), kTransportOk);
    Put(UserFile(), "[Unrelated]\nx=1\n");
    std::string server, sender;
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(server, "machine");

    Put(UserFile(), "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=mine\nSender=me\n");
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(server, "mine");
    EXPECT_EQ(sender, "me");
}

TEST_F(TransportSettingsTest, SavingTheMachineFileAlsoRefreshesAnExistingUserCopy) {
    // Load prefers the user copy, so if Save wrote only the machine file, the next Load would
    // still return stale.
    Put(UserFile(), "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=stale\nSender=stale\n");
    ASSERT_EQ(SaveTransportSettings("fresh", "f@example.com"), kTransportOk);
    std::string server, sender;
    ASSERT_EQ(LoadTransportSettings(server, sender), kTransportOk);
    EXPECT_EQ(server, "fresh");
    // Load has read the user copy here, so the machine file is checked separately.
    EXPECT_NE(FileText(MachineFile()).find("SMTP server=fresh\n"), std::string::npos);
}

}  // namespace
