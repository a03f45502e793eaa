#pragma once

class CChildFrame;
class QWidget;

// Send Test...: the mail of the record at the caret of `child`'s record list (or, when the caret
// is on no record with text, of the first active record with text) goes once to an address the
// user gives (default: the sender), with the transport settings of a run. Nothing of the
// document changes: no mark, no journal, no modified flag. The mail is checked first; with
// findings the user decides whether it goes anyway. The result is told in a message box.
// While the mail is on its way the user interface keeps running.
void RunSendTest(QWidget* parent, CChildFrame* child);
