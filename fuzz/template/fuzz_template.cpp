// Expands random templates against a random field map and random files, and checks what must
// hold for any input: the scan stops, formatting loses no text and bounds every line, and
// no description outgrows its limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "template/attachmentlist.h"
#include "template/lineformatter.h"
#include "template/memoryfilesource.h"
#include "template/tagscanner.h"
#include "template/templateexpander.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string WithoutBreakCharacters(const std::string& text)
{
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n')
            kept += c;
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange<int>(-2, 100);

    FieldMap fields;
    const char* const names[] = {"A", "First Name", "", "Age"};
    for (const char* name : names)
        if (input.ConsumeBool())
            fields[name] = input.ConsumeRandomLengthString(64);
    fields[input.ConsumeRandomLengthString(16)] = input.ConsumeRandomLengthString(64);

    CMemoryFileSource files;
    const char* const paths[] = {"a.txt", "b", ""};
    for (const char* path : paths)
        if (input.ConsumeBool())
            files.SetFile(path, input.ConsumeRandomLengthString(256));

    const std::string templateText = input.ConsumeRemainingBytesAsString();

    CTemplateExpander expander(files);
    expander.SetTemplate(templateText, width, fields);
    expander.ClearResult();
    expander.Expand();
    const std::string result = expander.GetResult();
    for (const CAttachment& entry : expander.GetAttachments())
        Check(entry.description.size() <= CAttachmentList::kMaxDescriptionLength);

    // The same result in two steps, so that formatting can be checked against its input.
    CAttachmentList attachments;
    std::string scanned;
    ScanTags(templateText, &fields, files, attachments, scanned);
    Check(attachments.GetCount() == expander.GetAttachments().GetCount());
    if (width < 1) {
        Check(result == scanned);
        return 0;
    }
    Check(WithoutBreakCharacters(result) == WithoutBreakCharacters(scanned));
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= result.size(); ++i) {
        if (i == result.size() || result[i] == '\n') {
            Check(i - lineStart <= static_cast<std::size_t>(width) + 1);
            lineStart = i + 1;
        }
    }
    if (templateText.find('<') == std::string::npos)
        Check(scanned == templateText);
    return 0;
}
