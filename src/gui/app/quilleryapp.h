#pragma once

#include <QStringList>
#include <memory>

class CMainFrame;

// The program's start-up and shut-down around one main frame. The QApplication itself is
// made by main() (and by the tests) before this object.
class CQuilleryApp {
public:
    CQuilleryApp();
    ~CQuilleryApp();

    // Starts the program: recent-file list, main frame (accepting dropped files), the
    // command line (`arguments` without the program name: none opens a new document
    // "Message1", the first one is opened as a document), the maximised main window,
    // "MailMutex"/"Timeout" set to 30000, and the check that the mail lock can be used.
    // Returns false when the program must end: the named document cannot be opened, or the
    // mail lock cannot be created ("Could not initialize the mail mutex."). The user has
    // been told why.
    bool InitInstance(const QStringList& arguments);

    // Null before InitInstance.
    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }

private:
    std::unique_ptr<CMainFrame> m_pMainFrame;
};
