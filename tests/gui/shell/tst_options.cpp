/*
 * Drives the Send Options dialog through its real command and checks what it shows, refuses and
 * stores. Most tests start from a settings sandbox, let a watcher act on the modal dialog while
 * the command blocks, and then read the settings back through the settings functions or as raw
 * file text. Results leave the dialog as copied values, because its widgets are at hand only
 * inside the callback. Two tests build the dialog directly to check browsing and labels, and one
 * feeds the number parsers without a dialog. The tool tip switch is the one state set up in main
 * and used by a test.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "common/tooltipsetting.h"
#include "guitestsupport.h"
#include "settings/accountgroup.h"
#include "settings/numberfield.h"
#include "settings/optionsdlg.h"
#include "settings/sendoptions.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"

namespace {

// Runs the Send Options command and hands its dialog to `action`, which must close it.
bool RunWithDialog(const std::function<void(COptionsDlg*)>& action, bool* seen)
{
    // The watcher has to exist before the command runs, because RunSendOptions does not return
    // until its dialog is closed. A failed QVERIFY in here returns from the lambda only, not from
    // the test, so callers check `seen` and their results afterwards.
    CModalWatcher watcher([action](QWidget* modal) {
        auto* dialog = qobject_cast<COptionsDlg*>(modal);
        QVERIFY(dialog);
        action(dialog);
    });
    // Comes back true after OK and false after reject(), which the tests use to tell the two ways
    // out apart.
    const bool accepted = RunSendOptions(nullptr);
    *seen = watcher.Seen();
    return accepted;
}

// The lookup goes by object name, so a changed caption does not matter here but a renamed object
// does.
QPushButton* OkButton(COptionsDlg* dialog)
{
    return dialog->findChild<QPushButton*>(QStringLiteral("ok"));
}

}  // namespace

// Qt Test runs the private slots in the order declared and takes a slot ending in _data as the
// table for the slot of the same name, so both names must change together.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void FirstUse_ShowsDefaults_AndCancelLeavesEveryKey();
    void StoredValuesOutOfRange_CancelWritesThemBackAsRead();
    void Ok_StoresEveryValueAndTheTransportSettings();
    void Ok_WritesTheSessionKeysOnlyWhenChanged();
    void BadNumber_KeepsDialogOpenOnTheField_data();
    void BadNumber_KeepsDialogOpenOnTheField();
    void LogFileBrowse_CancelKeepsField_ConfirmAddsTxt();
    void Labels_NameTheirFields();
    void NumberFields_Parse_data();
    void NumberFields_Parse();
};

void TestOptions::FirstUse_ShowsDefaults_AndCancelLeavesEveryKey()
{
    // The expected defaults hold only while no value has been stored, so the sandbox is made
    // before the command reads any setting.
    CSettingsSandbox sandbox;
    // Values are copied out and compared after the dialog has closed. A failing check inside the
    // lambda would return before reject() and leave the dialog open.
    QMap<QString, QString> shown;
    bool seen = false;
    const bool accepted = RunWithDialog(
        [&shown](COptionsDlg* dialog) {
            shown["server"] = dialog->MailServerEdit()->text();
            shown["sender"] = dialog->SenderEdit()->text();
            shown["retry"] = dialog->RetryCountEdit()->text();
            shown["sleep"] = dialog->SleepTimeEdit()->text();
            shown["default"] = dialog->ExceptionDefaultList()->currentText();
            shown["timeout"] = dialog->ExceptionTimeoutEdit()->text();
            shown["log"] = dialog->LogFileEdit()->text();
            shown["chars"] = dialog->CharsPerLineEdit()->text();
            shown["tips"] = dialog->ToolTipsCheck()->isChecked() ? "on" : "off";
            shown["format"] = dialog->MailFormatList()->currentText();
            shown["perConnection"] = dialog->MailsPerConnectionEdit()->text();
            shown["connections"] = dialog->ConnectionsEdit()->text();
            shown["pause"] = dialog->PauseEdit()->text();
            shown["perHour"] = dialog->MailsPerHourEdit()->text();
            shown["confirm"] = dialog->ConfirmSendCheck()->isChecked() ? "on" : "off";
            shown["caption"] = dialog->windowTitle();
            dialog->reject();
        },
        &seen);
    QVERIFY(seen);
    QVERIFY(!accepted);
    // Comparing whole maps in one step also catches a field that is missing from either side, and
    // the failure covers all fields together.
    const QMap<QString, QString> expected{{"server", ""},       {"sender", ""},
                                          {"retry", "3"},       {"sleep", "10"},
                                          {"default", "Yes (continue)"}, {"timeout", "10"},
                                          {"log", "Quillery.log"}, {"chars", "72"},
                                          {"tips", "on"},       {"caption", "Options"},
                                          {"format", "Classic (ISO-8859-1)"}, {"perConnection", "1"},
                                          {"connections", "1"},
                                          {"pause", "0"},       {"perHour", "0"},     {"confirm", "on"}};
    QCOMPARE(shown, expected);

    // Opening and cancelling still leaves the keys in the file, holding the values the dialog
    // started with: a retry count shown as 3 is found as "Retry Count=3".
    const QString text = sandbox.SettingsText();
    // The line itself is passed as the failure message, so a failed run names the missing entry.
    for (const char* line : {"[Send Options]", "Retry Count=3", "Sleep Time=10", "Exception Dialog Default=0",
                             "Exception Dialog Timeout=10", "[Log File]", "File Name=Quillery.log", "[Formatting]",
                             "CharsPerLine=72", "[Custom]", "IsToolTipsActive=1", "Mail Format=0",
                             "Pause Between Mails=0", "Mails Per Hour=0", "Confirm Send=1"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
    // The classic one connection per mail leaves its key out of the file.
    QVERIFY(!text.contains(QLatin1String("Mails Per Connection")));
    // The leading newline ties the match to the start of a line, so a longer key that merely ends
    // in "Connections=" cannot match.
    QVERIFY(!text.contains(QLatin1String("\nConnections=")));
    // Cancel stores no transport settings.
    QVERIFY(!QFile::exists(sandbox.TransportPath()));
}

void TestOptions::StoredValuesOutOfRange_CancelWritesThemBackAsRead()
{
    CSettingsSandbox sandbox;
    using namespace settings;
    // Each number lies outside what its control can show. They are written before the dialog
    // opens, so that it has to read them.
    QVERIFY(WriteInt(kRetryCount, -2));
    QVERIFY(WriteInt(kExceptionDialogTimeout, -5));
    QVERIFY(WriteInt(kCharsPerLine, -1));
    // The list has two entries, with indexes 0 and 1, so 7 selects neither and the current index
    // becomes -1.
    QVERIFY(WriteInt(kExceptionDialogDefault, 7));
    QVERIFY(WriteInt(kMailsPerHour, -3));
    QVERIFY(WriteInt(kConnections, 0));
    // The order of the appended texts must match the expected list below, since only the position
    // tells which field a text came from.
    QStringList shown;
    bool seen = false;
    RunWithDialog(
        [&shown](COptionsDlg* dialog) {
            shown << dialog->RetryCountEdit()->text() << dialog->ExceptionTimeoutEdit()->text()
                  << dialog->CharsPerLineEdit()->text() << QString::number(dialog->ExceptionDefaultList()->currentIndex())
                  << dialog->MailsPerHourEdit()->text() << dialog->ConnectionsEdit()->text();
            dialog->reject();
        },
        &seen);
    QVERIFY(seen);
    // The unsigned fields show 0 and no choice is made, but opening and cancelling changes no value.
    // Connections shows the one session a run below 1 uses.
    QCOMPARE(shown, (QStringList{"0", "0", "0", "-1", "0", "1"}));
    // What is shown and what is stored differ on purpose: the retry count appears as 0 but must
    // still be -2 in the settings. Writing the shown text back on Cancel would fail here.
    QCOMPARE(ReadInt(kRetryCount), -2);
    QCOMPARE(ReadInt(kExceptionDialogTimeout), -5);
    QCOMPARE(ReadInt(kCharsPerLine), -1);
    QCOMPARE(ReadInt(kExceptionDialogDefault), 7);
    QCOMPARE(ReadInt(kMailsPerHour), -3);
    QCOMPARE(ReadInt(kConnections), 0);
}

void TestOptions::Ok_StoresEveryValueAndTheTransportSettings()
{
    CSettingsSandbox sandbox;
    ApplyToolTipSetting();
    // Tool tips must be on beforehand, or the check after OK that they are off would prove
    // nothing.
    QVERIFY(ToolTipsActive());
    bool seen = false;
    const bool accepted = RunWithDialog(
        [](COptionsDlg* dialog) {
            dialog->MailServerEdit()->setText("mail.example.com");
            // A display name in any script reaches the store as UTF-8.
            dialog->SenderEdit()->setText(QString::fromUtf8("\u0391\u03B4\u03B1 \u4F60 <me@example.com>"));
            // The index is what gets stored: entry 1 is later read back as a mail format of 1.
            dialog->MailFormatList()->setCurrentIndex(1);
            dialog->SleepTimeEdit()->setText("-4");  // a negative pause is accepted
            // The blanks around the number are dropped, so 5 is stored. The connections field
            // below gets a leading blank for the same reason.
            dialog->RetryCountEdit()->setText(" 5 ");
            dialog->ExceptionDefaultList()->setCurrentIndex(1);
            // Zero is a valid timeout, although the refusal message for this field speaks of a
            // positive integer.
            dialog->ExceptionTimeoutEdit()->setText("0");
            dialog->LogFileEdit()->setText("/var/tmp/run.log");
            dialog->CharsPerLineEdit()->setText("60");
            dialog->ToolTipsCheck()->setChecked(false);
            dialog->MailsPerConnectionEdit()->setText("100");
            dialog->ConnectionsEdit()->setText(" 4");
            dialog->PauseEdit()->setText("250");
            dialog->MailsPerHourEdit()->setText("100");
            dialog->ConfirmSendCheck()->setChecked(false);
            // click() runs the OK handling before it returns, so the dialog is already accepted
            // when the lambda ends.
            OkButton(dialog)->click();
        },
        &seen);
    QVERIFY(seen);
    QVERIFY(accepted);
    using namespace settings;
    // The sleep time keeps its sign because it goes through the signed parser, unlike the other
    // number fields.
    QCOMPARE(ReadInt(kSleepTime), -4);
    QCOMPARE(ReadInt(kRetryCount), 5);
    QCOMPARE(ReadInt(kExceptionDialogDefault), 1);
    QCOMPARE(ReadInt(kExceptionDialogTimeout), 0);
    QCOMPARE(ReadString(kLogFileName), std::string("/var/tmp/run.log"));
    QCOMPARE(ReadInt(kCharsPerLine), 60);
    QCOMPARE(ReadInt(kIsToolTipsActive), 0);
    QCOMPARE(ReadInt(kMailFormat), 1);
    QCOMPARE(ReadInt(kMailsPerConnection), 100);
    QCOMPARE(ReadInt(kConnections), 4);
    QCOMPARE(ReadInt(kPauseBetweenMails), 250);
    QCOMPARE(ReadInt(kMailsPerHour), 100);
    QCOMPARE(ReadInt(kConfirmSend), 0);
    // The switch takes effect at once.
    QVERIFY(!ToolTipsActive());

    // Server and sender are kept apart from the numbered settings, so they are read with their own
    // loader and its status is checked first.
    std::string server, sender;
    QCOMPARE(LoadTransportSettings(server, sender), kTransportOk);
    QCOMPARE(server, std::string("mail.example.com"));
    // The stored sender is compared byte for byte, so this narrow literal must be compiled as
    // UTF-8 to match.
    QCOMPARE(sender, std::string("\u0391\u03B4\u03B1 \u4F60 <me@example.com>"));

    // Turns tool tips on again after the test switched them off. ApplyToolTipSetting takes no
    // value, so the key has to be written before the call.
    QVERIFY(WriteInt(kIsToolTipsActive, 1));
    ApplyToolTipSetting();
}

// Three runs share one sandbox, each starting from what the one before stored. An untouched OK
// adds no connections key, a change to 2 adds it, and a change back to 1 rewrites it instead of
// removing it.
void TestOptions::Ok_WritesTheSessionKeysOnlyWhenChanged()
{
    CSettingsSandbox sandbox;
    bool seen = false;
    QVERIFY(RunWithDialog([](COptionsDlg* dialog) { OkButton(dialog)->click(); }, &seen));
    QVERIFY(seen);
    // A setup that keeps one session and one mail per connection keeps its file as it was.
    QString text = sandbox.SettingsText();
    QVERIFY(text.contains(QLatin1String("Retry Count=3")));
    QVERIFY(!text.contains(QLatin1String("Mails Per Connection")));
    QVERIFY(!text.contains(QLatin1String("\nConnections=")));

    QVERIFY(RunWithDialog([](COptionsDlg* dialog) {
        dialog->ConnectionsEdit()->setText("2");
        OkButton(dialog)->click();
    }, &seen));
    // The text is a snapshot taken at the call, so it must be fetched again after every run.
    text = sandbox.SettingsText();
    QVERIFY(text.contains(QLatin1String("\nConnections=2")));
    // Changing one session key must not bring the other into the file: each is judged by its own
    // change.
    QVERIFY(!text.contains(QLatin1String("Mails Per Connection")));
    // Back to one: the key now says so.
    QVERIFY(RunWithDialog([](COptionsDlg* dialog) {
        // Confirms that the dialog loaded the 2 from the run before. Without that, entering 1
        // would be no change and the last check would test nothing.
        QCOMPARE(dialog->ConnectionsEdit()->text(), QStringLiteral("2"));
        dialog->ConnectionsEdit()->setText("1");
        OkButton(dialog)->click();
    }, &seen));
    // First use shows 1 with no key in the file, so the number alone does not prove a write; the
    // text check after it does.
    QCOMPARE(ReadInt(settings::kConnections), 1);
    QVERIFY(sandbox.SettingsText().contains(QLatin1String("\nConnections=1")));
}

void TestOptions::BadNumber_KeepsDialogOpenOnTheField_data()
{
    // `field` is the object name of the line edit, not its label, since the test finds the control
    // by that name.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // This text is shared by fields that take 0, such as the pause, and by those that refuse it,
    // such as the connections. The rows with a lone "0" therefore use only the latter.
    const QString positive = "Please enter a positive integer.";
    QTest::newRow("negative_retry_count") << "retryCount" << "-1" << positive;
    QTest::newRow("empty_retry_count") << "retryCount" << "" << positive;
    QTest::newRow("fraction_timeout") << "exceptionTimeout" << "1.5" << positive;
    QTest::newRow("letters_chars_per_line") << "charsPerLine" << "wide" << positive;
    // This is 2 to the power of 32, one more than 32 unsigned bits hold. A conversion that wrapped
    // round would read it as 0 instead of refusing it.
    QTest::newRow("too_large_chars_per_line") << "charsPerLine" << "4294967296" << positive;
    QTest::newRow("zero_mails_per_connection") << "mailsPerConnection" << "0" << positive;
    QTest::newRow("zero_connections") << "connections" << "0" << positive;
    QTest::newRow("negative_connections") << "connections" << "-4" << positive;
    QTest::newRow("negative_pause") << "pauseBetweenMails" << "-10" << positive;
    QTest::newRow("letters_mails_per_hour") << "mailsPerHour" << "many" << positive;
    // The sleep time may be negative, so its message asks for any integer, and a minus sign is
    // wrong only when no digits follow it.
    QTest::newRow("letters_sleep_time") << "sleepTime" << "ten" << "Please enter an integer.";
    QTest::newRow("lone_minus_sleep_time") << "sleepTime" << "-" << "Please enter an integer.";
}

void TestOptions::BadNumber_KeepsDialogOpenOnTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    CSettingsSandbox sandbox;
    // The lambda captures by value and its copies are constant, so it hands its results out
    // through shared pointers, which both sides hold.
    auto shown = std::make_shared<QString>();
    auto stayedOpen = std::make_shared<bool>(false);
    auto focused = std::make_shared<bool>(false);
    bool seen = false;
    RunWithDialog(
        [=](COptionsDlg* dialog) {
            // A misspelt object name in the table gives a null pointer and is caught here, before
            // the field is used.
            auto* edit = dialog->findChild<QLineEdit*>(field);
            QVERIFY(edit);
            edit->setText(text);
            {
                // The message box opens and closes within click(), so its watcher must be in place
                // first. The block ends that watcher before the state of the dialog is read.
                CMessageBoxWatcher box;
                OkButton(dialog)->click();
                *shown = box.Text();
            }
            *stayedOpen = dialog->isVisible();
            *focused = dialog->focusWidget() == edit;
            // The refused OK left the dialog open, so it has to be closed here for the command to
            // return. Visibility and focus are read before this, because closing changes them.
            dialog->reject();
        },
        &seen);
    QVERIFY(seen);
    QCOMPARE(*shown, message);
    QVERIFY(*stayedOpen);
    QVERIFY(*focused);
    // Nothing typed in the refused dialog reached the settings.
    QCOMPARE(ReadInt(settings::kRetryCount), 3);
    // Both are still the first-use values: after the row that types -1 as the retry count, 3 is
    // read back.
    QCOMPARE(ReadInt(settings::kSleepTime), 10);
}

void TestOptions::LogFileBrowse_CancelKeepsField_ConfirmAddsTxt()
{
    CSettingsSandbox sandbox;
    // The dialog is neither shown nor run here; clicking its browse button is enough to open the
    // file dialog.
    COptionsDlg dialog;
    dialog.m_strLogFile = "Quillery.log";
    dialog.m_nRetryCount = 3;
    // Copies the data members into the controls, so the members are set before the call.
    dialog.WriteControls();
    QString caption;
    {
        // The caption is copied inside the callback, since the file dialog is at hand only there.
        // Rejecting it lets the click below return.
        CModalWatcher browse([&caption](QWidget* modal) {
            caption = modal->windowTitle();
            qobject_cast<QDialog*>(modal)->reject();
        });
        dialog.BrowseButton()->click();
        // Without this check the unchanged field below would also pass if no file dialog had
        // opened at all.
        QVERIFY(browse.Seen());
    }
    QCOMPARE(caption, QStringLiteral("Log File"));
    QCOMPARE(dialog.LogFileEdit()->text(), QStringLiteral("Quillery.log"));

    // The name has no extension on purpose: choosing "sending" must give "sending.txt" in the
    // field.
    const QString chosen = sandbox.FilePath(QStringLiteral("sending"));
    {
        // The watcher is held in a variable so that it lives until the click has returned.
        CModalWatcher browse = ChooseFileInDialog(chosen);
        dialog.BrowseButton()->click();
        QVERIFY(browse.Seen());
    }
    QCOMPARE(dialog.LogFileEdit()->text(), chosen + QStringLiteral(".txt"));
    // The browse reads the controls back into the data.
    QCOMPARE(QString::fromStdString(dialog.m_strLogFile), chosen + QStringLiteral(".txt"));
}

void TestOptions::Labels_NameTheirFields()
{
    COptionsDlg dialog;
    // Keyed by the label text with its ampersand, so a moved accelerator fails as well. An unknown
    // text gives a null pointer, which never equals a real field.
    QMap<QString, QWidget*> buddies;
    // Labels without a buddy are plain text with no field to name, so they are left out of this
    // map.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy())
            buddies[label->text()] = label->buddy();
    QCOMPARE(buddies.value("&Mail Server (SMTP):"), dialog.MailServerEdit());
    QCOMPARE(buddies.value("Sender &address:"), dialog.SenderEdit());
    QCOMPARE(buddies.value("Sleep &time (sec):"), dialog.SleepTimeEdit());
    QCOMPARE(buddies.value("&Retry count:"), dialog.RetryCountEdit());
    QCOMPARE(buddies.value("Default:"), dialog.ExceptionDefaultList());
    QCOMPARE(buddies.value("Timeout (sec):"), dialog.ExceptionTimeoutEdit());
    QCOMPARE(buddies.value("Log file:"), dialog.LogFileEdit());
    QCOMPARE(buddies.value("chars per line"), dialog.CharsPerLineEdit());
    QCOMPARE(buddies.value("Mail &format:"), dialog.MailFormatList());
    QCOMPARE(buddies.value("Mails per co&nnection:"), dialog.MailsPerConnectionEdit());
    QCOMPARE(buddies.value("C&onnections:"), dialog.ConnectionsEdit());
    // Every accelerator reaches one field: no two labels or buttons share a letter.
    QMap<QChar, QString> accelerators;
    // Labels and buttons go into one list because their accelerators compete for the same Alt keys
    // within the dialog.
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QString& text : texts) {
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        // Skips texts without an ampersand, with one at the very end, or with a doubled one, which
        // Qt shows as a plain "&". For "C&onnections:" the ampersand is at index 1, so the letter
        // taken is "o".
        if (at < 0 || at + 1 >= text.size() || text[at + 1] == QLatin1Char('&'))
            continue;
        // Accelerators ignore case, so "&Mail" and "for&mat" would clash and must give the same
        // map key.
        const QChar letter = text[at + 1].toLower();
        QVERIFY2(!accelerators.contains(letter),
                 qPrintable(QStringLiteral("Alt+%1: %2 and %3").arg(letter, accelerators.value(letter), text)));
        accelerators.insert(letter, text);
    }
    QCOMPARE(accelerators.value(QLatin1Char('o')), QStringLiteral("C&onnections:"));
    QVERIFY(dialog.ConnectionsEdit()->toolTip().contains(QStringLiteral("at once")));
    QCOMPARE(dialog.MailFormatList()->itemText(1), QStringLiteral("Standard (UTF-8 MIME)"));
    QCOMPARE(buddies.value("&Pause between mails (ms):"), dialog.PauseEdit());
    QCOMPARE(buddies.value("Mails per &hour (0 = no limit):"), dialog.MailsPerHourEdit());
    QCOMPARE(buddies.value("S&ecurity:"), dialog.AccountGroup()->SecurityList());
    QCOMPARE(buddies.value("&User:"), dialog.AccountGroup()->UserEdit());
    QCOMPARE(buddies.value("Pass&word:"), dialog.AccountGroup()->PasswordEdit());
    QCOMPARE(buddies.value("Certificate f&ingerprint:"), dialog.AccountGroup()->FingerprintEdit());
    QStringList groups;
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        groups.append(group->title());
    // The comparison includes the order in which findChildren lists the groups, so rearranging how
    // they are created can fail it too.
    QCOMPARE(groups, (QStringList{"Server options", "Account", "Send options", "Exception dialog options", "Formatting",
                                  "Custom"}));
    // The stored default is an index into this list: 0 means "Yes (continue)" and 1 means "No
    // (stop)", so the order of the entries must stay fixed.
    QCOMPARE(dialog.ExceptionDefaultList()->count(), 2);
    QCOMPARE(dialog.ExceptionDefaultList()->itemText(1), QStringLiteral("No (stop)"));
}

void TestOptions::NumberFields_Parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("asUnsigned");  // -1: refused
    QTest::addColumn<int>("asSigned");    // INT_MIN + 1: refused (INT_MIN itself is a row of its own)
    // INT_MIN cannot mark a refusal because "-2147483648" is a valid signed value. The mark is
    // therefore -2147483647, and no row may use that number as a valid input.
    const int refused = INT_MIN + 1;
    QTest::newRow("plain") << "42" << 42 << 42;
    QTest::newRow("blanks_around") << "  7 " << 7 << 7;
    QTest::newRow("plus_sign") << "+3" << 3 << 3;
    QTest::newRow("minus_sign") << "-3" << -1 << -3;
    // The unsigned parser refuses the minus sign itself, not just negative values, while the
    // signed one reads this as 0.
    QTest::newRow("minus_zero") << "-0" << -1 << 0;
    QTest::newRow("empty") << "" << -1 << refused;
    QTest::newRow("blank") << "   " << -1 << refused;
    QTest::newRow("trailing_letters") << "12ab" << -1 << refused;
    // Blanks are dropped at the ends only; one between digits makes the whole text invalid rather
    // than yielding 1 or 12.
    QTest::newRow("inner_blank") << "1 2" << -1 << refused;
    QTest::newRow("double_sign") << "--1" << -1 << refused;
    QTest::newRow("int_max") << "2147483647" << INT_MAX << INT_MAX;
    // Unsigned fields also stop at INT_MAX, so a parsed value always fits an int, even though this
    // number would fit 32 unsigned bits.
    QTest::newRow("past_int_max") << "2147483648" << -1 << refused;
    QTest::newRow("int_min") << "-2147483648" << -1 << INT_MIN;
    QTest::newRow("past_int_min") << "-2147483649" << -1 << refused;
    // Too large even for 64 bits, so the digits cannot simply be collected in a wider integer and
    // compared afterwards.
    QTest::newRow("huge") << "99999999999999999999999" << -1 << refused;
}

void TestOptions::NumberFields_Parse()
{
    QFETCH(QString, text);
    QFETCH(int, asUnsigned);
    QFETCH(int, asSigned);
    const auto u = ParseUnsignedField(text);
    // An empty result is turned into the mark from the table, so one comparison covers both the
    // value and the refusal.
    QCOMPARE(u.has_value() ? *u : -1, asUnsigned);
    const auto s = ParseSignedField(text);
    QCOMPARE(s.has_value() ? *s : INT_MIN + 1, asSigned);
}

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is made before the test object and outlives it.
    QApplication application(argc, argv);
    InstallToolTipSwitch(&application);
    TestOptions test;
    // The result is nonzero when a check failed, which makes it fit to be the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_options.moc"
