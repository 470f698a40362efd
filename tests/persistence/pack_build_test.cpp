// Tests of kestrom-pack build run as a program: the same package whatever the threads, read back byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "container_test_util.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// kestrom-pack with `arguments` in `folder`, standard error discarded, `threads` deflating (0: the default).
testing::RunResult RunPack(const fs::path& folder, const std::string& arguments, int threads = 0) {
  // The variable is set only for a positive count, so 0 leaves the tool at its own default; 3, for
  // example, prefixes the command with "KESTROM_PACK_THREADS=3 ".
  const std::string environment = threads > 0 ? "KESTROM_PACK_THREADS=" + std::to_string(threads) + " " : "";
  // The shell first changes into `folder`, so relative names in `arguments` and the script's
  // Source entries resolve there.
  return testing::RunShell("cd '" + folder.string() + "' && " + environment + "'" + KESTROM_PACK_TOOL + "' " +
                           arguments + " 2>/dev/null");
}

class PackBuildTest : public ::testing::Test {
 protected:
  // A script with a top image and a dozen files: text-like, binary-like and incompressible, 0 bytes to 1.5 MB.
  void SetUp() override {
    // Every run reuses the same folder under TMPDIR, so files from an earlier run are overwritten,
    // not removed.
    folder_ = fs::path(std::getenv("TMPDIR")) / "pack-build";
    fs::create_directories(folder_);
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < 12; ++i) {
      const std::string name = "file" + std::to_string(i) + ".bin";
      std::string bytes;
      // File 0 is empty; the others are 1500 shifted left by i % 11: file 1 gets 3000 bytes, file
      // 10 gets 1500 << 10 = 1,536,000 and file 11 wraps back to 1500.
      const std::size_t size = i == 0 ? 0 : std::size_t{1500} << (i % 11);
      // i % 3 picks the kind: 1 builds text lines until the size is reached and then truncates, 2
      // overwrites the pattern with generator bytes, and 0 keeps the pattern.
      if (i % 3 == 1) {
        for (std::size_t line = 0; bytes.size() < size; ++line) {
          bytes += "line " + std::to_string(line * i) + " of text\n";
        }
        bytes.resize(size);
      } else {
        const std::vector<std::uint8_t> pattern = testing::PatternBytes(size, i);
        bytes.assign(pattern.begin(), pattern.end());
        std::uint32_t state = static_cast<std::uint32_t>(i);
        if (i % 3 == 2) {
          // Each byte is the top byte of the next linear congruential state, seeded with i, which
          // gives data that barely compresses.
          for (char& c : bytes) c = static_cast<char>((state = state * 1664525U + 1013904223U) >> 24);
        }
      }
      std::ofstream(folder_ / name, std::ios::binary) << bytes;
      // Kept in item order so the extracted files can be compared with what was written.
      sources_.push_back(bytes);
      items.push_back({{"class", "TXUIFileItem"}, {"FileName", "<install>" + name}, {"Source", name}});
    }
    // The top image is 20000 copies of 'L'; the test reads it back after extraction.
    std::ofstream(folder_ / "logo.bin", std::ios::binary) << std::string(20000, 'L');
    const nlohmann::json script = {
        {"Title", "Build speed"}, {"Design", {{"TopImage", {{"Source", "logo.bin"}}}}}, {"Items", items}};
    std::ofstream(folder_ / "product.json") << script.dump(2);
  }

  fs::path folder_;
  std::vector<std::string> sources_;
};

TEST_F(PackBuildTest, ThePackageIsTheSameWhateverTheThreadsAndReadsBackByteForByte) {
  // One thread gives the reference package that every other run must match byte for byte.
  ASSERT_EQ(RunPack(folder_, "build product.json -o one.pkg", 1).status, 0);
  const std::string one = ReadFile(folder_ / "one.pkg");
  ASSERT_FALSE(one.empty());
  // 0 comes last to cover the tool's default thread count.
  for (const int threads : {2, 3, 8, 0}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::string name = "many" + std::to_string(threads) + ".pkg";
    ASSERT_EQ(RunPack(folder_, "build product.json -o " + name, threads).status, 0);
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch does not print megabytes of package.
    EXPECT_TRUE(ReadFile(folder_ / name) == one) << "the packages differ";
  }

  EXPECT_EQ(RunPack(folder_, "verify one.pkg").status, 0);
  // `show` prints the script as JSON on standard output, and its Source entries name the files
  // extracted into the folder.
  const testing::RunResult shown = RunPack(folder_, "show one.pkg --extract extracted");
  ASSERT_EQ(shown.status, 0);
  const nlohmann::json script = nlohmann::json::parse(shown.out);
  EXPECT_EQ(ReadFile(folder_ / script["Design"]["TopImage"]["Source"].get<std::string>()), std::string(20000, 'L'));
  ASSERT_EQ(script["Items"].size(), sources_.size());
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    const nlohmann::json& item = script["Items"][i];
    // An empty source file comes back without a Source key, so there is no file to compare.
    if (sources_[i].empty()) {
      EXPECT_FALSE(item.contains("Source")) << "an empty file has nothing to extract";
    } else {
      EXPECT_TRUE(ReadFile(folder_ / item["Source"].get<std::string>()) == sources_[i]) << "the extracted file differs";
    }
  }
}

}  // namespace
}  // namespace kestrom
