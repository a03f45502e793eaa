#pragma once

#include <QObject>

class QLabel;
class QStatusBar;

// The status bar's Caps Lock, Num Lock and Scroll Lock indicators ("CAP", "NUM", "SCRL"):
// each shows its text while its lock is on and is blank otherwise. The lock states can be
// read on X11 only; on other platforms (Wayland, offscreen) the indicators stay blank.
class CKeyIndicators : public QObject {
    Q_OBJECT
public:
    // Adds the three indicators to the right end of `statusBar`.
    explicit CKeyIndicators(QStatusBar* statusBar);

    // True when the platform lets the program read the lock states.
    static bool PlatformReportsLocks();

    // Reads the states again and updates the indicators.
    void Refresh();

    QLabel* CapsIndicator() const { return m_pCaps; }
    QLabel* NumIndicator() const { return m_pNum; }
    QLabel* ScrollIndicator() const { return m_pScroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_pCaps;
    QLabel* m_pNum;
    QLabel* m_pScroll;
};
