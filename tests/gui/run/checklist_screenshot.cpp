// Not a test: the picture of the check list before Send (docs/screenshots/check-mailing.png).
// Run with QT_QPA_PLATFORM=offscreen and a file name; the list is grabbed without a display.

#include <QApplication>
#include <string>

#include "check/preflight.h"
#include "run/checkmailingdlg.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    MailingCheckInput input;
    input.subject = "Your invoice, <%FIELD_Name%>";
    input.body = "Dear <%FIELD_Nmae%>,\r\nplease find your invoice attached.\r\n"
                 "<%ATTACH \"invoices/<%FIELD_Number%>.pdf\" %>";
    input.emailField = "Email";
    input.separator = ";";
    input.fieldNames = {"Name", "Email", "Number"};
    const std::vector<CRecord> records = {{"Ann Lee;ann@example.org;1001", 1, 0},
                                          {"Bob Stone;bob.example.org;1002", 1, 0},
                                          {";cid@example.org;1003", 1, 0},
                                          {"Ann Lee;ANN@example.org;1004", 1, 0},
                                          {"Dan Roe;dan@example.org;1005", 1, 0}};
    // Only the first record keeps the broken body, so the list shows each kind once.
    MailingCheckResult result = CheckMailing(records, input);
    input.body = "Dear <%FIELD_Name%>,\r\nplease find your invoice attached.\r\n";
    MailingCheckResult rest = CheckMailing(records, input);
    std::erase_if(result.findings, [](const CheckFinding& finding) { return finding.recordIndex != 0; });
    for (const CheckFinding& finding : rest.findings)
        if (finding.recordIndex != 0)
            result.findings.push_back(finding);
    CCheckMailingDlg dialog(nullptr, result);
    dialog.resize(720, 320);
    dialog.show();
    application.processEvents();
    return dialog.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
