/*
 * Keeps one process-wide list of names, replaced whole by Refill and handed out by reference, so a
 * reference from Names() shows later refills.
 */
#include "editor/fieldnametable.h"

namespace {

std::vector<std::string>& Table()
{
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void FieldNameTable::Refill(const std::vector<std::string>& fieldEntries)
{
    // 130 entries are cut to 100; 30 are all kept.
    const std::size_t count = fieldEntries.size() < kCapacity ? fieldEntries.size() : kCapacity;
    Table().assign(fieldEntries.begin(), fieldEntries.begin() + static_cast<std::ptrdiff_t>(count));
}

const std::vector<std::string>& FieldNameTable::Names()
{
    return Table();
}
