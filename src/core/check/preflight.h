#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/record.h"
#include "run/mailpreparer.h"

class CTemplateFileSource;

// The check before a mailing leaves: everything about a record's mail that can be known without
// sending it. Mails cannot be called back, so a run skips (or asks about) the records this
// check finds fault with.

enum class CheckProblem {
    UnexpandedTag,     // a tag left in the subject or the body: an unknown field, a malformed tag
    FieldTagInPath,    // a field tag inside a FILE or ATTACH path, where fields are not expanded
    MissingFile,       // a FILE or ATTACH file that is missing or cannot be read
    EmptyAddress,      // the record gives no address
    MalformedAddress,  // an address that breaks RFC 5321 syntax
    DuplicateAddress,  // an address already used by an earlier active record
    EmptySubject,      // the subject is empty (or blanks only) after expansion
    TooLarge,          // the mail is larger than the server's SIZE
};

struct CheckFinding {
    std::size_t recordIndex = 0;  // 0-based index in the record list
    CheckProblem problem = CheckProblem::UnexpandedTag;
    std::string text;             // one line for the user, without the record number
};

// The mailing as the send loop would prepare it (see CMailPreparer for the field mode).
struct MailingCheckInput {
    std::string subject;
    std::string body;
    // When set, the body template is read from here instead of `body`, not copied, so a large
    // body is held once. Not owned; it must outlive the check and stay unchanged.
    const std::string* bodyTemplate = nullptr;
    std::string emailField;
    std::string separator;
    std::vector<std::string> fieldNames;  // the non-empty field names
    // The Cc, Bcc and Reply-To templates (CMailingExtras); every address they give a record is
    // checked as its own address is, without the duplicate rule (a copy to one boss is usual).
    std::string cc;
    std::string bcc;
    std::string replyTo;
    int charsPerLine = 72;
    // Files named by tags; null for the real file system. Not owned.
    CTemplateFileSource* files = nullptr;
    // For the size of the composed mail (its From line); any text will do otherwise.
    std::string sender;
    // The server's SIZE limit in bytes, when known; without it the mails are not composed.
    std::optional<std::uint64_t> maxMailSize;
};

struct MailingCheckResult {
    std::size_t checkedCount = 0;       // active records with text
    std::vector<CheckFinding> findings;  // in record order

    // The indexes of the records with at least one finding.
    [[nodiscard]] std::set<std::size_t> ProblemRecords() const;
    [[nodiscard]] std::size_t ReadyCount() const { return checkedCount - ProblemRecords().size(); }
};

// Checks every record that is active and has text, in list order, as a run would take them.
// Never fails; reads the files the tags name.
[[nodiscard]] MailingCheckResult CheckMailing(const std::vector<CRecord>& records, const MailingCheckInput& input);

// Checks one prepared mail (for the record at `recordIndex`) without the address rules: the
// tags, the files (those a per-record ATTACH FIELD tag names included), the Cc, Bcc and Reply-To
// addresses the mail holds, the subject and the size. Used for a test send, whose address is replaced.
[[nodiscard]] std::vector<CheckFinding> CheckMailContent(const PreparedMail& mail, std::size_t recordIndex,
                                                         const MailingCheckInput& input);

// Checks a recipient list as the send loop hands it to the transport (blanks removed): empty,
// or every address (split as SplitRecipients does) valid. Fills `mailboxes` (when given) with
// the bare mailboxes. Returns the problem, or nothing when the list is fine.
[[nodiscard]] std::optional<std::pair<CheckProblem, std::string>> CheckRecipients(
    const std::string& recipients, std::vector<std::string>* mailboxes = nullptr);

// A record a run passes over because of its findings: its address as the run would use it and
// the findings' texts joined by "; ".
struct HeldBackRecord {
    std::string address;
    std::string reason;
};

// The records with findings in `result` (of CheckMailing over `records` with `input`).
[[nodiscard]] std::map<std::size_t, HeldBackRecord> CollectHeldBack(const std::vector<CRecord>& records,
                                                                    const MailingCheckInput& input,
                                                                    const MailingCheckResult& result);

// "record N: " + text, N counting from 1.
[[nodiscard]] std::string FormatFinding(const CheckFinding& finding);
