// Runs the language pack fuzz target without libFuzzer (see support/fuzz_smoke.h), seeded with the built-in
// packs, a pack with binary items, word table text and the words files.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/lg.h"
#include "lang/lg_pack.h"
#include "lang/packs/builtin_packs.h"
#include "support/fuzz_smoke.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string bytes = text.str();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrom;
  std::vector<std::vector<std::uint8_t>> seeds;
  // Each built-in pack's bytes become one seed, so the run starts from packs that already load.
  for (const XBuiltInPack& pack : BuiltInLanguagePacks()) seeds.emplace_back(pack.Bytes.begin(), pack.Bytes.end());

  XOwned<TXLgProject> project(XCreate<TXLgProject>());
  project->SetName("Items");
  project->SetLgID(7);
  project->SetAppID(111);
  project->SetAppVer(510);
  // Key 1 holds "7", the same value as the LgID set above, and the third word mixes positional,
  // width and precision specifiers with an escaped percent.
  const std::string table = WriteWordTable({{1, "7"}, {2, "de"}, {0x8200ED51, "%0:s %1:-5s %.2s 100%%"}});
  project->Words().Bytes().assign(table.begin(), table.end());
  XStringStream item("item bytes");
  project->Items().Add(".bin", item, "item");
  XMemoryStream with_items;
  // A pack is seeded only when the save succeeds, while the table text below is seeded either way
  // so the word-table path always has a seed.
  if (SaveLanguagePack(*project, with_items)) seeds.push_back(with_items.Bytes());
  seeds.emplace_back(table.begin(), table.end());

  for (const char* name : {"english.words", "croatian.words"}) {
    seeds.push_back(ReadFile(std::string(KESTROM_LANG_PACKS_DIR) + "/" + name));
  }
  // Hands the command line and seeds to the shared smoke driver, with the regression location from
  // KESTROM_LANG_FUZZ_REGRESSIONS.
  return testing::RunFuzzSmoke(argc, argv, seeds, 2000, KESTROM_LANG_FUZZ_REGRESSIONS);
}
