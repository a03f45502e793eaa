#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/documentdata.h"

// A temporary folder per test with the settings, transport and lock files of quillery-cli
// pointed into it through the environment, and helpers to write and read documents there.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& Folder() const { return m_folder; }

    // Writes a document with these values (fields: every entry, records in order).
    void WriteDocument(const std::string& name, const std::string& subject, const std::string& body,
                       const std::vector<std::string>& fields, const std::string& emailField,
                       const std::vector<CRecord>& records, const std::string& separator = ";");
    // The records stored in a document file (empty when it cannot be read).
    std::vector<CRecord> ReadRecords(const std::string& name);
    // Replaces the settings file.
    void WriteSettings(const std::string& iniText);
    void WriteTransport(const std::string& server, const std::string& sender);

    // A copy of quillery-cli in a folder of its own (Folder()/alone/bin), with none of the
    // program's modules beside it nor in the installed tree's place; its path.
    std::string ProgramWithoutModules() const;

    // The bytes of a mail without its Date line (which changes with the clock).
    static std::string WithoutDateLine(const std::string& mail);

private:
    std::string m_folder;
};

// The folder of the fixtures in tests/data/cli.
std::string CliDataFolder();

// Every recipient of the mails a storing server (tests/support/smtp_server.py) wrote into
// `folder`, counted (it writes one .json per mail).
std::map<std::string, int> CountRecipients(const std::string& folder);
