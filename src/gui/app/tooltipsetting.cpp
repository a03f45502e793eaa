#include "app/tooltipsetting.h"

#include <QEvent>
#include <QObject>
#include <atomic>

namespace {

std::atomic<bool> g_toolTipsActive{true};

// Qt has no shared tool-tip control; a filter that swallows tool-tip events while the
// switch is off gives the same effect for every widget of the program.
class CToolTipSwitch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip && !g_toolTipsActive.load())
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool ToolTipsActive()
{
    return g_toolTipsActive.load();
}

void InstallToolTipSwitch(QObject* application)
{
    application->installEventFilter(new CToolTipSwitch(application));
}
