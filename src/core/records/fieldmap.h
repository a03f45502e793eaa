#pragma once

#include <functional>
#include <map>
#include <string>

// One record's field values keyed by field name, exactly as written (case-sensitive). Names are
// looked up as they stand in a template (std::less<>), without a copy into a key string.
using FieldMap = std::map<std::string, std::string, std::less<>>;
