// Tests of the temporary folder rule and of new temporary files: name, place, emptiness, permissions.
#include "platform/temporary_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_environment.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder under TMPDIR, or /tmp when TMPDIR is unset. The folder's name
// contains blanks, so every path handled in these tests has blanks in it. The folder is removed
// afterwards.
class TemporaryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
            ("temporary files " + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

// TemporaryFolder answers TMPDIR with exactly one trailing slash when it is an absolute, existing
// folder. A relative or missing path gives "/tmp/" instead.
TEST_F(TemporaryFilesTest, FolderIsAUsableTmpdirElseTmp) {
  struct Case {
    const char* what;
    std::string tmpdir;
    std::string folder;
  };
  const Case cases[] = {
      {"an absolute folder", root_.string(), root_.string() + "/"},
      {"already ending with a slash", root_.string() + "/", root_.string() + "/"},
      {"a relative path", "relative", "/tmp/"},
      {"a missing folder", (root_ / "missing").string(), "/tmp/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedEnvironment environment;
    environment.Set("TMPDIR", c.tmpdir);
    EXPECT_EQ(TemporaryFolder(), c.folder);
  }
}

// Each new file sits directly in the temporary folder, and two calls with the same arguments give
// different files. Each file exists, is empty, and has owner read and write permission only. The
// prefix may be empty, and either part may contain blanks.
TEST_F(TemporaryFilesTest, CreatesANewEmptyPrivateFileInTheTemporaryFolder) {
  struct Case {
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {{"tmp", ""}, {"tmp", ".bin"}, {"", ".exe"}, {"new setup ", " program"}};
  testing::ScopedEnvironment environment;
  environment.Set("TMPDIR", root_.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.prefix + "\" \"" + c.suffix + "\"");
    const std::string first = CreateTemporaryFile(c.prefix, c.suffix);
    const std::string second = CreateTemporaryFile(c.prefix, c.suffix);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    const fs::path path(first);
    EXPECT_EQ(path.parent_path(), root_);
    const std::string name = path.filename().string();
    // Exactly six characters separate the prefix from the suffix. For example, "tmp" with ".bin"
    // gives a 13-character name.
    EXPECT_EQ(name.size(), std::string(c.prefix).size() + 6 + std::string(c.suffix).size());
    EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - std::string(c.suffix).size()), c.suffix);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A prefix or suffix containing '/' is refused with "", and no file is left behind in the folder.
TEST_F(TemporaryFilesTest, RefusesNamesWithAFolderPart) {
  testing::ScopedEnvironment environment;
  environment.Set("TMPDIR", root_.string());
  EXPECT_EQ(CreateTemporaryFile("sub/tmp", ""), "");
  EXPECT_EQ(CreateTemporaryFile("tmp", "/x"), "");
  EXPECT_TRUE(fs::is_empty(root_));
}

}  // namespace
}  // namespace kestrom
