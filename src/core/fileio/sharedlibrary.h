#pragma once

#include <mutex>
#include <string>
#include <utility>

// A shared library opened at its first use instead of at start-up: for the libraries only some
// runs need (file types of attachments, Markdown, the secret store, and Quillery's own modules
// for the standard form and TLS), so every other run loads and relocates fewer. It stays loaded for the life of the process. Thread-safe.
class CSharedLibrary {
public:
    // name: the name a system library is installed under (its SONAME, such as "libmagic.so.1"),
    // or the path of a file (see ModulePath).
    explicit CSharedLibrary(std::string name) : m_name(std::move(name)) {}

    // The function `name` of the library, of the type `Function` (as decltype(name) gives it);
    // null when the library or the function cannot be found, and *error then says why.
    template <class Function>
    [[nodiscard]] Function* Find(const char* name, std::string* error = nullptr)
    {
        return reinterpret_cast<Function*>(Symbol(name, error));
    }

private:
    void* Symbol(const char* name, std::string* error);

    std::string m_name;
    std::once_flag m_opened;
    void* m_handle = nullptr;
    std::string m_openError;
};

// Where Quillery's own module `fileName` (such as "quillery-mime.so") is: beside the running
// program, as in the build folder, or else in the installed tree's QUILLERY_MODULE_DIR relative
// to the program's folder. The first of the two when neither holds it, so that the loader's
// error names a path.
[[nodiscard]] std::string ModulePath(const std::string& fileName);
