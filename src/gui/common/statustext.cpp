/*
 * Paints through repaint() because a mere update would wait for the event loop.
 */
#include "common/statustext.h"

#include <QMainWindow>
#include <QStatusBar>

void ShowStatusText(QMainWindow* window, const QString& text)
{
    window->statusBar()->showMessage(text);
    window->statusBar()->repaint();
}
