// Fuzz target: arbitrary bytes as a server answer envelope, read by TXNetDataFiler::Parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/net_data_filer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrom;
  XOwned<TXNetDataFiler> filer = XMakeOwned<TXNetDataFiler>();
  filer->Buffer.Write(data, static_cast<std::int64_t>(size));
  const bool parsed = filer->Parse();
  // The outcome agrees with the status, the buffer is emptied, and only status 1 carries a payload, never
  // larger than twice the answer (a digit pair of format 1 becomes at most two bytes).
  if (parsed != (filer->Status == 1 || filer->Status == 2) || filer->Status > 3 || filer->Format > 3 ||
      filer->Buffer.Size() != 0 || (filer->Status != 1 && !filer->Payload.empty()) ||
      filer->Payload.size() > 2 * size) {
    std::abort();
  }
  return 0;
}
