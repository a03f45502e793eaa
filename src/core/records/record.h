#pragma once

#include <cstdint>
#include <string>

// One recipient: the record line (field values joined by the separator) and its two marks.
// The marks are 32-bit integers used as truth values because the document file stores them so.
struct CRecord {
    std::string text;
    std::int32_t active = 1;
    std::int32_t sent = 0;
};
