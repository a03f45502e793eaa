/*
 * Opens a library at its first symbol lookup and locates the program's own modules on disk. The
 * single open attempt, failed or not, settles the handle and error text that later lookups from
 * any thread share. ModulePath builds its candidates from the folder of the running executable.
 */
#include "fileio/sharedlibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

void* CSharedLibrary::Symbol(const char* name, std::string* error)
{
    std::call_once(m_opened, [this] {
        m_handle = ::dlopen(m_name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = ::dlerror();
            m_openError = reason ? reason : "cannot load " + m_name;
        }
    });
    if (!m_handle) {
        if (error)
            *error = m_openError;
        return nullptr;
    }
    void* found = ::dlsym(m_handle, name);
    if (!found && error)
        *error = m_name + " has no " + name;
    return found;
}

std::string ModulePath(const std::string& fileName)
{
    std::vector<char> buffer(4096);
    ssize_t length = -1;
    for (;;) {
        length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink cuts a long path without an error, so a result that fills all 4096 bytes may be
        // incomplete and is read again with 8192.
        if (length < 0 || static_cast<std::size_t>(length) < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::string folder = length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    const std::string candidates[] = {folder + fileName, folder + QUILLERY_MODULE_DIR "/" + fileName};
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), R_OK) == 0)
            return path;
    }
    return candidates[0];
}
