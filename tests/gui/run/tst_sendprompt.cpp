// The Send Exception prompt and the GUI host's hand-over of requests to the UI thread.

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>

#include "guitestsupport.h"
#include "run/guisendhost.h"
#include "run/sendexceptiondlg.h"
#include "run/sendtexts.h"
#include "settings/settingsaccess.h"

namespace {

// Runs `action` on the dialog once it is shown inside exec().
void WhenShown(CSendExceptionDlg& dialog, std::function<void(CSendExceptionDlg&)> action)
{
    // A zero-delay timer fires on the next pass of an event loop, which is the one exec() starts,
    // so this must be called before exec(). With the dialog as context object, the action is
    // dropped if the dialog dies first.
    QTimer::singleShot(0, &dialog, [&dialog, action] { action(dialog); });
}

// Delivers the press synchronously, so the widget has handled it when this returns. No release
// event follows.
void PressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Records what reaches the UI side and which thread it ran on.
class CRecordingUi : public CSendUi {
public:
    void ShowStatus(const std::string& text) override { Note("status:" + text); }
    // A reset has no record to hand back. Any other call yields the same address, so this list
    // never runs out.
    std::optional<std::string> NextRecord(bool reset) override
    {
        Note(reset ? "reset" : "next");
        return reset ? std::nullopt : std::optional<std::string>("a@example.com");
    }
    void MarkRecord(RecordMark mark, int value) override
    {
        // Every mark other than Sent is recorded as "active:", so MarkRecord(Sent, 1) becomes
        // "sent:1".
        Note(std::string(mark == RecordMark::Sent ? "sent:" : "active:") + std::to_string(value));
    }
    FailureAnswer AskAfterFailure(const std::string& address) override
    {
        Note("ask:" + address);
        return FailureAnswer::Continue;
    }
    void ShowMessage(const std::string& text) override { Note("message:" + text); }
    std::optional<std::ptrdiff_t> RunCursor() override
    {
        Note("cursor");
        return 7;
    }
    void SetRunCursor(std::ptrdiff_t cursor) override { Note("setcursor:" + std::to_string(cursor)); }

    // Has no lock of its own. A worker may read it only between requests, relying on the host to
    // return after the UI thread has finished.
    std::vector<std::string> calls;
    bool allOnUiThread = true;

private:
    void Note(std::string call)
    {
        // Sticky: one call on a thread other than the application's turns the flag false for good,
        // whatever follows.
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        calls.push_back(std::move(call));
    }
};

}  // namespace

// Each test writes the settings it needs before building its dialog. The Host tests put
// CRecordingUi behind the host in place of real windows.
class TestSendPrompt : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every test function and every data row, so settings
    // written by one row cannot reach the next.
    void init() { m_sandbox = std::make_unique<CSettingsSandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void OpeningReadsAndWritesBackBothSettings_data();
    void OpeningReadsAndWritesBackBothSettings();
    void MessageShowsAddressAsPlainText();
    void CountdownShowsEverySecondThenAnswersDefault();
    void KeysAndCloseBox_data();
    void KeysAndCloseBox();
    void UserAnswerStopsCountdown();

    void HostRunsRequestsOnUiThreadAndWaits();
    void DetachedHostAnswersNoRecordAndStop();
    void HostOnUiThreadRunsDirectly();

private:
    std::unique_ptr<CSettingsSandbox> m_sandbox;
};

void TestSendPrompt::OpeningReadsAndWritesBackBothSettings_data()
{
    QTest::addColumn<int>("storedDefault");  // -1: absent
    // INT_MIN marks an absent key because negative time-outs are themselves tested; -1 would be
    // ambiguous here.
    QTest::addColumn<int>("storedTimeout");  // INT_MIN: absent
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<bool>("noIsDefault");
    QTest::addColumn<int>("secondsShown");
    // Only the default needs its own column for the value written back. The time-out is expected
    // to be stored exactly as shown, so secondsShown serves for both.
    QTest::addColumn<int>("writtenDefault");

    QTest::newRow("absent_keys_mean_yes_and_one_second") << -1 << INT_MIN << "Yes" << false << 1 << 0;
    QTest::newRow("default_1_is_no") << 1 << 10 << "No" << true << 10 << 1;
    // 7 selects No just as 1 does, yet it is expected back as 7: the stored default is not
    // normalised, unlike the time-out.
    QTest::newRow("any_nonzero_default_is_no") << 7 << 3 << "No" << true << 3 << 7;
    QTest::newRow("zero_timeout_raised_to_1") << 0 << 0 << "Yes" << false << 1 << 0;
    QTest::newRow("negative_timeout_raised_to_1") << 0 << -5 << "Yes" << false << 1 << 0;
}

