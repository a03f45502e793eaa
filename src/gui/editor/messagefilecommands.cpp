#include "editor/messagefilecommands.h"

#include <string>

#include "document/quillerydoc.h"
#include "editor/textfiledialogs.h"
#include "recordfiles/messagefile.h"

void ImportMessage(CQuilleryDoc* doc)
{
    std::string text;
    if (!LoadTextFromFile(doc->Window(), text))
        return;
    std::string subject = doc->Subject();
    std::string message;
    if (ParseMessageFile(text, subject, message))
        doc->SetSubject(subject);
    doc->SetBody(message);
    doc->SetModifiedFlag();
}

void ExportMessage(CQuilleryDoc* doc)
{
    (void)SaveTextToFile(doc->Window(), BuildMessageFile(doc->Subject(), doc->Body()));
}
