// libFuzzer target: the document reader on arbitrary bytes must fail cleanly or succeed, and
// whatever it accepts must store back to bytes it accepts again with the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/documentfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CDocumentData document;
    if (!LoadDocument(bytes, document)) return 0;
    document.records.TakeLoadedRecords();

    const std::string stored = StoreDocument(document);
    CDocumentData again;
    if (!LoadDocument(stored, again)) std::abort();
    again.records.TakeLoadedRecords();
    if (again.subject != document.subject || again.body != document.body ||
        again.fieldNames != document.fieldNames || again.records.Records().size() != document.records.GetCount())
        std::abort();
    return 0;
}
