// SPDX-License-Identifier: GPL-2.0-or-later
// libcurl, loaded at the first request instead of at the program's start. The library and the
// two dozen it needs in turn (TLS, LDAP, Kerberos, SSH, ...) take about 14 ms to load and link,
// a third of the time from starting the program to its window showing, and the window needs
// none of it until the user asks the receiver something. The program therefore does not link
// libcurl: it links these stand-ins of the functions it calls, which load the library once and
// pass each call on (the global set-up runs when the library loads). When the library cannot be loaded, each says so the way libcurl says a
// call failed (a null handle, CURLE_FAILED_INIT, ...), and the reason goes to standard error.
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace {

// The flags of the program's curl_global_init(), which waits for the library's loading.
long globalInitFlags = CURL_GLOBAL_DEFAULT;

void* library()
{
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        handle = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "brisklet: cannot load the HTTP library: %s\n", ::dlerror());
            return;
        }
        if (auto* init = reinterpret_cast<decltype(curl_global_init)*>(::dlsym(handle, "curl_global_init")))
            init(globalInitFlags);
    });
    return handle;
}

template <typename Function>
Function* real(const char* name)
{
    void* handle = library();
    void* symbol = handle ? ::dlsym(handle, name) : nullptr;
    if (handle && !symbol)
        std::fprintf(stderr, "brisklet: the HTTP library has no %s\n", name);
    return reinterpret_cast<Function*>(symbol);
}

// A variadic call passed on with its one value: whatever type the option takes (long, curl_off_t,
// a pointer to data or to a function), it travels as one 64-bit word on the LP64 systems
// the program is built for, so it is taken and passed on as such.
static_assert(sizeof(void*) == 8 && sizeof(long) == 8 && sizeof(curl_off_t) == 8, "an LP64 system");

} // namespace

#define BRISKLET_FORWARD(Return, name, failed, parameters, arguments)                                           \
    Return name parameters                                                                                     \
    {                                                                                                          \
        static const auto function = real<decltype(name)>(#name);                                              \
        return function ? function arguments : failed;                                                         \
    }

extern "C" {

// Called where the program sets up its HTTP clients, at its start: noted for the library's loading.
CURLcode curl_global_init(long flags)
{
    globalInitFlags = flags;
    return CURLE_OK;
}
void curl_global_cleanup(void)
{
    static const auto function = real<decltype(curl_global_cleanup)>("curl_global_cleanup");
    if (function)
        function();
}
BRISKLET_FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
BRISKLET_FORWARD(CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * handle), (handle))
BRISKLET_FORWARD(CURL*, curl_easy_duphandle, nullptr, (CURL * handle), (handle))
BRISKLET_FORWARD(const char*, curl_easy_strerror, "the HTTP library could not be loaded", (CURLcode code), (code))
BRISKLET_FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
BRISKLET_FORWARD(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL* easy), (multi, easy))
BRISKLET_FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL* easy), (multi, easy))
BRISKLET_FORWARD(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * multi, int* running), (multi, running))
BRISKLET_FORWARD(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
                 (CURLM * multi, struct curl_waitfd* extra, unsigned int count, int timeoutMs, int* ready),
                 (multi, extra, count, timeoutMs, ready))
BRISKLET_FORWARD(CURLMcode, curl_multi_wait, CURLM_INTERNAL_ERROR,
                 (CURLM * multi, struct curl_waitfd* extra, unsigned int count, int timeoutMs, int* ready),
                 (multi, extra, count, timeoutMs, ready))
BRISKLET_FORWARD(CURLMcode, curl_multi_wakeup, CURLM_INTERNAL_ERROR, (CURLM * multi), (multi))
BRISKLET_FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * multi, int* left), (multi, left))
BRISKLET_FORWARD(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * multi), (multi))
BRISKLET_FORWARD(const char*, curl_multi_strerror, "the HTTP library could not be loaded", (CURLMcode code), (code))
BRISKLET_FORWARD(struct curl_slist*, curl_slist_append, nullptr, (struct curl_slist * list, const char* text), (list, text))
void curl_easy_cleanup(CURL* handle)
{
    static const auto function = real<decltype(curl_easy_cleanup)>("curl_easy_cleanup");
    if (function)
        function(handle);
}
void curl_easy_reset(CURL* handle)
{
    static const auto function = real<decltype(curl_easy_reset)>("curl_easy_reset");
    if (function)
        function(handle);
}
void curl_slist_free_all(struct curl_slist* list)
{
    static const auto function = real<decltype(curl_slist_free_all)>("curl_slist_free_all");
    if (function)
        function(list);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    static const auto function = real<decltype(curl_easy_setopt)>("curl_easy_setopt");
    std::va_list values;
    va_start(values, option);
    void* value = va_arg(values, void*);
    va_end(values);
    return function ? function(handle, option, value) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    static const auto function = real<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
    std::va_list values;
    va_start(values, info);
    void* where = va_arg(values, void*);
    va_end(values);
    return function ? function(handle, info, where) : CURLE_FAILED_INIT;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    static const auto function = real<decltype(curl_multi_setopt)>("curl_multi_setopt");
    std::va_list values;
    va_start(values, option);
    void* value = va_arg(values, void*);
    va_end(values);
    return function ? function(multi, option, value) : CURLM_INTERNAL_ERROR;
}

} // extern "C"
