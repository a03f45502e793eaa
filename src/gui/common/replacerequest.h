#pragma once

#include <string>

// What the Replace dialog holds when a pane is asked to replace one occurrence.
struct CReplaceRequest {
    std::string findText;
    bool forward = true;
    bool matchCase = false;
    std::string replacement;
};
