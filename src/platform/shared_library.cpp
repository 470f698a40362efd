// XSharedLibrary over the system's dynamic loader (dlopen, dlsym, dlclose).
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace kestrom {

std::unique_ptr<XSharedLibrary> XSharedLibrary::Load(const std::string& name, std::string& error) {
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than at
  // a later call. RTLD_LOCAL keeps these symbols out of later libraries' lookups.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : name + ": cannot be loaded";
    return nullptr;
  }
  return std::unique_ptr<XSharedLibrary>(new XSharedLibrary(handle));
}

// Unloading here invalidates every address Symbol returned.
XSharedLibrary::~XSharedLibrary() { ::dlclose(handle_); }

void* XSharedLibrary::Symbol(const char* name) const { return ::dlsym(handle_, name); }

}  // namespace kestrom