void TestSendPrompt::OpeningReadsAndWritesBackBothSettings()
{
    QFETCH(int, storedDefault);
    QFETCH(int, storedTimeout);
    QFETCH(QString, defaultText);
    QFETCH(bool, noIsDefault);
    QFETCH(int, secondsShown);
    QFETCH(int, writtenDefault);
    if (storedDefault >= 0)
        QVERIFY(WriteInt(settings::kExceptionDialogDefault, storedDefault));
    if (storedTimeout != INT_MIN)
        QVERIFY(WriteInt(settings::kExceptionDialogTimeout, storedTimeout));

    // Both settings are in place before the dialog exists, so the test does not depend on whether
    // they are read on construction or on showing.
    CSendExceptionDlg dialog;
    dialog.SetAddress("a@example.com");
    // A failing check returns from this lambda only. It then skips reject(), and exec() lasts
    // until the countdown answers.
    WhenShown(dialog, [&](CSendExceptionDlg& shown) {
        QCOMPARE(shown.windowTitle(), QStringLiteral("Send Exception"));
        QCOMPARE(shown.DefaultLabel()->text(), defaultText);
        QCOMPARE(shown.TimeLeftLabel()->text(), QString::number(secondsShown));
        // Assistive technology reads the values, not their captions.
        QCOMPARE(QAccessible::queryAccessibleInterface(shown.DefaultLabel())->text(QAccessible::Name), defaultText);
        QCOMPARE(QAccessible::queryAccessibleInterface(shown.TimeLeftLabel())->text(QAccessible::Name),
                 QString::number(secondsShown));
        QCOMPARE(shown.NoButton()->isDefault(), noIsDefault);
        QCOMPARE(shown.YesButton()->isDefault(), !noIsDefault);
        shown.reject();
    });
    dialog.exec();

    // Both keys exist afterwards, the time-out as raised.
    QCOMPARE(ReadInt(settings::kExceptionDialogDefault, -100), writtenDefault);
    // The fallback -100 matches no expected value in the table, so a key the dialog failed to
    // write cannot pass as correct.
    QCOMPARE(ReadInt(settings::kExceptionDialogTimeout, -100), secondsShown);
}

void TestSendPrompt::MessageShowsAddressAsPlainText()
{
    // The tags would vanish into bold type if the label took the text as rich text, and "%s" would
    // be altered if the finished message went through a formatter again.
    const std::string address = "<b>50%s</b>@example.com";
    CSendExceptionDlg dialog;
    dialog.SetAddress(address);
    WhenShown(dialog, [&](CSendExceptionDlg& shown) {
        QCOMPARE(shown.MessageLabel()->text(), QString::fromLatin1(FormatSendExceptionMessage(address)));
        // text() returns the source string even when a label renders it as rich text, so the
        // comparison above would not notice markup being interpreted.
        QCOMPARE(shown.MessageLabel()->textFormat(), Qt::PlainText);
        shown.reject();
    });
    dialog.exec();
}

