#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// What the standard composer hands its MIME writer: a mail decided down to every header value,
// part and boundary, which the writer only lays out (RFC 5322, MIME). The writer lives in a module
// of its own ("quillery-mime.so", on GMime), opened at the first standard-form mail, so that runs
// in the classic form never load the MIME library and the dozen libraries behind it.

struct MimeMailbox {
    std::string name;  // the display name; empty for none
    std::string address;
};

enum class MimeEncoding { SevenBit, EightBit, QuotedPrintable, Base64 };

struct MimeText {
    std::string text;  // LF line ends; the writer puts CR LF on the wire
    std::string charset;
    MimeEncoding encoding = MimeEncoding::SevenBit;
};

struct MimeAttachment {
    std::string type;         // "image/png"
    std::string charset;      // for text types; empty for none
    std::string fileName;
    std::string description;  // empty for none
    std::string bytes;
};

// Header values are one line of well-formed UTF-8.
struct MimeMail {
    std::time_t date = 0;  // written in local time
    MimeMailbox from;
    std::vector<MimeMailbox> to;
    std::vector<MimeMailbox> cc;
    std::vector<MimeMailbox> replyTo;
    std::string subject;  // empty: no Subject line
    std::string messageId;
    std::string mailer;
    MimeText plain;
    bool hasHtml = false;  // multipart/alternative of plain and html, under alternativeBoundary
    MimeText html;
    std::string alternativeBoundary;
    // Called for attachment 0, 1, ... up to attachmentCount, one at a time, so only one file's
    // bytes are held outside the mail being built; false leaves that one out. With at least one
    // attachment the mail is multipart/mixed under mixedBoundary.
    std::size_t attachmentCount = 0;
    std::function<bool(std::size_t index, MimeAttachment& attachment)> readAttachment;
    std::string mixedBoundary;
};

// The module's one entry point, "QuilleryWriteMime": sets *out to the whole mail, CR LF line ends.
using WriteMimeFunction = void(const MimeMail* mail, std::string* out);
