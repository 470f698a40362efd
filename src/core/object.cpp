// Root object class reference and the framework's destruction entry points.
#include "core/object.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace kestrom {

const XClassInfo* RootObject::StaticClass() {
  static const XClassInfo info("TObject", nullptr);
  return &info;
}

void XFree(RootObject* object) {
  if (object == nullptr) return;
  // If this step raises, `delete` is skipped, the object stays alive and the exception reaches the
  // caller.
  object->BeforeDestruction();
  delete object;
}

void XFreeDeleter::operator()(RootObject* object) const noexcept {
  // Only std::exception is caught here. Any other exception leaving this noexcept operator ends
  // the program through std::terminate.
  try {
    XFree(object);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrom: owned %s could not be destroyed: %s\n", object->ClassName(), error.what());
    std::abort();
  }
}

}  // namespace kestrom
