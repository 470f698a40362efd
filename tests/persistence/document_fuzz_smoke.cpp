// Runs the document fuzz target without libFuzzer (see support/fuzz_smoke.h).
#include <string>
#include <vector>

#include "document_fuzz_object.h"
#include "persistence/object_document.h"
#include "support/fuzz_smoke.h"

// Builds a root with every property set, including a blob, a row and a child. It saves the root as
// seeds in three forms: wrapped with the blob stored plain, wrapped with the blob compressed, and
// as plain document text. It then hands the seeds to the smoke runner.
int main(int argc, char** argv) {
  using namespace kestrom;
  RegisterPersistenceClasses();
  testing::RegisterDocumentFuzzClasses();
  XOwned<testing::FuzzRoot> root(XCreate<testing::FuzzRoot>());
  root->SetName("root");
  root->Number = 3;
  root->Flag = true;
  root->Choices = 5;
  root->Ratio = 2.5;
  root->Text = "text & <markup>";
  root->Lines = {"a", "b"};
  root->Blob->DataStream().WriteBuffer("bytes", 5);
  root->Rows.Add()->Text = "row";
  auto* child = XCreate<testing::FuzzRoot>();
  child->Number = 4;
  root->Children.Add(child);
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const bool compressed : {false, true}) {
    // Changing only the blob's compression gives two wrapped seeds that differ in how the blob is
    // stored.
    root->Blob->SetCompressed(compressed);
    XStringStream wrapped;
    TXObjectComponent::SaveObjectDocument(*root, wrapped);
    seeds.emplace_back(wrapped.Bytes());
  }
  const std::string plain = WriteDocumentText(*root);
  seeds.emplace_back(plain.begin(), plain.end());
  return testing::RunFuzzSmoke(argc, argv, seeds, 3000, KESTROM_DOCUMENT_FUZZ_REGRESSIONS);
}
