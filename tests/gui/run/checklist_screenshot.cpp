// Not a test: the pictures of the check list before Send and of the report after a run
// (docs/screenshots/check-mailing.png, run-report.png). Run with QT_QPA_PLATFORM=offscreen and
// the two file names; the windows are grabbed without a display.

#include <QApplication>
#include <string>

#include "check/preflight.h"
#include "run/checkmailingdlg.h"
#include "run/runreportdlg.h"

// Fills both windows from made-up data, so neither a server nor a document is needed. The first
// argument names the picture of the check list, the second that of the report. Returns 2 on a
// wrong argument count, 1 when a picture cannot be saved and 0 otherwise.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3)
        return 2;
    MailingCheckInput input;
    input.subject = "Your invoice, <%FIELD_Name%>";
    input.body = "Dear <%FIELD_Nmae%>,\r\nplease find your invoice attached.\r\n"
                 "<%ATTACH \"invoices/<%FIELD_Number%>.pdf\" %>";
    input.emailField = "Email";
    input.separator = ";";
    input.fieldNames = {"Name", "Email", "Number"};
    // Each text splits at the semicolon into Name, Email and Number. The second has an address
    // without "@", the third an empty name, and the fourth repeats the first address in other
    // letter case.
    const std::vector<CRecord> records = {{"Ann Lee;ann@example.org;1001", 1, 0},
                                          {"Bob Stone;bob.example.org;1002", 1, 0},
                                          {";cid@example.org;1003", 1, 0},
                                          {"Ann Lee;ANN@example.org;1004", 1, 0},
                                          {"Dan Roe;dan@example.org;1005", 1, 0}};
    // Only the first record keeps the broken body, so the list shows each kind once.
    MailingCheckResult result = CheckMailing(records, input);
    input.body = "Dear <%FIELD_Name%>,\r\nplease find your invoice attached.\r\n";
    MailingCheckResult rest = CheckMailing(records, input);
    // Keeps the findings of record 0 from the first check; the loop then adds those of the other
    // records from the second, so no record is listed from both.
    std::erase_if(result.findings, [](const CheckFinding& finding) { return finding.recordIndex != 0; });
    for (const CheckFinding& finding : rest.findings)
        if (finding.recordIndex != 0)
            result.findings.push_back(finding);
    CCheckMailingDlg dialog(nullptr, result);
    dialog.resize(720, 320);
    dialog.show();
    // There is no exec() here, so pending layout and paint events have to be handled before the
    // grab.
    application.processEvents();
    if (!dialog.grab().save(QString::fromLocal8Bit(argv[1])))
        return 1;

    CRunReport report;
    const char* const addresses[] = {"ann@example.org", "bob@example.org", "cid@example.org", "dan@example.org"};
    for (std::size_t i = 0; i < 4; ++i) {
        RecordOutcome outcome;
        outcome.address = addresses[i];
        outcome.attempts = 1;
        if (i == 1) {
            outcome.kind = RecordOutcome::Kind::Failed;
            outcome.lastReply = "RCPT failed: the server answered 550, expected 250";
        } else if (i == 3) {
            outcome.kind = RecordOutcome::Kind::Failed;
            outcome.attempts = 3;
            outcome.lastReply = "greeting failed: connection timed out";
        }
        report.Add(i, outcome);
    }
    // Index 4 continues the 0 to 3 added by the loop.
    report.AddSkipped(4, "eve.example.org", "malformed address (no \"@\"): \"eve.example.org\"");
    auto* reportDialog = new CRunReportDlg(nullptr, report, nullptr);
    reportDialog->resize(720, 260);
    reportDialog->show();
    application.processEvents();
    return reportDialog->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
