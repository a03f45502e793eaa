#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class CChildFrame;
class CRecordListBox;
class CSendExceptionDlg;

// Answers the modal windows a mailing run opens while a test waits: every message box is
// recorded and closed with OK; a Send Exception prompt is recorded, handed to `onPrompt` once
// and then answered as `prompt` says (or left to count down); any other dialog is recorded by
// class name and rejected.
class QMessageBox;

class CModalResponder : public QObject {
    Q_OBJECT
public:
    enum class Prompt { CountDown, Yes, No };

    explicit CModalResponder(Prompt prompt = Prompt::CountDown);

    QStringList messages;       // message box texts, in order
    QStringList prompts;        // prompt messages, in order
    QStringList otherDialogs;   // class names
    // Captions of the message boxes and whether each window was modal over the main window.
    QStringList captions;
    bool allOverMainWindow = true;
    QWidget* mainWindow = nullptr;
    std::function<void(CSendExceptionDlg&)> onPrompt;
    // Answers a message box itself when it returns true (after its text was recorded).
    std::function<bool(QMessageBox&)> onMessageBox;

private:
    void Poll();

    Prompt m_prompt;
    QTimer m_timer;
    QPointer<QWidget> m_lastPrompt;
};

// The core document file at `path` with its records taken over; false when it cannot be read.
struct LoadedRecords {
    bool ok = false;
    std::vector<int> active;
    std::vector<int> sent;
};
LoadedRecords LoadRecordMarks(const std::string& path, bool applyJournal);

// The settings of a quick run against a local server: one attempt, no pause, no question before
// Send, a short socket timeout and the prompt after a failure counting down `promptSeconds`.
// False when a key cannot be written.
[[nodiscard]] bool WriteQuickRunSettings(int promptSeconds);

// The record list of a document window, and the marks of its records in order (sent or active).
CRecordListBox* RecordListOf(CChildFrame* child);
std::vector<int> RecordMarks(CChildFrame* child, bool sent);
