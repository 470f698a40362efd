// Fuzz target: the PE and ELF version readers over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kestrom::TNxVersion version = kestrom::ReadFileVersion(std::span<const std::uint8_t>(data, size));
  // Use the result so the reading cannot be optimised away.
  volatile std::int32_t sink = version.Major ^ version.Minor ^ version.Release ^ version.Build;
  (void)sink;
  return 0;
}