void TestSendPrompt::CountdownShowsEverySecondThenAnswersDefault()
{
    QVERIFY(WriteInt(settings::kExceptionDialogDefault, 1));
    QVERIFY(WriteInt(settings::kExceptionDialogTimeout, 2));
    CSendExceptionDlg dialog;
    dialog.SetAddress("a@example.com");
    QStringList shownSeconds;
    QTimer poll;
    poll.setInterval(20);
    // Appends only when the text differs from the last entry, so dozens of polls within one second
    // leave a single entry. The visibility test keeps out samples from before the dialog opens or
    // after it closes.
    connect(&poll, &QTimer::timeout, &dialog, [&] {
        const QString now = dialog.TimeLeftLabel()->text();
        if (dialog.isVisible() && (shownSeconds.isEmpty() || shownSeconds.last() != now))
            shownSeconds.append(now);
    });
    poll.start();
    WhenShown(dialog, [](CSendExceptionDlg& shown) {
        // A tick of some other timer changes nothing.
        QTimerEvent foreign(CSendExceptionDlg::kCountdownTimer + 4711);
        // If any timer event counted, this one would turn 2 into 1 at once, and the answer would
        // come after about one second, failing the elapsed-time check below.
        QApplication::sendEvent(&shown, &foreign);
    });
    // Started just before exec(), as the countdown runs inside it. The limit of 1900 ms for two
    // seconds leaves room for timers that fire slightly early.
    QElapsedTimer clock;
    clock.start();
    const int answer = dialog.exec();
    QCOMPARE(answer, CSendExceptionDlg::kNo);
    // The last number is shown as the answer is given, usually too briefly for the poll to see.
    QCOMPARE(dialog.TimeLeftLabel()->text(), QStringLiteral("0"));
    if (shownSeconds.size() == 3)
        QCOMPARE(shownSeconds.last(), QStringLiteral("0"));
    // Compares just the first two entries, because the third, "0", may or may not have been
    // caught.
    QCOMPARE(shownSeconds.mid(0, 2), QStringList({"2", "1"}));
    QVERIFY(shownSeconds.size() <= 3);
    // Two ticks of a second each came before the answer.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
}

void TestSendPrompt::KeysAndCloseBox_data()
{
    QTest::addColumn<int>("storedDefault");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::newRow("enter_takes_default_yes") << 0 << "enter" << CSendExceptionDlg::kYes;
    QTest::newRow("enter_takes_default_no") << 1 << "enter" << CSendExceptionDlg::kNo;
    // Escape and the close box are tested with Yes as the default, so an answer of No cannot have
    // come from the default button.
    QTest::newRow("escape_is_no_despite_default_yes") << 0 << "escape" << CSendExceptionDlg::kNo;
    QTest::newRow("close_box_is_no_despite_default_yes") << 0 << "close" << CSendExceptionDlg::kNo;
}

void TestSendPrompt::KeysAndCloseBox()
{
    QFETCH(int, storedDefault);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QVERIFY(WriteInt(settings::kExceptionDialogDefault, storedDefault));
    // Long enough that the key or the close box answers well before the countdown could.
    QVERIFY(WriteInt(settings::kExceptionDialogTimeout, 30));
    CSendExceptionDlg dialog;
    WhenShown(dialog, [how](CSendExceptionDlg& shown) {
        // There may be no focus widget, for example when the platform activates no window. The key
        // then goes to the dialog itself, where QDialog handles Return and Escape.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &shown;
        if (how == "enter")
            PressKey(focus, Qt::Key_Return);
        else if (how == "escape")
            PressKey(focus, Qt::Key_Escape);
        else
            shown.close();
    });
    QCOMPARE(dialog.exec(), answer);
}

void TestSendPrompt::UserAnswerStopsCountdown()
{
    // The default is No and the click below is Yes, so a late default answer would show up as a
    // changed result.
    QVERIFY(WriteInt(settings::kExceptionDialogDefault, 1));
    // With one second to go, a countdown still running would tick within the 1300 ms wait below.
    QVERIFY(WriteInt(settings::kExceptionDialogTimeout, 1));
    CSendExceptionDlg dialog;
    WhenShown(dialog, [](CSendExceptionDlg& shown) { shown.YesButton()->click(); });
    QCOMPARE(dialog.exec(), CSendExceptionDlg::kYes);
    // No tick and no queued default click may change the answer afterwards.
    QTest::qWait(1300);
    QCOMPARE(dialog.result(), CSendExceptionDlg::kYes);
    QCOMPARE(dialog.TimeLeftLabel()->text(), QStringLiteral("1"));
}

