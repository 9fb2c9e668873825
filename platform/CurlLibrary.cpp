// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace brisklet {

namespace {

// The outcome of the one load attempt: the function table, whether every entry was found and the
// global set-up succeeded, and otherwise the first reason.
struct Loaded {
    CurlLibrary library{};
    bool complete = false;
    QString whyNot;
};

// Looks up one symbol by name. Only the first missing name is kept in whyNot, so the message names
// the earliest lookup that failed.
template <typename Function>
bool find(void* handle, const char* name, Function& function, QString& whyNot)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (!function && whyNot.isEmpty())
        whyNot = QStringLiteral("the HTTP library has no %1").arg(QLatin1String(name));
    return function != nullptr;
}

Loaded load()
{
    Loaded loaded;
    // RTLD_LOCAL keeps libcurl's symbols out of the global symbol namespace. RTLD_LAZY binds each
    // function only at its first call.
    void* handle = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        loaded.whyNot = QStringLiteral("cannot load the HTTP library: %1").arg(QString::fromLocal8Bit(::dlerror()));
        return loaded;
    }
    CurlLibrary& curl = loaded.library;
    decltype(&::curl_global_init) globalInit = nullptr;
    QString& whyNot = loaded.whyNot;
    // Bitwise & instead of && makes every lookup run even after one fails. The table is filled as
    // far as possible, and whyNot still holds the first missing name.
    const bool found = find(handle, "curl_global_init", globalInit, whyNot)
        & find(handle, "curl_easy_init", curl.easy_init, whyNot) & find(handle, "curl_easy_cleanup", curl.easy_cleanup, whyNot)
        & find(handle, "curl_easy_setopt", curl.easy_setopt, whyNot) & find(handle, "curl_easy_getinfo", curl.easy_getinfo, whyNot)
        & find(handle, "curl_easy_perform", curl.easy_perform, whyNot)
        & find(handle, "curl_easy_strerror", curl.easy_strerror, whyNot) & find(handle, "curl_multi_init", curl.multi_init, whyNot)
        & find(handle, "curl_multi_cleanup", curl.multi_cleanup, whyNot)
        & find(handle, "curl_multi_add_handle", curl.multi_add_handle, whyNot)
        & find(handle, "curl_multi_remove_handle", curl.multi_remove_handle, whyNot)
        & find(handle, "curl_multi_perform", curl.multi_perform, whyNot) & find(handle, "curl_multi_poll", curl.multi_poll, whyNot)
        & find(handle, "curl_multi_info_read", curl.multi_info_read, whyNot)
        & find(handle, "curl_multi_setopt", curl.multi_setopt, whyNot)
        & find(handle, "curl_multi_socket_action", curl.multi_socket_action, whyNot);
    if (!found)
        return loaded;
    // curl_global_init is looked up but not kept in the table. It runs only here, once, before any
    // handle exists.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        whyNot = QStringLiteral("cannot set up the HTTP library");
        return loaded;
    }
    loaded.complete = true;
    return loaded;
}

} // namespace

const CurlLibrary* curlLibrary(QString* whyNot)
{
    // Function-local statics with call_once make the load run once, even when first calls come
    // concurrently. A failure is remembered and never retried.
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] { loaded = load(); });
    // whyNot is written only on failure; on success the caller's string is left as it was.
    if (!loaded.complete && whyNot)
        *whyNot = loaded.whyNot;
    return loaded.complete ? &loaded.library : nullptr;
}

} // namespace brisklet
