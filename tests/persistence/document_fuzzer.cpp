// Fuzz target: arbitrary bytes read as an object document into an object with properties of every kind, then
// written again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "document_fuzz_object.h"
#include "persistence/object_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrom;
  static const bool registered = [] {
    RegisterPersistenceClasses();
    testing::RegisterDocumentFuzzClasses();
    return true;
  }();
  (void)registered;
  XMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  XOwned<testing::FuzzRoot> object(XCreate<testing::FuzzRoot>());
  if (ReadDocument(*object, stream)) WriteDocumentText(*object);
  stream.SetPosition(0);
  if (RootObject* created = TXObjectComponent::CreateFromDocument(stream)) XFree(created);
  return 0;
}