void TestSendPrompt::HostRunsRequestsOnUiThreadAndWaits()
{
    CRecordingUi ui;
    QObject context;
    CGuiSendHost host(&context, &ui);
    std::atomic<bool> done{false};
    std::optional<std::string> record;
    // Starts as the opposite of what the UI answers, so the final comparison proves that the
    // answer travelled back to the worker.
    FailureAnswer answer = FailureAnswer::Stop;
    std::optional<std::ptrdiff_t> cursor;
    std::vector<std::string> seenByWorker;
    // The results are plain variables captured by reference. The test reads them only after
    // join(), which makes the worker's writes visible.
    std::thread worker([&] {
        host.ShowSendStatus("Sending to a");
        record = host.GetNextActiveRecord(false);
        // Each request has been carried out when it returns: the worker sees it recorded.
        seenByWorker = ui.calls;
        cursor = host.RunCursor();
        host.SetRunCursor(2);
        host.MarkCurrentRecord(RecordMark::Sent, 1);
        answer = host.AskAfterFailure("b");
        host.ShowMessage("Message Sent!");
        host.ShowTransportNotice("notice");
        (void)host.GetNextActiveRecord(true);
        done = true;
    });
    // Keeps the event loop turning while it waits. Calling join() straight away would deadlock,
    // since the worker blocks on requests that only this thread can carry out.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    worker.join();
    QCOMPARE(record, std::optional<std::string>("a@example.com"));
    QCOMPARE(answer, FailureAnswer::Continue);
    QCOMPARE(seenByWorker, (std::vector<std::string>{"status:Sending to a", "next"}));
    QCOMPARE(cursor, std::optional<std::ptrdiff_t>(7));
    // Transport notices arrive through the same ShowMessage call as ordinary messages, hence
    // "message:notice".
    QCOMPARE(ui.calls, (std::vector<std::string>{"status:Sending to a", "next", "cursor", "setcursor:2", "sent:1", "ask:b",
                                                 "message:Message Sent!", "message:notice", "reset"}));
    QVERIFY(ui.allOnUiThread);
}

void TestSendPrompt::DetachedHostAnswersNoRecordAndStop()
{
    CRecordingUi ui;
    QObject context;
    CGuiSendHost host(&context, &ui);
    // Detached before the worker starts, so no request can slip through to the UI first.
    host.Detach();
    std::atomic<bool> done{false};
    // The record, answer and cursor all start with values other than those expected, so a request
    // that left its result unassigned would fail.
    std::optional<std::string> record = "unchanged";
    FailureAnswer answer = FailureAnswer::Continue;
    std::optional<std::ptrdiff_t> cursor = 1;
    std::thread worker([&] {
        record = host.GetNextActiveRecord(false);
        // No cursor to put back: the run keeps to one session.
        cursor = host.RunCursor();
        host.SetRunCursor(0);
        answer = host.AskAfterFailure("b");
        host.ShowMessage("never shown");
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    worker.join();
    QCOMPARE(record, std::nullopt);
    QCOMPARE(answer, FailureAnswer::Stop);
    QCOMPARE(cursor, std::nullopt);
    // Covers the calls that return nothing as well: neither SetRunCursor nor ShowMessage may reach
    // the UI.
    QVERIFY(ui.calls.empty());
}

void TestSendPrompt::HostOnUiThreadRunsDirectly()
{
    // A blocking queued call to one's own thread would deadlock; the host must not make one.
    CRecordingUi ui;
    QObject context;
    CGuiSendHost host(&context, &ui);
    // No event loop runs during this call, so a request merely queued would never be carried out.
    // Getting the address back shows that the host called the UI directly.
    QCOMPARE(host.GetNextActiveRecord(false), std::optional<std::string>("a@example.com"));
    QCOMPARE(ui.calls, std::vector<std::string>{"next"});
}

// Creates the QApplication that the dialogs and qApp->thread() depend on. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSendPrompt)
#include "tst_sendprompt.moc"
