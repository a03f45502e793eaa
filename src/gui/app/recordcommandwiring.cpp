#include "app/recordcommandwiring.h"

#include <QAction>
#include <functional>

#include "app/childframe.h"
#include "app/commandids.h"
#include "app/mainframe.h"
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
    for (const auto& [id, handler] : commands) {
        QAction* action = mainFrame->Action(id);
        // Commands of a document window: without one (keys pressed in an empty frame) they do
        // nothing, and their menus are not shown then anyway.
        QObject::connect(action, &QAction::triggered, mainFrame, [mainFrame, handler] {
            if (CChildFrame* frame = mainFrame->ActiveChildFrame())
                handler(frame->Document());
        });
        action->setEnabled(true);
    }
}
