#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The program-wide table of field names that the tag dialogs (and the record dialogs that sort
// or export by field) fill their field choices from. It holds at most kCapacity names: a
// data-field list with more entries fills it with its first kCapacity names and the rest are
// not offered. GUI thread only.
class FieldNameTable {
public:
    static constexpr std::size_t kCapacity = 100;

    // Replaces the table with the entries of a data-field list, in list order, empty names
    // included, cut to the first kCapacity.
    static void Refill(const std::vector<std::string>& fieldEntries);

    static const std::vector<std::string>& Names();
    static std::size_t Count() { return Names().size(); }
};
