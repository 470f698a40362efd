// Fuzz target: arbitrary bytes loaded through the test filers: a root with a main object, indexed data, a
// collection of items and an object list, and a group of stream items. Whatever loads must save again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filer_test_objects.h"
#include "persistence/filer.h"
#include "persistence/stream_item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrom;
  static const bool registered = [] {
    testing::RegisterFilerTestClasses();
    return true;
  }();
  (void)registered;
  XMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  {
    XOwned<testing::FilerTestRoot> root(XCreate<testing::FilerTestRoot>());
    if (LoadObjectFromStream(stream, &NewFiler<testing::FilerTestFiler>, root.get(), false, nullptr, {}, 1)) {
      XOwned<testing::FilerTestFiler> filer(XCreate<testing::FilerTestFiler>());
      filer->Prepare(root.get(), 1, {});
      XMemoryStream saved;
      if (!filer->SaveToStream(saved)) std::abort();
    }
  }
  {
    // The same bytes with an item filter and a strict filer.
    XOwned<testing::FilerTestRoot> root(XCreate<testing::FilerTestRoot>());
    XOwned<testing::FilerTestFiler> filer(XCreate<testing::FilerTestFiler>());
    filer->Prepare(root.get(), 0, {});
    filer->SetStrict(true);
    filer->DataGroup()->ItemFilter() = {"A"};
    stream.SetPosition(0);
    filer->LoadFromStream(stream);
  }
  {
    TXStreamCollection<TXStreamItem> items;
    stream.SetPosition(0);
    LoadObjectFromStream(stream, &NewFiler<testing::FilerTestStreamsFiler>, &items);
  }
  return 0;
}
