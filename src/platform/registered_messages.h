// Registered window messages: message numbers in 0xC000-0xFFFF that every process of the user agrees on.
#pragma once

#include <cstdint>
#include <string>

namespace kestrom {

inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

// The message number registered for `name` (compared without regard to letter case), registering the next
// free number when the name is new. Every process of the user gets the same number for the same name. 0 when
// the name is empty, the range is used up or the shared table cannot be used.
// Thread-safety: any thread; processes are kept apart by a lock file.
std::uint32_t RegisterWindowMessage(const std::string& name);

}  // namespace kestrom
