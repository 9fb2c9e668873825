// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <curl/curl.h>

namespace brisklet {

// libcurl, loaded at the first request instead of at the program's start: the library and the
// two dozen it needs in turn (TLS, LDAP, Kerberos, SSH, ...) take longer to load and link than
// the window takes to show, and the window needs none of it until the user asks the receiver
// something. Each entry has the type libcurl's own header gives the function, so every call,
// the variadic option setters included, is made exactly as a linked call would be.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_setopt) multi_setopt;
    decltype(&::curl_multi_socket_action) multi_socket_action;
};

// The library, loaded and set up once; null when it cannot be loaded, with the reason in
// `whyNot`.
const CurlLibrary* curlLibrary(QString* whyNot);

} // namespace brisklet
