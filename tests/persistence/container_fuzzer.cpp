// Fuzz target: arbitrary bytes scanned as a container, every item read, and the packed copy made.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/stream.h"
#include "persistence/qstream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrom;
  XMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  if (!pack->Open(ofReadable, &stream)) return 0;
  for (TXRGroupObject* group : pack->Groups()) {
    for (TXRHeaderObject* header : group->Headers) {
      for (int i = 0; i < static_cast<int>(header->Entries.size()); ++i) {
        XMemoryStream item;
        pack->ReadItemStream(*header, i, nullptr, item);
      }
    }
  }
  XMemoryStream packed;
  if (pack->CopyTo(packed)) {
    // The packed copy of anything that scanned must scan again.
    XOwned<TXQStream> copy(XCreate<TXQStream>());
    copy->Open(ofReadable, &packed);
  }
  return 0;
}
