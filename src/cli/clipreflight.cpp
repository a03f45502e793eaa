/*
 * Helpers around the check made before a send: they build its input from a document, read
 * whole-number options strictly and write the findings out. They keep no state between calls.
 */
#include <charconv>
#include <cstdio>

#include "clicommon.h"
#include "clipreflight.h"
#include "settings/settingsaccess.h"

MailingCheckInput MakeCheckInput(const CDocumentData& document, const std::string& sender,
                                 std::optional<std::uint64_t> maxMailSize, bool writeBack)
{
    MailingCheckInput input;
    input.subject = document.subject;
    input.bodyTemplate = &document.body;  // read in place: the body may be large
    input.emailField = document.emailFieldName;
    input.separator = document.separator;
    input.fieldNames = document.m_fieldNames;
    input.cc = document.extras.cc;
    input.bcc = document.extras.bcc;
    input.replyTo = document.extras.replyTo;
    // A dry run with --no-save passes false for writeBack, so this lookup adds no missing key to
    // the settings.
    input.charsPerLine = ReadInt(settings::kCharsPerLine, WriteBack{writeBack});
    input.sender = sender;
    input.maxMailSize = maxMailSize;
    return input;
}

bool ParseNumberOption(const CliArguments& parsed, const char* name, const char* command, std::uint64_t minimum,
                       std::optional<std::uint64_t>& value)
{
    const std::optional<std::string> text = parsed.Value(name);
    if (!text)
        return true;
    std::uint64_t number = 0;
    const char* end = text->data() + text->size();
    const auto result = std::from_chars(text->data(), end, number);
    // The whole text must be one number: "12x" leaves ptr at the x, "-1" or a number past 64 bits
    // sets ec, and "0" fails a minimum of 1. On failure value keeps what the caller had in it.
    if (text->empty() || result.ec != std::errc() || result.ptr != end || number < minimum) {
        (void)UsageError(command, std::string("'--") + name + "' needs a whole number from " + std::to_string(minimum) + " on");
        return false;
    }
    value = number;
    return true;
}

void PrintFindings(std::FILE* out, const std::vector<CheckFinding>& findings)
{
    for (const CheckFinding& finding : findings) {
        const std::string line = FormatFinding(finding) + "\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    // Flushed so that the findings do not linger in the stream's buffer.
    std::fflush(out);
}
