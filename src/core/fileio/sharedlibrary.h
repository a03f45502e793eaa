#pragma once

#include <mutex>
#include <string>

// A shared library opened at its first use instead of at start-up: for the libraries only some
// runs need (file types of attachments, Markdown, the secret store), so every other run loads
// and relocates fewer. It stays loaded for the life of the process. Thread-safe.
class CSharedLibrary {
public:
    // soname: the name the library is installed under, such as "libmagic.so.1".
    explicit CSharedLibrary(const char* soname) : m_soname(soname) {}

    // The function `name` of the library, of the type `Function` (as decltype(name) gives it);
    // null when the library or the function cannot be found, and *error then says why.
    template <class Function>
    [[nodiscard]] Function* Find(const char* name, std::string* error = nullptr)
    {
        return reinterpret_cast<Function*>(Symbol(name, error));
    }

private:
    void* Symbol(const char* name, std::string* error);

    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle = nullptr;
    std::string m_openError;
};
