/*
 * Shows in the status bar which lock keys are on, by asking the X server for its named keyboard
 * indicators. The constructor creates three labels, filters the whole application's events where
 * an X11 display exists, and fills the labels once. From then on the filter calls Refresh after
 * lock key releases and activations. No state is kept between reads: Refresh asks the display
 * again and rewrites all three labels. Without an X11 display the states stay false and the labels
 * blank.
 */
#include "app/keyindicators.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

#ifdef QUILLERY_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (None, Bool, Status) clash with Qt's names, so it comes after every Qt header.
#include <X11/XKBlib.h>
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef None
#undef Bool
#undef Status
#endif

namespace {

struct LockStates {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

#ifdef QUILLERY_HAVE_X11
Display* X11Display()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

bool IndicatorOn(Display* display, const char* name)
{
    int on = 0;
    // With True the atom is only looked up, not created, so a name unknown to the server gives 0
    // and counts as off.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0L)
        return false;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr))
        return false;
    return on != 0;
}
#endif

LockStates ReadLockStates()
{
    LockStates states;
#ifdef QUILLERY_HAVE_X11
    if (Display* display = X11Display()) {
        states.caps = IndicatorOn(display, "Caps Lock");
        states.num = IndicatorOn(display, "Num Lock");
        states.scroll = IndicatorOn(display, "Scroll Lock");
    }
#endif
    return states;
}

QLabel* NewIndicator(QStatusBar* statusBar, const QString& text)
{
    auto* label = new QLabel(statusBar);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    // Wide enough for the text, so the bar does not jump when a lock changes.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 12);
    // Kept as a property because Show empties the label's own text while the lock is off.
    label->setProperty("indicatorText", text);
    label->setAccessibleName(text);
    statusBar->addPermanentWidget(label);
    return label;
}

void Show(QLabel* label, bool on)
{
    label->setText(on ? label->property("indicatorText").toString() : QString());
}

}  // namespace

CKeyIndicators::CKeyIndicators(QStatusBar* statusBar)
    : QObject(statusBar)
    , m_pCaps(NewIndicator(statusBar, QStringLiteral("CAP")))
    , m_pNum(NewIndicator(statusBar, QStringLiteral("NUM")))
    , m_pScroll(NewIndicator(statusBar, QStringLiteral("SCRL")))
{
    // The filter sees the events of every object in the GUI thread, so it is left out where there
    // is no state to read.
    if (PlatformReportsLocks())
        qApp->installEventFilter(this);
    Refresh();
}

bool CKeyIndicators::PlatformReportsLocks()
{
#ifdef QUILLERY_HAVE_X11
    return X11Display() != nullptr;
#else
    return false;
#endif
}

void CKeyIndicators::Refresh()
{
    const LockStates states = ReadLockStates();
    Show(m_pCaps, states.caps);
    Show(m_pNum, states.num);
    Show(m_pScroll, states.scroll);
}

bool CKeyIndicators::eventFilter(QObject* watched, QEvent* event)
{
    // The locks change by key presses, or elsewhere while the program is in the background.
    switch (event->type()) {
    // Read on release: XKB clears a lock when its key comes up again, so a read on the press could
    // still see the old state.
    case QEvent::KeyRelease:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            Refresh();
            break;
        default:
            break;
        }
        break;
    case QEvent::ApplicationActivate:
    case QEvent::WindowActivate:
        Refresh();
        break;
    default:
        break;
    }
    // The base class returns false, so the watched object still receives the event.
    return QObject::eventFilter(watched, event);
}
