#include "fileio/sharedlibrary.h"

#include <dlfcn.h>

void* CSharedLibrary::Symbol(const char* name, std::string* error)
{
    std::call_once(m_opened, [this] {
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* reason = ::dlerror();
            m_openError = reason ? reason : std::string("cannot load ") + m_soname;
        }
    });
    if (!m_handle) {
        if (error)
            *error = m_openError;
        return nullptr;
    }
    void* found = ::dlsym(m_handle, name);
    if (!found && error)
        *error = std::string(m_soname) + " has no " + name;
    return found;
}
