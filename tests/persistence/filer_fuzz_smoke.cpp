// Runs the filer fuzz target without libFuzzer (see support/fuzz_smoke.h), seeded with containers the test
// filers saved.
#include <cstdint>
#include <string>
#include <vector>

#include "filer_test_objects.h"
#include "persistence/filer.h"
#include "persistence/stream_item.h"
#include "support/fuzz_smoke.h"

namespace {

using namespace kestrom;

// Saves a sample root with the given filer mode. `configure` may change the filer's groups or
// identity between Prepare and saving.
std::vector<std::uint8_t> SaveRoot(std::int32_t mode, void (*configure)(testing::FilerTestFiler&)) {
  XOwned<testing::FilerTestRoot> root(XCreate<testing::FilerTestRoot>());
  testing::FillSampleRoot(*root);
  XOwned<testing::FilerTestFiler> filer(XCreate<testing::FilerTestFiler>());
  filer->Prepare(root.get(), mode, {});
  configure(*filer);
  XMemoryStream stream;
  filer->SaveToStream(stream);
  return stream.Bytes();
}

// Saves three stream items, one of them empty, each named after its own text, to seed the streams
// filer's path.
std::vector<std::uint8_t> SaveStreams() {
  TXStreamCollection<TXStreamItem> items;
  for (const char* text : {"first", "", "third item's bytes"}) {
    TXStreamItem* item = items.Add();
    item->SetName(text);
    XStringStream data(text);
    item->Data()->LoadData(".txt", data);
  }
  XOwned<testing::FilerTestStreamsFiler> filer(XCreate<testing::FilerTestStreamsFiler>());
  filer->Prepare(&items, 0, {});
  XMemoryStream stream;
  filer->SaveToStream(stream);
  return stream.Bytes();
}

}  // namespace

// Seeds come from the root filer with default options, save options {1} and {2, 4}, a streams
// filer, and a cut-short container.
int main(int argc, char** argv) {
  testing::RegisterFilerTestClasses();
  std::vector<std::vector<std::uint8_t>> seeds;
  seeds.push_back(SaveRoot(1, [](testing::FilerTestFiler&) {}));
  seeds.push_back(SaveRoot(0, [](testing::FilerTestFiler& filer) { filer.DataGroup()->SaveOptions() = {1}; }));
  seeds.push_back(SaveRoot(0, [](testing::FilerTestFiler& filer) {
    filer.DataGroup()->SaveOptions() = {2, 4};  // items only, from header 0
    filer.SetIdentity(100, 111, 510, 0, 0, "Language");
  }));
  seeds.push_back(SaveStreams());
  // Cutting a copy of the first seed gives the fuzzer a container that ends early.
  std::vector<std::uint8_t> no_end = seeds.front();
  no_end.resize(no_end.size() - 16);  // without its end record
  seeds.push_back(no_end);
  return testing::RunFuzzSmoke(argc, argv, seeds, 3000, KESTROM_FILER_FUZZ_REGRESSIONS);
}
