// Runs the file version fuzz target without libFuzzer over valid PE and ELF images and their mutations (see
// support/fuzz_smoke.h).
#include <cstdint>
#include <vector>

#include "file_image_builder.h"
#include "support/fuzz_smoke.h"

int main(int argc, char** argv) {
  using kestrom::testing::BuildElfImage;
  using kestrom::testing::BuildPeImage;
  const std::vector<std::vector<std::uint8_t>> seeds = {
      BuildPeImage({}).bytes,
      BuildPeImage({.pe32_plus = true, .other_types = true, .broken_first_language = true}).bytes,
      BuildElfImage({}).bytes,
      BuildElfImage({.elf32 = true, .big_endian = true, .note_before = true}).bytes,
  };
  return kestrom::testing::RunFuzzSmoke(argc, argv, seeds, 25000, "");
}
