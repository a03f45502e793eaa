#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QPushButton;

// The Send Exception prompt: after a record failed all its attempts it asks whether the run goes
// on ("Yes") or stops ("No"), and answers its default by itself when the countdown reaches 0.
//
// Opening it reads "Send Options"/"Exception Dialog Default" (0 = Yes, anything else = No) and
// "Exception Dialog Timeout" (seconds, default 0, raised to at least 1) and writes both back.
// Enter chooses the default button; Esc and the close box answer No. Call SetAddress before
// exec(); exec() returns kYes or kNo. The caller runs ApplyToolTipSetting afterwards.
class CSendExceptionDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kYes = 1;
    static constexpr int kNo = 2;
    // The countdown's timer number; ticks of any other timer are ignored.
    static constexpr int kCountdownTimer = 1000;
    static constexpr int kCountdownPeriodMs = 1000;

    explicit CSendExceptionDlg(QWidget* parent = nullptr);
    ~CSendExceptionDlg() override;

    // The failed record's address (bytes), shown in the message.
    void SetAddress(const std::string& address) { m_strAddress = address; }
    // Why the last attempt failed (the step and the server's words), shown on a line under the
    // message; empty shows nothing.
    void SetReason(const std::string& reason) { m_strReason = reason; }

    // Dialog data, filled when the dialog opens.
    QString m_strDefault;      // caption of the default button
    QString m_strSecondsLeft;  // decimal number
    int m_nDefault = 0;        // 0 = Yes (continue), else No (stop)

    // The controls, for tests and screenshots.
    QLabel* MessageLabel() const { return m_pMessage; }
    QLabel* DefaultLabel() const { return m_pDefaultValue; }
    QLabel* TimeLeftLabel() const { return m_pTimeValue; }
    QPushButton* YesButton() const { return m_pYes; }
    QPushButton* NoButton() const { return m_pNo; }

public slots:
    // Esc and the close box: No, whatever the default.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildLayout();
    void InitDialog();
    void Answer(int answer);

    std::string m_strAddress;
    std::string m_strReason;
    QLabel* m_pMessage;
    QLabel* m_pDefaultValue;
    QLabel* m_pTimeValue;
    QPushButton* m_pYes;
    QPushButton* m_pNo;
    // Qt numbers its timers itself; this is the one standing for kCountdownTimer.
    int m_countdownTimerId = 0;
    bool m_bInitialized = false;
    bool m_bAnswered = false;
};
