#pragma once

#include <string>
#include <vector>

// Writing CSV text (RFC 4180): a field is quoted when it holds the separator, a double quote,
// CR or LF, with each double quote doubled; every row ends with CR LF. A row of one empty field
// is written as "" so that it does not read back as an empty line.

void AppendCsvRow(std::string& out, const std::vector<std::string>& fields, char separator);

std::string WriteCsv(const std::vector<std::vector<std::string>>& rows, char separator);
