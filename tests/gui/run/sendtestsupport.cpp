/*
 * Helpers for tests that carry out a real mailing run. CModalResponder polls on a timer, which
 * keeps firing inside the nested event loop of a modal window, and records and answers whatever
 * window is active. It works from construction to destruction, so a test creates it just around
 * the wait it is meant for. The remaining functions write the settings of a quick run and read the
 * record marks, either from an open window or from a saved file.
 */
#include "sendtestsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/childframe.h"
#include "document/documentdata.h"
#include "document/documentfile.h"
#include "run/markjournal.h"
#include "records/destinationsview.h"
#include "records/recordlistbox.h"
#include "run/sendexceptiondlg.h"
#include "settings/settingsaccess.h"

CModalResponder::CModalResponder(Prompt prompt)
    : m_prompt(prompt)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CModalResponder::Poll);
    m_timer.start();
}

void CModalResponder::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // Once false this stays false, so a single window with another parent is enough. Without a
    // mainWindow nothing is checked.
    if (mainWindow && modal->parentWidget() != mainWindow)
        allOverMainWindow = false;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages.append(box->text());
        captions.append(box->windowTitle());
        // A handler that returns true must also close the box, or the next tick 20 ms later
        // records it again.
        if (onMessageBox && onMessageBox(*box))
            return;
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        return;
    }
    if (auto* prompt = qobject_cast<CSendExceptionDlg*>(modal)) {
        // A prompt left to count down is met again on every tick; remembering it keeps it recorded
        // once. The QPointer turns null when the prompt is destroyed, so a later prompt at the
        // same address still counts as new.
        if (m_lastPrompt == prompt)
            return;
        m_lastPrompt = prompt;
        prompts.append(prompt->MessageLabel()->text());
        if (onPrompt)
            onPrompt(*prompt);
        if (m_prompt == Prompt::Yes)
            prompt->YesButton()->click();
        else if (m_prompt == Prompt::No)
            prompt->NoButton()->click();
        return;
    }
    otherDialogs.append(QString::fromLatin1(modal->metaObject()->className()));
    modal->close();
}

LoadedRecords LoadRecordMarks(const std::string& path, bool applyJournal)
{
    LoadedRecords result;
    CDocumentData data;
    if (!LoadDocumentFile(path, data))
        return result;
    data.records.TakeLoadedRecords();
    // Only the Error status fails the load. On any failure `ok` stays false and both lists are
    // empty.
    if (applyJournal && ApplyMarkJournal(path, data.records) == JournalStatus::Error)
        return result;
    for (const CRecord& record : data.records.Records()) {
        result.active.push_back(record.active);
        result.sent.push_back(record.sent);
    }
    result.ok = true;
    return result;
}

bool WriteQuickRunSettings(int promptSeconds)
{
    using namespace settings;
    return WriteInt(kRetryCount, 1) && WriteInt(kSleepTime, 0) && WriteInt(kExceptionDialogDefault, 0) &&
           WriteInt(kExceptionDialogTimeout, promptSeconds) && WriteInt(kSocketTimeout, 10) &&
           WriteInt(kConfirmSend, 0);
}

CRecordListBox* RecordListOf(CChildFrame* child)
{
    return child->Panes().destinations->findChild<CRecordListBox*>();
}

std::vector<int> RecordMarks(CChildFrame* child, bool sent)
{
    std::vector<int> marks;
    for (const CRecord& record : RecordListOf(child)->List().Records())
        marks.push_back(sent ? record.sent : record.active);
    return marks;
}
