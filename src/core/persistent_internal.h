// The Assign protocol shared by persistent objects and collection items; used only inside src/core.
#pragma once

#include <cstdint>

#include "core/persistent.h"

namespace kestrom::internal {

// Sets the assigning bit unless the keep-name bit is set, asks `assign_from`, and when it declines lets a
// non-null source assign itself to `self`. Both assignment bits are cleared afterwards, also on an exception.
template <class AssignFrom>
void RunAssignProtocol(std::uint8_t& flags, Persistent* self, Persistent* source, AssignFrom assign_from) {
  if ((flags & kPersistentKeepName) == 0) flags |= kPersistentAssigning;
  struct ClearAssignmentBits {
    std::uint8_t& flags;
    ~ClearAssignmentBits() { flags &= static_cast<std::uint8_t>(~(kPersistentAssigning | kPersistentKeepName)); }
  } clear_bits{flags};
  if (!assign_from(source) && source != nullptr) source->AssignTo(self);
}

}  // namespace kestrom::internal
