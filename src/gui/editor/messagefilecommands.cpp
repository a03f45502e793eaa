/*
 * Moves subject and body between a document and a text file. Import loads and parses into local
 * strings and touches the document only in the final EditMessage call, so a failed load leaves it
 * alone.
 */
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
    // Without a subject line the subject stays as it is.
    ParseMessageFile(text, subject, message);
    doc->EditMessage(subject, message, QStringLiteral("Import Message"));
}

void ExportMessage(CQuilleryDoc* doc)
{
    (void)SaveTextToFile(doc->Window(), BuildMessageFile(doc->Subject(), doc->Body()));
}
