/*
 * Checks one document and reports on stdout. Arguments are parsed first, then the document is
 * loaded and the journal applied to its records, and these join the stored or given sender in a
 * single check input. Findings come before the summary line, and the exit code tells a script
 * whether there were problems.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "clicommon.h"
#include "clipreflight.h"
#include "run/markjournal.h"
#include "settings/transportsettings.h"

int RunCheck(const std::vector<std::string>& args)
{
    CliArguments parsed;
    if (!ParseOrReport("check", args, {{"max-size", true}, {"sender", true}}, 1, 1, parsed))
        return kExitUsage;
    std::optional<std::uint64_t> maxSize;
    // A minimum of 1 refuses "--max-size 0"; without the option maxSize stays empty.
    if (!ParseNumberOption(parsed, "max-size", "check", 1, maxSize))
        return kExitUsage;
    const std::string& documentPath = parsed.positional[0];
    CDocumentData document;
    if (!LoadCliDocument(documentPath, document, false))
        return kExitUsage;
    // The records a run would take: marks an unfinished run left in the journal count.
    (void)ApplyMarkJournal(documentPath, document.records);

    std::string server;
    std::string sender;
    (void)LoadTransportSettings(server, sender);
    sender = parsed.Value("sender").value_or(sender);
    const MailingCheckResult result = CheckMailing(document.records.Records(), MakeCheckInput(document, sender, maxSize));
    PrintFindings(stdout, result.findings);
    // With 10 records checked and 3 with problems, the line says 7 ready and the exit code is
    // kExitProblems.
    const std::size_t problems = result.ProblemRecords().size();
    std::printf("%zu active records checked: %zu ready, %zu with problems.\n", result.checkedCount,
                result.checkedCount - problems, problems);
    // Buffered output may fail only when flushed, so a full disk must not end as kExitOk.
    if (std::fflush(stdout) != 0)
        return kExitUsage;
    return problems > 0 ? kExitProblems : kExitOk;
}
