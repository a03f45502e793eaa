/*
 * Filters a menu's mouse events and copies the status tip of the disabled item under the pointer
 * to the status bar. A flag records that the filter put its text there, so leaving or closing the
 * menu clears the bar only while that flag is set.
 */
#include "app/disabledprompts.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>

namespace {

class CDisabledPromptFilter : public QObject {
public:
    CDisabledPromptFilter(QMenu* menu, QStatusBar* statusBar)
        : QObject(menu)
        , m_pMenu(menu)
        , m_pStatusBar(statusBar)
    {
        connect(menu, &QMenu::aboutToHide, this, &CDisabledPromptFilter::TakeBack);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            const QAction* action = m_pMenu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (action && !action->isEnabled() && !action->statusTip().isEmpty()) {
                // Moves within one item keep arriving; the comparison avoids showing the same text
                // again.
                if (m_pStatusBar && m_pStatusBar->currentMessage() != action->statusTip())
                    m_pStatusBar->showMessage(action->statusTip());
                m_bShowing = true;
            } else {
                // An enabled item shows its own prompt; nothing else may keep the stale one.
                if (m_bShowing && (!action || action->statusTip().isEmpty()))
                    TakeBack();
                // On an enabled item with a tip the flag drops without clearing, which leaves that
                // item's prompt standing.
                m_bShowing = false;
            }
        } else if (event->type() == QEvent::Leave) {
            TakeBack();
        }
        return false;
    }

private:
    void TakeBack()
    {
        if (m_bShowing && m_pStatusBar)
            m_pStatusBar->clearMessage();
        m_bShowing = false;
    }

    QMenu* m_pMenu;
    QPointer<QStatusBar> m_pStatusBar;
    bool m_bShowing = false;
};

}  // namespace

void ShowPromptsOfDisabledItems(QMenu* menu, QStatusBar* statusBar)
{
    // The menu is the filter's parent and deletes it.
    menu->installEventFilter(new CDisabledPromptFilter(menu, statusBar));
}
