#include "app/quilleryapp.h"

#include <string>

#include "app/mainframe.h"
#include "common/messagebox.h"
#include "common/tooltipsetting.h"
#include "run/maillock.h"
#include "settings/settingsaccess.h"

namespace {

// The lock is a file that every running copy opens by the same name; "creating" it means
// the file can be opened or made. Someone else holding it is fine, so a single try that
// fails only with Error means the lock cannot be had at all.
bool MailLockUsable()
{
    CMailLock probe;
    std::string error;
    return AcquireMailLock(probe, 0, {}, &error) != MailLockResult::Error;
}

}  // namespace

CQuilleryApp::CQuilleryApp() = default;

CQuilleryApp::~CQuilleryApp() = default;

bool CQuilleryApp::InitInstance(const QStringList& arguments)
{
    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->LoadRecentFiles();

    if (arguments.isEmpty()) {
        m_pMainFrame->NewDocument();
    } else if (!m_pMainFrame->OpenDocumentFile(arguments.constFirst())) {
        m_pMainFrame.reset();
        return false;
    }

    m_pMainFrame->showMaximized();

    // Every start puts the time-out back, so a value edited by hand lasts one session.
    (void)WriteInt(settings::kMailMutexTimeout, settings::kMailMutexTimeout.defaultValue);

    if (!MailLockUsable()) {
        ShowMessage(m_pMainFrame.get(), QStringLiteral("Could not initialize the mail mutex."),
                    QMessageBox::Critical);
        m_pMainFrame.reset();
        return false;
    }
    return true;
}
