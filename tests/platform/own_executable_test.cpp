// Tests of the running program's own executable path.
#include "platform/own_executable.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

namespace fs = std::filesystem;

TEST(OwnExecutablePathTest, NamesThisTestProgramsFile) {
  const std::string path = OwnExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(fs::path(path).filename(), "platform_file_ops_tests");
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace kestrom
