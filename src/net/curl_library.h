// XCurlLibrary: the libcurl functions the HTTP requests use, from libcurl loaded at the first request.
#pragma once

#include <curl/curl.h>

namespace kestrom {

// libcurl's entry points. libcurl (with the TLS, Kerberos, LDAP, SSH and other libraries Debian's build links
// it to) is loaded when the first request is made, not when the program starts: the setup program's window
// shows before any request, and every program that never makes one (most tools) does without it.
struct XCurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_easy_escape) easy_escape;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The soname of the libcurl the program is built against (Debian's libcurl4, OpenSSL flavour).
inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// libcurl, loaded and initialised (curl_global_init) once by the first caller; it stays loaded until the
// process ends. Raises ENetError naming the library and the loader's reason when it cannot be loaded, lacks one
// of the functions, or does not initialise; every later call raises the same.
// Thread-safety: any thread.
const XCurlLibrary& CurlLibrary();

}  // namespace kestrom
