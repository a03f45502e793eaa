#include "clisecretstore.h"

#include <libsecret/secret.h>

#include "fileio/sharedlibrary.h"

bool LookupDesktopPassword(const std::string& user, std::string* secret, std::string* error)
{
    // The desktop program's entries, matched by their attributes alone, whatever schema name
    // a QtKeychain version writes.
    SecretSchema schema{};
    schema.name = "org.qt.keychain";
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
    static CSharedLibrary library(QUILLERY_LIBSECRET_SONAME);
    auto* const lookup = library.Find<decltype(secret_password_lookup_sync)>("secret_password_lookup_sync", error);
    auto* const release = library.Find<decltype(secret_password_free)>("secret_password_free", error);
    // glib comes with libsecret: the program itself need not load it at start-up.
    auto* const freeError = library.Find<decltype(g_error_free)>("g_error_free", error);
    if (!lookup || !release || !freeError)
        return false;
    const std::string key = "SMTP " + user;
    GError* failure = nullptr;
    gchar* found = lookup(&schema, nullptr, &failure, "user", key.c_str(), "server", "Quillery", nullptr);
    if (failure) {
        *error = failure->message ? failure->message : "the secret service failed";
        freeError(failure);
        return false;
    }
    secret->clear();
    if (found) {
        *secret = found;
        release(found);
    }
    return true;
}
