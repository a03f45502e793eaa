/*
 * Checks the search through a document's records for per-record attachment files that do not
 * exist, and the error text built from such paths. Files come from an in-memory source, so the
 * test decides which ones exist without touching the disk.
 */
#include "run/attachmentcheck.h"

#include <gtest/gtest.h>

#include "document/documentdata.h"
#include "run/mailpreparer.h"
#include "template/memoryfilesource.h"

namespace {

TEST(FindMissingAttachments, NamesEachActiveRecordsMissingFiles) {
    CDocumentData document;
    document.body = "Hello\r\n<%ATTACH FIELD Files DESCRIPTION \"Yours\" %>";
    document.emailFieldName = "Mail";
    document.fieldNames = {"Mail", "Files"};
    // Paths are separated by ";", so the records use another field separator.
    document.separator = "\t";
    document.RebuildFieldNames();
    document.records.Assign({{"ann@x\tann.pdf", 1, 0},
                             {"bob@x\tbob.pdf; cv.pdf", 1, 0},
                             {"cid@x\tcid.pdf", 0, 0},  // inactive: not sent, not checked
                             {"", 1, 0},
                             {"dan@x\t", 1, 0}});
    CMemoryFileSource files;
    files.SetFile("ann.pdf", "A");
    files.SetFile("cv.pdf", "C");
    // Only bob.pdf is missing: ann.pdf and cv.pdf are in the source, and dan's Files value is
    // empty. The index 1 is the position in the record list.
    const std::vector<AttachmentFinding> findings = FindMissingAttachments(document, 72, &files);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].recordIndex, 1u);
    EXPECT_EQ(findings[0].path, "bob.pdf");

    // With no files left, ann has one missing path and bob two, making 3; the inactive cid still
    // adds none.
    files.Clear();
    const std::vector<AttachmentFinding> none = FindMissingAttachments(document, 72, &files);
    ASSERT_EQ(none.size(), 3u);
    EXPECT_EQ(none[0].path, "ann.pdf");
    EXPECT_EQ(none[2].path, "cv.pdf");
}

TEST(MissingAttachmentError, JoinsThePathsAndIsEmptyWithoutAny) {
    PreparedMail mail;
    EXPECT_EQ(MissingAttachmentError(mail), "");
    mail.missingAttachments = {"a.pdf", "b c.pdf"};
    EXPECT_EQ(MissingAttachmentError(mail), "Cannot open attachment: a.pdf; b c.pdf");
}

}  // namespace
