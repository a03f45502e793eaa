#include "editor/messagefilecommands.h"

#include <string>

#include "document/quillerydoc.h"
#include "editor/messageview.h"
#include "editor/textfiledialogs.h"
#include "recordfiles/messagefile.h"

void ImportMessage(CQuilleryDoc* doc)
{
    CMessageView* view = doc->Panes().message;
    std::string text;
    if (!LoadTextFromFile(view, text))
        return;
    std::string subject = view->Subject();
    std::string message;
    if (ParseMessageFile(text, subject, message))
        view->SetSubject(subject);
    view->SetBody(message);
    doc->SetModifiedFlag();
}

void ExportMessage(CQuilleryDoc* doc)
{
    CMessageView* view = doc->Panes().message;
    (void)SaveTextToFile(view, BuildMessageFile(view->Subject(), view->Body()));
}
