#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "document/mailingextras.h"
#include "records/recordlist.h"

// What one mailing holds, without any UI: the values stored in the document file plus the run
// flags and the field names used for splitting records. The GUI document binds its panes to
// these members; the command line works on them directly.
// A default-constructed document holds the start values of a new document: empty subject and
// body, e-mail field "(none)", separator ";", one default record and one empty field name.
class CDocumentData {
public:
    static constexpr const char* kNoEmailField = "(none)";
    static constexpr const char* kDefaultSeparator = ";";

    CDocumentData();
    CDocumentData(const CDocumentData&) = delete;
    CDocumentData& operator=(const CDocumentData&) = delete;

    std::string subject;
    std::string body;            // line ends CR LF
    std::string emailFieldName;  // a field name, or "(none)"
    std::string separator;
    // The records; after loading a file they wait in records.LoadedRecords() until
    // records.TakeLoadedRecords() (the record pane does that when it is first shown).
    CRecordList records;
    // Every entry of the data-field list, in order, empty names included.
    std::vector<std::string> fieldNames;
    // Cc, Bcc, Reply-To and what else the file's extension block holds; empty in a new document.
    CMailingExtras extras;

    // Run flags: the send worker polls m_bSending; Abort send clears it.
    std::atomic<int> m_bSending{0};
    std::atomic<int> m_bIdle{1};
    // The non-empty entries of fieldNames in order (not stored in the file).
    std::vector<std::string> m_fieldNames;

    // Sets m_fieldNames from fieldNames.
    void RebuildFieldNames();
};
