#pragma once

#include <map>
#include <string>

// One record's field values keyed by field name, exactly as written (case-sensitive).
using FieldMap = std::map<std::string, std::string>;
