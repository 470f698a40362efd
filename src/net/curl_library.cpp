// CurlLibrary: loading libcurl once, taking its functions and initialising it.
#include "net/curl_library.h"

#include <memory>
#include <string>

#include "net/http.h"
#include "platform/shared_library.h"

namespace kestrom {

namespace {

// The library handle is kept with the function table because every pointer in Functions points
// into the loaded library and works only while it stays loaded; Error holds why loading failed.
struct XLoadedCurl {
  std::unique_ptr<XSharedLibrary> Library;
  XCurlLibrary Functions{};
  std::string Error;  // empty when loaded
};

// Takes the function `name` into `slot`; false when the library lacks it.
template <class F>
bool Take(const XSharedLibrary& library, const char* name, F& slot) {
  // The symbol's address is cast to the slot's declared pointer type, so each slot type has to
  // match libcurl's own declaration.
  slot = reinterpret_cast<F>(library.Symbol(name));
  return slot != nullptr;
}

XLoadedCurl Load() {
  XLoadedCurl loaded;
  std::string reason;
  loaded.Library = XSharedLibrary::Load(kCurlLibraryName, reason);
  if (!loaded.Library) {
    loaded.Error = std::string(kCurlLibraryName) + " cannot be loaded: " + reason;
    return loaded;
  }
  const XSharedLibrary& library = *loaded.Library;
  XCurlLibrary& f = loaded.Functions;
  // The && chain stops at the first missing symbol, leaving the later slots null from the
  // value-initialised Functions; global_init is called only once every symbol was found.
  const bool complete =
      Take(library, "curl_global_init", f.global_init) && Take(library, "curl_easy_init", f.easy_init) &&
      Take(library, "curl_easy_cleanup", f.easy_cleanup) && Take(library, "curl_easy_setopt", f.easy_setopt) &&
      Take(library, "curl_easy_getinfo", f.easy_getinfo) && Take(library, "curl_easy_perform", f.easy_perform) &&
      Take(library, "curl_easy_strerror", f.easy_strerror) && Take(library, "curl_easy_escape", f.easy_escape) &&
      Take(library, "curl_free", f.free) && Take(library, "curl_slist_append", f.slist_append) &&
      Take(library, "curl_slist_free_all", f.slist_free_all);
  if (!complete) {
    loaded.Error = std::string(kCurlLibraryName) + " lacks a function this program uses";
  } else if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.Error = "libcurl cannot be initialised";
  }
  return loaded;
}

}  // namespace

const XCurlLibrary& CurlLibrary() {
  // Never unloaded: requests may run until the process ends.
  static const XLoadedCurl* loaded = new XLoadedCurl(Load());
  // The function-local static runs Load once, even with callers on several threads, and keeps a
  // failure, so every later call throws the same message without loading again.
  if (!loaded->Error.empty()) throw ENetError(loaded->Error);
  return loaded->Functions;
}

}  // namespace kestrom
