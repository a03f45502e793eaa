/*
 * Watches a window for dragged files and starts a CSV import for the first suitable local one.
 * AcceptCsvDrops puts a filter object on the window; the filter accepts drag and drop events that
 * carry such a file and lets others pass on. The import is queued on the event loop, as one undo
 * step, instead of running inside the drop.
 */
#include "recordfiles/csvdrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "document/quillerydoc.h"
#include "document/documentundo.h"
#include "recordfiles/csvfilecommands.h"

namespace {

// The first local CSV file among the dropped ones, or an empty string.
QString DroppedCsvFile(const QMimeData* mime)
{
    if (!mime->hasUrls())
        return QString();
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && IsDroppableCsvFile(url.toLocalFile()))
            return url.toLocalFile();
    }
    return QString();
}

class CCsvDropFilter : public QObject {
public:
    CCsvDropFilter(QWidget* window, CQuilleryDoc* doc)
        : QObject(window)
        , m_pWindow(window)
        , m_pDoc(doc)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_pWindow)
            return false;
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedCsvFile(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = DroppedCsvFile(drop->mimeData());
            if (path.isEmpty())
                return false;
            drop->acceptProposedAction();
            // The dialogs are modal: they open once the drag has ended.
            QTimer::singleShot(0, m_pWindow, [doc = m_pDoc, path] {
                // The captured QPointer turns null if the document is destroyed before the timer
                // fires. The window is the timer's context, so its destruction cancels the call.
                if (doc)
                    RecordUndoStep(doc, QStringLiteral("Drop CSV"), [&] { DropCsvFile(doc, path); });
            });
            return true;
        }
        return false;
    }

private:
    QWidget* m_pWindow;
    QPointer<CQuilleryDoc> m_pDoc;
};

}  // namespace

void AcceptCsvDrops(QWidget* window, CQuilleryDoc* doc)
{
    window->setAcceptDrops(true);
    // The window is the filter's parent and deletes it.
    window->installEventFilter(new CCsvDropFilter(window, doc));
}
