/*
 * Makes a fresh folder for each object, points two environment variables into it, and clears both
 * and removes the folder on destruction.
 */
#include "testenvironment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

CRunTestFolder::CRunTestFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillery-run-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // File and LockPath build on m_path, so it must be set before they are called.
    m_path = pattern;
    setenv("QUILLERY_SETTINGS_FILE", File("settings.ini").c_str(), 1);
    setenv("QUILLERY_LOCK_FILE", LockPath().c_str(), 1);
}

CRunTestFolder::~CRunTestFolder()
{
    unsetenv("QUILLERY_SETTINGS_FILE");
    unsetenv("QUILLERY_LOCK_FILE");
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
