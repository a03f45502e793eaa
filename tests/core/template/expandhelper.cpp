/*
 * Runs one template through a fresh expander with width 0, which turns line formatting off, and
 * copies text and attachments out before that expander is destroyed.
 */
#include "expandhelper.h"

#include "template/templateexpander.h"

ExpandOutcome ExpandUnformatted(const std::string& templateText, const FieldMap& fields,
                                CMemoryFileSource& files)
{
    CTemplateExpander expander(files);
    expander.SetTemplate(templateText, 0, fields);
    expander.ClearResult();
    expander.Expand();
    ExpandOutcome outcome{expander.GetResult(), {}};
    for (const CAttachment& entry : expander.GetAttachments())
        outcome.attachments.emplace_back(entry.description, entry.path);
    return outcome;
}
