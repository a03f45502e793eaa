#include "app/recordcommandwiring.h"

#include <QAction>
#include <algorithm>
#include <functional>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
#include "document/documentundo.h"
#include "document/quillerydoc.h"
#include "recordfiles/csvfilecommands.h"
#include "recordfiles/recordfilecommands.h"
#include "recordfiles/recordlistcommands.h"

void ConnectRecordCommands(CMainFrame* mainFrame)
{
    using namespace command;
    const std::pair<int, std::function<void(CQuilleryDoc*)>> commands[] = {
        {kClearRecords, OnClearRecords},
        {kClearDataFields, OnClearDataFields},
        {kActivateAllRecords, [](CQuilleryDoc* doc) { OnSetAllRecordsActive(doc, true); }},
        {kDeactivateAllRecords, [](CQuilleryDoc* doc) { OnSetAllRecordsActive(doc, false); }},
        {kInvertAllRecords, OnInvertAllRecords},
        {kDeactivateDuplicateRecords, OnDeactivateDuplicateRecords},
        {kSortRecords, OnSortRecords},
        {kDiscardDeactivatedRecords, OnDiscardDeactivatedRecords},
        {kDiscardBlankRecords, OnDiscardBlankRecords},
        {kAppendRecords, OnAppendRecords},
        {kImportRecords, OnImportRecords},
        {kExportRecords, OnExportRecords},
        {kImportCsv, OnImportCsv},
        {kAppendCsv, OnAppendCsv},
        {kExportCsv, OnExportCsv},
    };
    // The commands that put other records in place of the document's ask first.
    const int replacing[] = {kClearRecords, kImportRecords, kImportCsv};
    for (const auto& [id, handler] : commands) {
        QAction* action = mainFrame->Action(id);
        const bool asks = std::find(std::begin(replacing), std::end(replacing), id) != std::end(replacing);
        // The step is named after the command: "&Sort Records..." gives "Sort Records".
        const QString stepName = action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")).section(QLatin1Char('\t'), 0, 0);
        // Commands of a document window: without one (keys pressed in an empty frame) they do
        // nothing, and their menus are not shown then anyway.
        QObject::connect(action, &QAction::triggered, mainFrame, [mainFrame, handler, asks, stepName] {
            CChildFrame* frame = mainFrame->ActiveChildFrame();
            if (!frame)
                return;
            CQuilleryDoc* doc = frame->Document();
            doc->CommitRecordEdit();
            if (asks && !ConfirmReplaceRecords(doc))
                return;
            RecordUndoStep(doc, stepName, [&] { handler(doc); });
        });
        action->setEnabled(true);
    }
}
