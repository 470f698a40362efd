// The fuzz smoke runner shared by the fuzz targets' ctest programs.
#include "support/fuzz_smoke.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kestrom::testing {

namespace {

// Values that sit at the edges of sizes, counts and offsets.
constexpr std::uint32_t kInteresting[] = {0,      1,      0x7F,       0x80,       0xFF,       0x7FFF,
                                          0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};

void Run(const std::vector<std::uint8_t>& input) {
  std::vector<std::uint8_t> exact(input);  // exactly sized, so that a read past the end is caught
  exact.shrink_to_fit();
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

std::vector<std::uint8_t> Mutate(const std::vector<std::uint8_t>& seed, std::mt19937& random) {
  std::vector<std::uint8_t> bytes = seed;
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int step = 0; step < steps && !bytes.empty(); ++step) {
    const std::size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0:  // flip a bit
        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:  // a random byte
        bytes[at] = static_cast<std::uint8_t>(random());
        break;
      case 2: {  // an interesting 16- or 32-bit little-endian value
        const std::uint32_t value = kInteresting[random() % std::size(kInteresting)];
        const std::size_t width = random() % 2 == 0 ? 2 : 4;
        for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
          bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        break;
      }
      case 3:  // an extreme 64-bit value where a size or offset may stand
        for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i) bytes[at + i] = (random() % 2) ? 0xFF : 0x00;
        break;
      default:  // cut short
        bytes.resize(at);
        break;
    }
  }
  return bytes;
}

}  // namespace

int RunFuzzSmoke(int argc, char** argv, const std::vector<std::vector<std::uint8_t>>& seeds, int mutations_per_seed,
                 const std::string& regression_folder) {
  namespace fs = std::filesystem;
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    fs::create_directories(argv[2]);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(fs::path(argv[2]) / ("seed-" + std::to_string(i)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
    return 0;
  }
  std::mt19937 random(20261212);
  Run({});
  for (const auto& seed : seeds) {
    Run(seed);
    for (int i = 0; i < mutations_per_seed; ++i) Run(Mutate(seed, random));
  }
  int kept = 0;
  std::error_code error;
  if (fs::is_directory(regression_folder, error)) {
    for (const auto& entry : fs::directory_iterator(regression_folder)) {
      if (entry.path().extension() == ".md") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      Run(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
      ++kept;
    }
  }
  std::printf("ran %zu seeds, %d mutations each, and %d kept inputs\n", seeds.size(), mutations_per_seed, kept);
  return 0;
}

}  // namespace kestrom::testing
