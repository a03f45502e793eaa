#pragma once

#include <string>
#include <utility>
#include <vector>

// The values of a mailing that the document file keeps in its extension block (see
// extensionblock.h). All are empty in a new document, and a document whose values are all empty
// is written without the block, so it keeps the classic file's bytes.
struct CMailingExtras {
    // Templates expanded per record like the subject: Cc and Reply-To become header lines, Bcc
    // only envelope recipients.
    std::string cc;
    std::string bcc;
    std::string replyTo;
    // "Send as HTML too": the body, read as Markdown, also goes as an HTML part.
    bool sendHtml = false;
    // Named values this program does not know (written by a newer one), kept in their order and
    // written back unchanged so that saving here loses nothing.
    std::vector<std::pair<std::string, std::string>> unknown;

    [[nodiscard]] bool IsEmpty() const {
        return cc.empty() && bcc.empty() && replyTo.empty() && !sendHtml && unknown.empty();
    }
    bool operator==(const CMailingExtras&) const = default;
};
