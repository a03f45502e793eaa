/*
 * Joins a subject and a message into one text and splits such a text again. The build and parse
 * functions work on text in memory; the import and export functions wrap them with file access and
 * character conversion.
 */
#include "recordfiles/messagefile.h"

#include "fileio/wholefile.h"
#include "recordfiles/recorddata.h"
#include "text/textfile.h"

namespace {

constexpr std::string_view kSubjectLabel = "Subject:";

}  // namespace

std::string BuildMessageFile(std::string_view subject, std::string_view message)
{
    std::string text;
    if (!subject.empty())
        text.append(kSubjectLabel).append(subject).append("\r\n");
    text.append(message);
    return text;
}

bool ParseMessageFile(std::string_view bytes, std::string& subject, std::string& message)
{
    if (!StartsWithIgnoringCase(bytes, kSubjectLabel)) {
        message = std::string(bytes);
        return false;
    }
    std::string_view rest = bytes.substr(kSubjectLabel.size());
    const std::size_t end = rest.find("\r\n");
    // Without a CR LF, `end` is npos and substr takes all the rest as the subject.
    subject = std::string(rest.substr(0, end));
    message = end == std::string_view::npos ? std::string() : std::string(rest.substr(end + 2));
    return true;
}

bool ImportMessageFile(const std::string& path, std::string& subject, std::string& message, std::string* error)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error))
        return false;
    // The result is dropped because a file without a subject line is still a successful import;
    // the caller's subject then stays.
    ParseMessageFile(TextFileToUtf8(bytes), subject, message);
    return true;
}

bool ExportMessageFile(const std::string& path, std::string_view subject, std::string_view message, std::string* error)
{
    return WriteFileAtomically(path, Utf8ToTextFile(BuildMessageFile(subject, message)), error);
}
