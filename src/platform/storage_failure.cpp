// The per-thread note of the first storage failure since it was last taken.
#include "platform/storage_failure.h"

#include <cerrno>

namespace kestrom {

namespace {

thread_local int g_storage_failure = 0;

}  // namespace

bool IsStorageFailure(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case EIO: return true;
    default: return false;
  }
}

void NoteWriteFailure(int system_error) {
  if (g_storage_failure == 0 && IsStorageFailure(system_error)) g_storage_failure = system_error;
}

int TakeStorageFailure() {
  const int failure = g_storage_failure;
  g_storage_failure = 0;
  return failure;
}

}  // namespace kestrom
