// XSharedLibrary: a shared library loaded while the program runs, and the addresses of its symbols.
#pragma once

#include <memory>
#include <string>

namespace kestrom {

// A shared library opened at run time, for a dependency that only some runs need (so that a program that does
// not use it neither loads it nor pays for its own dependencies at start-up). The library stays loaded until
// the object is destroyed; symbols taken from it must not be used afterwards.
//
//   std::string error;
//   std::unique_ptr<XSharedLibrary> library = XSharedLibrary::Load("libcurl.so.4", error);
//   auto* init = reinterpret_cast<CURL* (*)()>(library->Symbol("curl_easy_init"));
//
// Thread-safety: Load may be called from any thread; an object may be used from any thread.
class XSharedLibrary {
 public:
  // Opens the library `name` (a file name the system's loader looks up in its usual folders, or a path), with
  // its symbols resolved at once. Null, with the loader's reason in `error`, when it cannot be opened.
  static std::unique_ptr<XSharedLibrary> Load(const std::string& name, std::string& error);

  ~XSharedLibrary();
  XSharedLibrary(const XSharedLibrary&) = delete;
  XSharedLibrary& operator=(const XSharedLibrary&) = delete;

  // The address of the symbol `name`, or null when the library has none.
  void* Symbol(const char* name) const;

 private:
  explicit XSharedLibrary(void* handle) : handle_(handle) {}

  void* handle_;
};

}  // namespace kestrom
