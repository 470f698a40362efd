// Tests of renaming a file to a free name: both ways (rename without replacing, and a second link), every kind
// of taken target.
#include "platform/file_ops.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/file_ops_internal.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes into a string; the tests compare it with what was written to show
// which file ended up where.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RenameFileNoReplaceTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the test, under TMPDIR or /tmp; it is wiped first
  // so entries left by an earlier run cannot make a target look taken.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
            ("file-ops-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

// What is at the target's name before the call.
enum class Taken { kNothing, kFile, kFolder, kDanglingLink };

TEST_F(RenameFileNoReplaceTest, MovesOnlyToAFreeNameAndNeverReplaces) {
  struct Case {
    const char* what;
    bool source_exists;
    Taken target;
    bool moved;
  };
  // Only a present source with a free target may move; a dangling link counts as taken even though
  // fs::exists on it is false, because fs::exists follows the link.
  const Case cases[] = {
      {"free target", true, Taken::kNothing, true},
      {"target is a file", true, Taken::kFile, false},
      {"target is a folder", true, Taken::kFolder, false},
      {"target is a dangling link", true, Taken::kDanglingLink, false},
      {"no source", false, Taken::kNothing, false},
  };
  // Both ways run through the same cases and so must agree; std::function lets the two function
  // pointers share one table.
  const std::pair<const char*, std::function<bool(const std::string&, const std::string&)>> ways[] = {
      {"RenameFileNoReplace", &RenameFileNoReplace},
      {"by a second link", &platform_internal::RenameByLinking},
  };
  int number = 0;
  for (const auto& [way, rename] : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way) + ": " + c.what);
      // A fresh numbered folder per way and case (five cases times two ways gives folders 1 to
      // 10), so one case's leftovers never meet another's.
      const fs::path folder = root_ / ("case " + std::to_string(++number));
      fs::create_directories(folder);
      const fs::path source = folder / "setup";
      const fs::path target = folder / "setup_bkp";
      if (c.source_exists) std::ofstream(source) << "old program";
      switch (c.target) {
        case Taken::kNothing: break;
        case Taken::kFile: std::ofstream(target) << "taken"; break;
        case Taken::kFolder: fs::create_directory(target); break;
        case Taken::kDanglingLink: fs::create_symlink(folder / "nowhere", target); break;
      }

      EXPECT_EQ(rename(source.string(), target.string()), c.moved);

      if (c.moved) {
        // symlink_status, so that a link left behind at the source would still count as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
        EXPECT_EQ(Contents(target), "old program");
        continue;
      }
      // On a refusal nothing may change: the source keeps its place and contents, and the target
      // below is as it was set up.
      EXPECT_EQ(fs::exists(source), c.source_exists);
      if (c.source_exists) {
        EXPECT_EQ(Contents(source), "old program");
      }
      switch (c.target) {
        // symlink_status again, so a dangling link made by the call would not go unseen.
        case Taken::kNothing: EXPECT_FALSE(fs::exists(fs::symlink_status(target))); break;
        case Taken::kFile: EXPECT_EQ(Contents(target), "taken"); break;
        case Taken::kFolder: EXPECT_TRUE(fs::is_empty(target)); break;
        case Taken::kDanglingLink: EXPECT_EQ(fs::read_symlink(target), folder / "nowhere"); break;
      }
    }
  }
}

}  // namespace
}  // namespace kestrom
