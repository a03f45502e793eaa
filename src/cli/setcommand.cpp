#include <optional>
#include <string>
#include <vector>

#include "clicommon.h"
#include "fileio/wholefile.h"
#include "run/markjournal.h"

namespace {

// A script's file usually ends its lines in LF alone; the body keeps CR LF, as the editor does.
std::string WithCrLf(const std::string& text)
{
    std::string body;
    body.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            body += '\r';
        body += text[i];
    }
    return body;
}

}  // namespace

int RunSet(const std::vector<std::string>& args)
{
    CliArguments parsed;
    const std::vector<OptionSpec> options = {
        {"subject", true}, {"body-file", true}, {"cc", true}, {"bcc", true}, {"reply-to", true}, {"html", true}};
    if (!ParseOrReport("set", args, options, 1, 1, parsed))
        return kExitUsage;
    const std::optional<std::string> html = parsed.Value("html");
    if (html && *html != "on" && *html != "off")
        return UsageError("set", "'--html' takes 'on' or 'off'");
    const std::string& documentPath = parsed.positional[0];

    // Everything is read before anything is written, so a bad body file changes nothing.
    std::string body;
    if (const auto bodyPath = parsed.Value("body-file")) {
        std::string error;
        if (!ReadWholeFile(*bodyPath, body, &error)) {
            PrintError(error);
            return kExitUsage;
        }
    }
    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, true))
        return kExitUsage;
    // A run still writing its journal has the document in use; marks an ended one left there are
    // folded in so that the rewrite keeps them.
    std::string error;
    const JournalStatus status = ApplyMarkJournal(documentPath, document.records, nullptr, &error);
    if (status == JournalStatus::Busy || status == JournalStatus::Error) {
        PrintError(error);
        return kExitUsage;
    }

    if (const auto subject = parsed.Value("subject"))
        document.subject = *subject;
    if (parsed.Has("body-file"))
        document.body = WithCrLf(body);
    if (const auto cc = parsed.Value("cc"))
        document.extras.cc = *cc;
    if (const auto bcc = parsed.Value("bcc"))
        document.extras.bcc = *bcc;
    if (const auto replyTo = parsed.Value("reply-to"))
        document.extras.replyTo = *replyTo;
    if (html)
        document.extras.sendHtml = *html == "on";
    if (!SaveCliDocument(documentPath, document))
        return kExitUsage;
    if (!RemoveMarkJournal(documentPath, &error))
        PrintError(error);
    return kExitOk;
}
