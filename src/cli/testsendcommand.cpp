/*
 * Mails a single record of a document to a test address. The record is prepared from the
 * document's own subject, body and fields, its recipient is replaced, and the result is checked
 * before it goes to the delivery the caller supplies. The document is only read, so no record is
 * marked as sent.
 */
#include "testsendcommand.h"

#include "clicommon.h"
#include "clipreflight.h"
#include "run/maildelivery.h"
#include "run/mailpreparer.h"

int RunTestSend(const CDocumentData& document, const MailingCheckInput& checkInput, const std::string& testAddress,
                std::size_t recordNumber, bool force, CMailDelivery& delivery, CTransportHost& notices)
{
    const CRecordList& records = document.records;
    std::size_t index = 0;
    // Record numbers count from 1, and 0 means the first active record. With 10 records, 10 gives
    // index 9 and 11 is refused.
    if (recordNumber > 0) {
        if (recordNumber > records.GetCount()) {
            PrintError("Record " + std::to_string(recordNumber) + " is out of range: the document has " +
                       std::to_string(records.GetCount()) + " records.");
            return kExitUsage;
        }
        index = recordNumber - 1;
    } else if (!FindFirstActiveRecord(records, index)) {
        return kExitUsage;
    }

    CMailPreparer preparer(document.subject, document.body, document.emailFieldName, document.separator,
                           document.m_fieldNames, checkInput.charsPerLine, checkInput.files);
    // Only the test address receives a test mail: no Cc or Bcc, but the Reply-To and HTML part
    // it would carry.
    preparer.SetHeaderTemplates("", "", document.extras.replyTo);
    preparer.SetHtmlPart(document.extras.sendHtml);
    PreparedMail mail;
    preparer.Prepare(records.GetRecord(index).text, mail);
    // Set after Prepare, so the test address is the one that stays whatever the record holds.
    mail.address = RemoveSpaces(testAddress);

    std::vector<CheckFinding> findings;
    if (const auto problem = CheckRecipients(mail.address))
        findings.push_back(CheckFinding{index, problem->first, "test address: " + problem->second});
    for (CheckFinding& finding : CheckMailContent(mail, index, checkInput))
        findings.push_back(std::move(finding));
    // Findings are printed even with force, which only lifts the stop below.
    PrintFindings(stderr, findings);
    if (!findings.empty() && !force) {
        PrintError("The test mail was not sent (use --force to send it anyway).");
        return kExitProblems;
    }

    std::string error;
    const std::string what = "Test mail of record " + std::to_string(index + 1) + " to " + mail.address;
    if (!delivery.Deliver(mail, &notices, &error)) {
        PrintError(what + " failed: " + error);
        return kExitFailed;
    }
    PrintError(what + " sent.");
    return kExitOk;
}
