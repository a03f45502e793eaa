#include "common/tooltipsetting.h"

#include <QEvent>
#include <QObject>
#include <atomic>

#include "settings/settingsaccess.h"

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

void ApplyToolTipSetting()
{
    const bool active = ReadInt(settings::kIsToolTipsActive) != 0;
    g_toolTipsActive.store(active);
    // The key exists from now on and holds exactly 0 or 1; a failed write only means the
    // next read falls back to the default, so there is nothing to report.
    (void)WriteInt(settings::kIsToolTipsActive, active ? 1 : 0);
}

bool ToolTipsActive()
{
    return g_toolTipsActive.load();
}

void InstallToolTipSwitch(QObject* application)
{
    application->installEventFilter(new CToolTipSwitch(application));
}
