#pragma once

#include <string>

// A temporary folder for one test, with QUILLERY_SETTINGS_FILE and QUILLERY_LOCK_FILE pointing
// into it, so a test never touches the user's settings or the machine's mail lock.
class CRunTestFolder {
public:
    CRunTestFolder();
    ~CRunTestFolder();
    CRunTestFolder(const CRunTestFolder&) = delete;
    CRunTestFolder& operator=(const CRunTestFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::string LockPath() const { return File("mail.lock"); }

private:
    std::string m_path;
};
