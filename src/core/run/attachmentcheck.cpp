/*
 * Finds attachments that cannot be opened by preparing each eligible mail without delivering it.
 * One preparer and one mail object serve the whole pass, and missing paths are moved into the
 * findings.
 */
#include "run/attachmentcheck.h"

#include "document/documentdata.h"
#include "run/mailpreparer.h"

std::vector<AttachmentFinding> FindMissingAttachments(const CDocumentData& document, int charsPerLine,
                                                      CTemplateFileSource* files)
{
    std::vector<AttachmentFinding> findings;
    CMailPreparer preparer(document.subject, std::string(), document.emailFieldName, document.separator,
                           document.m_fieldNames, charsPerLine, files);
    preparer.UseBodyTemplate(document.body);
    PreparedMail mail;
    const std::vector<CRecord>& records = document.records.Records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The same test as in CRecordList::GetNextActiveRecord, so the check covers the records
        // that the send cursor would stop on.
        if (records[i].active == 0 || records[i].text.empty())
            continue;
        preparer.Prepare(records[i].text, mail);
        for (std::string& path : mail.missingAttachments)
            findings.push_back(AttachmentFinding{i, std::move(path)});
    }
    return findings;
}
