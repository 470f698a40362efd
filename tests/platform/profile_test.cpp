// Tests of profile (INI) files: key and section writes, deletes, case rules, comments and the Windows folder.
#include "platform/profile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Read in binary mode, so "\r\n" endings reach the comparison unchanged.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProfileTest : public ::testing::Test {
 protected:
  // All cases share one file in one folder. Each case calls Write, which replaces the whole file,
  // so every case starts from the same text.
  void SetUp() override {
    folder_ = fs::path(std::getenv("TMPDIR")) / "profiles";
    fs::create_directories(folder_);
    path_ = (folder_ / "orvel.ini").string();
  }
  // Binary mode writes the given line endings exactly, without translation.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }

  fs::path folder_;
  std::string path_;
};

TEST_F(ProfileTest, WritesFollowTheProfileRules) {
  const std::string original =
      "; Orvel settings\n"
      "[Main]\n"
      "Folder=/opt/orvel\n"
      "# kept comment\n"
      "Lang=9\n"
      "\n"
      "[Window]\n"
      "Left=10\n";
  struct Case {
    const char* what;
    const char* section;
    std::optional<std::string> key;
    std::optional<std::string> value;
    std::string expected;
  };
  // Sections are matched without regard to case ("main", "WINDOW"), and a replaced key keeps its
  // spelling in the file. A new key goes after the section's last key, before the blank line.
  // Deleting a section removes its header and its keys but not the blank line before it. A missing
  // section is appended after one blank line.
  const Case cases[] = {
      {"a key is replaced, keeping its spelling", "main", "LANG", "1050",
       "; Orvel settings\n[Main]\nFolder=/opt/orvel\n# kept comment\nLang=1050\n\n[Window]\nLeft=10\n"},
      {"a new key follows the section's last line", "Main", "Skin", "dark",
       "; Orvel settings\n[Main]\nFolder=/opt/orvel\n# kept comment\nLang=9\nSkin=dark\n\n[Window]\nLeft=10\n"},
      {"no value deletes the key", "Main", "Folder", std::nullopt,
       "; Orvel settings\n[Main]\n# kept comment\nLang=9\n\n[Window]\nLeft=10\n"},
      {"no key deletes the section", "WINDOW", std::nullopt, std::nullopt,
       "; Orvel settings\n[Main]\nFolder=/opt/orvel\n# kept comment\nLang=9\n\n"},
      {"a missing section is added at the end", "Fonts", "Size", "12",
       "; Orvel settings\n[Main]\nFolder=/opt/orvel\n# kept "
       "comment\nLang=9\n\n[Window]\nLeft=10\n\n[Fonts]\nSize=12\n"},
      {"deleting what is not there changes nothing", "Nowhere", "Key", std::nullopt, original},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Write(original);
    // The write reports success even when the case deletes something that is not there.
    ASSERT_TRUE(WritePrivateProfileString(test.section, test.key, test.value, path_));
    EXPECT_EQ(ReadAll(path_), test.expected);
  }
}

TEST_F(ProfileTest, SectionsAreReplacedAndLineEndingsKept) {
  // The comment line must survive the section's replacement, and the new lines must use the file's
  // "\r\n" endings.
  Write("[Main]\r\n; note\r\nA=1\r\nB=2\r\n");
  ASSERT_TRUE(WritePrivateProfileSection("Main", {"C=3", "D=4"}, path_));
  EXPECT_EQ(ReadAll(path_), "[Main]\r\n; note\r\nC=3\r\nD=4\r\n");
  // Key lookup ignores case: "d" finds D=4. A, which was dropped with the old section body, falls
  // back to the default.
  EXPECT_EQ(GetPrivateProfileString("MAIN", "d", "none", path_), "4");
  EXPECT_EQ(GetPrivateProfileString("Main", "A", "none", path_), "none");
}

TEST_F(ProfileTest, RelativeNamesAndWinIniLiveInTheWindowsFolder) {
  // With no file named, the write goes to win.ini in the kestrom folder under $XDG_CONFIG_HOME.
  ASSERT_TRUE(WriteProfileString("Orvel", "Installed", "1"));
  const std::string win_ini = ProfilePath("win.ini");
  EXPECT_EQ(win_ini, std::string(std::getenv("XDG_CONFIG_HOME")) + "/kestrom/win.ini");
  EXPECT_EQ(ReadAll(win_ini), "[Orvel]\nInstalled=1\n");
  EXPECT_EQ(ProfilePath("orvel.ini"), std::string(std::getenv("XDG_CONFIG_HOME")) + "/kestrom/orvel.ini");
  // A private profile path naming a missing folder fails rather than having the folder created.
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", (folder_ / "missing" / "x.ini").string()))
      << "the folder of a private profile must exist";
}

}  // namespace
}  // namespace kestrom
