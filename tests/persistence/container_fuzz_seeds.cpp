// Seed containers for the container fuzz target.
#include "container_fuzz_seeds.h"

#include <functional>
#include <string>

#include "core/stream.h"
#include "persistence/qstream.h"

namespace kestrom::testing {

namespace {

// Builds a container inside a memory stream that starts with base bytes of 0x5A, so the container
// begins at offset base. fill writes the records, Close finishes them, and the whole buffer is
// returned with the filler prefix. For example, base 64 gives 64 filler bytes followed by the
// container.
std::vector<std::uint8_t> Build(const std::function<void(TXQStream&)>& fill, std::int64_t base = 0) {
  XMemoryStream stream(std::vector<std::uint8_t>(static_cast<std::size_t>(base), 0x5A));
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  pack->SetFileInfo(100, 111, 510, 0, 0, "Language");
  pack->Open(ofCreate | ofWritable | ofReadable, &stream, false, nullptr, base);
  fill(*pack);
  pack->Close();
  return stream.Bytes();
}

}  // namespace

std::vector<std::vector<std::uint8_t>> ContainerSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // The smallest seed holds only the file record, because nothing is added.
  seeds.push_back(Build([](TXQStream&) {}));
  // A group whose data is empty.
  seeds.push_back(Build([](TXQStream& pack) { pack.AddGroupText("Language", ""); }));
  seeds.push_back(Build([](TXQStream& pack) {
    pack.AddGroupText("Language", "group data that is compressed");
    // Three items under kind 3, matching the count given here: the whole word list under a
    // negative id, its first ten bytes under a positive id, and an empty item.
    pack.BeginHeaderByName("Language", 3, 3);
    const std::string words = "Welcome|Next|Back|Cancel|Install|Finish";
    pack.WriteItemBuffer(-3, words.data(), nullptr, static_cast<std::int64_t>(words.size()));
    pack.WriteItemBuffer(6, words.data(), nullptr, 10);
    pack.WriteItemBuffer(-2, nullptr, nullptr, 0);
    pack.EndHeader();
  }));
  seeds.push_back(Build([](TXQStream& pack) {
    for (const char* name : {"Install", "Files", "Undo"}) {
      // Each name gets a group and two single-item headers, of kinds 1 and 2, with ids -1 and 2.
      pack.AddGroupText(name, name);
      std::string item(200, name[0]);
      XStringStream source(item);
      pack.WriteSingleItemHeader(name, 1, source, -1);
      pack.WriteSingleItemHeader(name, 2, source, 2);
    }
  }));
  seeds.push_back(Build([](TXQStream& pack) {
    pack.BeginHeader(9, 1, nullptr, 1);  // a header before its group: a placeholder
    pack.WriteItemBuffer(1, "x", nullptr, 1);
    pack.EndHeader();
    // The group record for id 9 comes after its header and fills the placeholder that the header
    // made.
    pack.AddGroup(9, "Late", nullptr, nullptr);
  }));
  // This container sits after 64 filler bytes, so it must be opened with base 64.
  seeds.push_back(Build([](TXQStream& pack) { pack.AddGroupText("Based", "at 64"); }, 64));
  return seeds;
}

}  // namespace kestrom::testing
