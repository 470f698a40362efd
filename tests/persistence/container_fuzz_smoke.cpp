// Runs the container fuzz target without libFuzzer: over the seed containers, mutations of them and the kept
// regression inputs. With --write-seeds DIR it writes the seeds as a corpus for libFuzzer instead.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "container_fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr int kMutationsPerSeed = 3000;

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
    switch (random() % 4) {
      case 0:
        bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        bytes[at] = static_cast<std::uint8_t>(random());
        break;
      case 2:  // an extreme little-endian value where a size or offset may stand
        for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i) bytes[at + i] = (random() % 2) ? 0xFF : 0x00;
        break;
      default:
        bytes.resize(at);
        break;
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::vector<std::uint8_t>> seeds = kestrom::testing::ContainerSeeds();
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    std::filesystem::create_directories(argv[2]);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(std::filesystem::path(argv[2]) / ("seed-" + std::to_string(i)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
    return 0;
  }
  std::mt19937 random(20261212);
  for (const auto& seed : seeds) {
    Run(seed);
    for (int i = 0; i < kMutationsPerSeed; ++i) Run(Mutate(seed, random));
  }
  const std::filesystem::path regressions = KESTROM_CONTAINER_FUZZ_REGRESSIONS;
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(regressions)) {
    if (entry.path().extension() == ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    Run(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    ++kept;
  }
  std::printf("ran %zu seeds, %d mutations each, and %d kept inputs\n", seeds.size(), kMutationsPerSeed, kept);
  return 0;
}
