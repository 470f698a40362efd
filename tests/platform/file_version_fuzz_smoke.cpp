// Runs the file version fuzz target over mutations of valid PE and ELF images: a quick check without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "file_image_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using kestrom::testing::BuildElfImage;
using kestrom::testing::BuildPeImage;

constexpr int kMutationsPerSeed = 25000;
constexpr std::uint32_t kInteresting[] = {0,      1,      0x7F,       0x80,       0xFF,       0x7FFF,
                                          0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};

void Run(const std::vector<std::uint8_t>& input) {
  // A copy of exactly the input's size, so that AddressSanitizer sees any read past its end.
  std::vector<std::uint8_t> exact(input);
  exact.shrink_to_fit();
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

std::vector<std::uint8_t> Mutate(const std::vector<std::uint8_t>& seed, std::mt19937& random) {
  std::vector<std::uint8_t> bytes = seed;
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int step = 0; step < steps && !bytes.empty(); ++step) {
    const std::size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0:  // flip a bit
        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:  // a random byte
        bytes[at] = static_cast<std::uint8_t>(random());
        break;
      case 2: {  // an interesting 16- or 32-bit value
        const std::uint32_t value = kInteresting[random() % std::size(kInteresting)];
        const std::size_t width = random() % 2 == 0 ? 2 : 4;
        for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
          bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        break;
      }
      default:  // cut short
        bytes.resize(at);
        break;
    }
  }
  return bytes;
}

}  // namespace

int main() {
  const std::vector<std::vector<std::uint8_t>> seeds = {
      BuildPeImage({}).bytes,
      BuildPeImage({.pe32_plus = true, .other_types = true, .broken_first_language = true}).bytes,
      BuildElfImage({}).bytes,
      BuildElfImage({.elf32 = true, .big_endian = true, .note_before = true}).bytes,
  };
  std::mt19937 random(20240517);
  std::size_t runs = 0;
  Run({});
  for (const std::vector<std::uint8_t>& seed : seeds) {
    Run(seed);
    for (int i = 0; i < kMutationsPerSeed; ++i) {
      Run(Mutate(seed, random));
      ++runs;
    }
  }
  std::printf("file version fuzz smoke: %zu inputs\n", runs + seeds.size() + 1);
  return 0;
}
