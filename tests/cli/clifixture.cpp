/*
 * Gives each test a temporary folder of its own and steers the program under test into it through
 * environment variables, which child processes started later inherit. SetUp has to run before the
 * helpers, because their paths are built from the folder it creates; TearDown deletes that tree
 * with whatever a test or the program left in it. Documents are written and read back through the
 * document save and load functions, so tests can compare records rather than file bytes.
 */
#include "clifixture.h"

#include <cstdlib>
#include <filesystem>

#include "clirunner.h"
#include "document/documentfile.h"

void CliTest::SetUp()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quillery-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    // The last argument replaces a value left by an earlier test in the same process, which would
    // still name that test's folder.
    setenv("QUILLERY_SETTINGS_FILE", File("settings.ini").c_str(), 1);
    setenv("QUILLERY_TRANSPORT_FILE", File("transport.ini").c_str(), 1);
    setenv("QUILLERY_TRANSPORT_USER_FILE", File("transport-user.ini").c_str(), 1);
    setenv("QUILLERY_LOCK_FILE", File("mail.lock").c_str(), 1);
    // No pause between failed attempts unless a test asks for one.
    WriteSettings("[Send Options]\nSleep Time=0\n");
}

void CliTest::TearDown()
{
    // With an error code passed in, a failed removal is not thrown as an exception out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void CliTest::WriteDocument(const std::string& name, const std::string& subject, const std::string& body,
                            const std::vector<std::string>& fields, const std::string& emailField,
                            const std::vector<CRecord>& records, const std::string& separator)
{
    CDocumentData data;
    data.subject = subject;
    data.body = body;
    data.fieldNames = fields;
    data.emailFieldName = emailField;
    data.separator = separator;
    data.records.Assign(records);
    // ASSERT_TRUE returns from this helper only: the calling test is marked as failed but runs on.
    ASSERT_TRUE(SaveDocumentFile(File(name), data));
}

std::vector<CRecord> CliTest::ReadRecords(const std::string& name)
{
    CDocumentData data;
    if (!LoadDocumentFile(File(name), data))
        return {};
    return data.records.LoadedRecords();
}

void CliTest::WriteSettings(const std::string& iniText)
{
    WriteFileBytes(File("settings.ini"), iniText);
}

void CliTest::WriteTransport(const std::string& server, const std::string& sender)
{
    WriteFileBytes(File("transport.ini"),
                   "[SOFTWARE\\Orvel\\Dispatcher]\nSMTP server=" + server + "\nSender=" + sender + "\n");
}

std::string CliTest::ProgramWithoutModules() const
{
    const std::filesystem::path folder = std::filesystem::path(m_folder) / "alone" / "bin";
    std::filesystem::create_directories(folder);
    // Overwriting lets a test ask for the copy more than once; without it the second call would
    // throw.
    std::filesystem::copy_file(QUILLERY_CLI_PATH, folder / "quillery-cli",
                               std::filesystem::copy_options::overwrite_existing);
    return (folder / "quillery-cli").string();
}

std::string CliTest::WithoutDateLine(const std::string& mail)
{
    // Only a Date line at the very start is cut. A mail that begins with another header comes back
    // unchanged, even if a Date line follows further down.
    if (mail.rfind("Date: ", 0) != 0)
        return mail;
    const std::size_t end = mail.find("\r\n");
    return end == std::string::npos ? std::string() : mail.substr(end + 2);
}

std::string CliDataFolder()
{
    return QUILLERY_CLI_DATA;
}

std::map<std::string, int> CountRecipients(const std::string& folder)
{
    std::map<std::string, int> counts;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json")
            continue;
        const std::string text = ReadFileBytes(entry.path());
        // The recipient is the text between the first bracket-quote pair and the first
        // quote-bracket pair. For ["a@x"] open is 0 and close is 5, so 5 - 0 - 2 = 3 characters
        // are taken from position 2.
        const std::size_t open = text.find("[\"");
        const std::size_t close = text.find("\"]");
        if (open != std::string::npos && close != std::string::npos)
            ++counts[text.substr(open + 2, close - open - 2)];
    }
    return counts;
}
