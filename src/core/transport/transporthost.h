#pragma once

#include <string>

// What the transport needs from its front end: a way to tell the user something and wait until
// they have seen it (a message box in the GUI, a line on stderr in the CLI). Called on the
// sending thread.
class CTransportHost {
public:
    virtual ~CTransportHost() = default;

    // text is complete and may contain LF; returns once the user has been told.
    virtual void ShowTransportNotice(const std::string& text) = 0;
};
