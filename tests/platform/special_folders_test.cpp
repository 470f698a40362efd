// Tests of the special folders: user-dirs.dirs parsing, the XDG fallbacks, creation and the all-users rules.
#include "platform/special_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_environment.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnvironment;

struct LookUpCase {
  const char* name;
  std::string file;
  const char* key;
  const char* home;
  const char* expected;
};

// Each row tests one rule of LookUpUserDir. A line matches only XDG_<key>_DIR, exactly and
// case-sensitively, and blanks and tabs may surround the name and the equals sign. The value must
// start with a quote. A value is kept only if it is absolute or starts with "$HOME/", and the last
// kept line wins. Joining with the home gives no doubled slash: "$HOME/x" with home "/" gives
// "/x".
TEST(LookUpUserDirTest, FollowsXdgUserDirLookup) {
  // In the escape row, `a\"b\\c\d` becomes `a"b\cd`: each backslash is dropped and the character
  // after it is kept as written, so an escaped quote does not end the value. Without a closing
  // quote, the value runs to the end of that line only.
  const LookUpCase cases[] = {
      {"a Croatian desktop under $HOME", "XDG_DESKTOP_DIR=\"$HOME/Radna površina\"\n", "DESKTOP", "/home/ana",
       "/home/ana/Radna površina"},
      {"blanks and tabs before the name and around =", " \t XDG_DESKTOP_DIR \t=  \"$HOME/D\"\n", "DESKTOP", "/h",
       "/h/D"},
      {"an absolute value", "XDG_MUSIC_DIR=\"/srv/music\"\n", "MUSIC", "/h", "/srv/music"},
      {"a relative value is ignored", "XDG_DESKTOP_DIR=\"Desktop\"\n", "DESKTOP", "/h", ""},
      {"a relative value does not replace an earlier one", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"b\"\n", "DESKTOP",
       "/h", "/a"},
      {"$HOME without a slash is ignored", "XDG_DESKTOP_DIR=\"$HOME\"\n", "DESKTOP", "/h", ""},
      {"$HOME/ alone is the home", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "DESKTOP", "/h", "/h/"},
      {"${HOME} is not the $HOME form", "XDG_DESKTOP_DIR=\"${HOME}/x\"\n", "DESKTOP", "/h", ""},
      {"a backslash escapes the next character", R"(XDG_DESKTOP_DIR="$HOME/a\"b\\c\d")", "DESKTOP", "/h",
       R"(/h/a"b\cd)"},
      {"a later line wins", "XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", "DESKTOP", "/h",
       "/h/two"},
      {"other names do not match", "XDG_DOCUMENTS_DIR=\"/d\"\nXDG_DESKTOPX_DIR=\"/x\"\nXDG_DESKTOP_DIRX=\"/y\"\n",
       "DESKTOP", "/h", ""},
      {"names are case-sensitive", "xdg_desktop_dir=\"/x\"\n", "DESKTOP", "/h", ""},
      {"a comment is not an entry", "# XDG_DESKTOP_DIR=\"/x\"\n", "DESKTOP", "/h", ""},
      {"the value must be quoted", "XDG_DESKTOP_DIR=$HOME/x\n", "DESKTOP", "/h", ""},
      {"without a closing quote the value runs to the line's end", "XDG_DESKTOP_DIR=\"/x y\nnext", "DESKTOP", "/h",
       "/x y"},
      {"text after the closing quote is ignored", "XDG_DESKTOP_DIR=\"/a\" # note\r\n", "DESKTOP", "/h", "/a"},
      {"the last line needs no line break", "XDG_PICTURES_DIR=\"$HOME/Slike\"", "PICTURES", "/h", "/h/Slike"},
      {"$HOME lines need a home", "XDG_DESKTOP_DIR=\"$HOME/x\"\nXDG_MUSIC_DIR=\"/m\"\n", "DESKTOP", "", ""},
      {"absolute lines do not", "XDG_MUSIC_DIR=\"/m\"\n", "MUSIC", "", "/m"},
      {"the home may be the root", "XDG_DESKTOP_DIR=\"$HOME/x\"\n", "DESKTOP", "/", "/x"},
      {"empty file", "", "DESKTOP", "/h", ""},
  };
  // SCOPED_TRACE adds the row's name to any failure message, so a failing row can be told apart
  // inside this one loop.
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LookUpUserDir(c.file, c.key, c.home), c.expected);
  }
}

// A fresh home under the sandbox's temporary folder, made the environment's for one test.
class SpecialFolderTest : public ::testing::Test {
 protected:
  // Each test gets its own root under TMPDIR, named after the test. The root is wiped first so
  // leftovers from an earlier run cannot satisfy a "created" or "not exists" check. TMPDIR must be
  // set here; Sandbox sets it.
  void SetUp() override {
    root_ = fs::path(std::getenv("TMPDIR")) /
            (std::string("sf-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(Home() / ".config");
    environment_.Set("HOME", Home().string());
    environment_.Set("XDG_CONFIG_HOME", (Home() / ".config").string());
    // XDG_DATA_HOME is unset so that the data home falls back to $HOME/.local/share unless a test
    // sets it.
    environment_.Set("XDG_DATA_HOME", std::nullopt);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Home() const { return root_ / "home"; }
  // The home as a string with one trailing slash, the form in which the folder functions answer;
  // expected paths are built by appending to it.
  std::string H() const { return Home().string() + "/"; }
  // The file is written in binary mode so that line endings reach the parser unchanged. The
  // temporary stream is flushed and closed at the end of the statement, before any later call
  // reads the file.
  void WriteUserDirs(const std::string& text) const {
    std::ofstream(Home() / ".config" / "user-dirs.dirs", std::ios::binary) << text;
  }

  fs::path root_;
  ScopedEnvironment environment_;
};

// Desktop, personal, music and pictures come from the entries of user-dirs.dirs, while programs
// and program files come from the data home. With creation left at its default, each answer ends
// in a slash and names a folder that exists afterwards.
TEST_F(SpecialFolderTest, UserFoldersFromUserDirs) {
  WriteUserDirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Radna površina\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenti\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Glazba\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Slike\"\n");
  const std::pair<int, std::string> cases[] = {
      {kFolderDesktop, H() + "Radna površina/"},
      {kFolderPersonal, H() + "Dokumenti/"},
      {kFolderMyMusic, H() + "Glazba/"},
      {kFolderMyPictures, H() + "Slike/"},
      {kFolderPrograms, H() + ".local/share/applications/"},
      {kFolderProgramFiles, H() + ".local/share/"},
  };
  for (const auto& [number, expected] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SpecialFolder(number, XFolderScope::kUser), expected);
    EXPECT_TRUE(fs::is_directory(expected)) << "created";
  }
  // stat on the path reads the mode bits. A folder made under the home has no group or other
  // permissions, so st_mode & 0077 is 0.
  struct stat info {};
  ASSERT_EQ(::stat((H() + "Radna površina").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << "new folders under the home are private (0700)";
}

// With no user-dirs.dirs, the desktop falls back to $HOME/Desktop/. Personal, music and pictures
// fall back to the home itself.
TEST_F(SpecialFolderTest, FallbacksWithoutUserDirs) {
  const std::pair<int, std::string> cases[] = {
      {kFolderDesktop, H() + "Desktop/"},
      {kFolderPersonal, H()},
      {kFolderMyMusic, H()},
      {kFolderMyPictures, H()},
      {kFolderPrograms, H() + ".local/share/applications/"},
  };
  for (const auto& [number, expected] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SpecialFolder(number, XFolderScope::kUser), expected);
  }
}

// Numbers outside the known set answer "" in both scopes, with or without creation, including
// negative and very large values.
TEST_F(SpecialFolderTest, OtherNumbersAreEmpty) {
  for (const int number : {-1, 1, 3, 4, 6, 14, 26, 35, 40, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(SpecialFolder(number, XFolderScope::kUser), "");
    EXPECT_EQ(SpecialFolder(number, XFolderScope::kAllUsers, false), "");
  }
}

// XDG_DATA_HOME is used only when it is absolute; a relative or empty value behaves like an unset
// one. Program files then sit at the data home, and programs at its "applications/" subfolder.
TEST_F(SpecialFolderTest, XdgDataHomeMustBeAbsolute) {
  const fs::path data = root_ / "data";
  environment_.Set("XDG_DATA_HOME", data.string());
  EXPECT_EQ(SpecialFolder(kFolderProgramFiles, XFolderScope::kUser), data.string() + "/");
  EXPECT_EQ(SpecialFolder(kFolderPrograms, XFolderScope::kUser), data.string() + "/applications/");
  environment_.Set("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(SpecialFolder(kFolderProgramFiles, XFolderScope::kUser), H() + ".local/share/");
  environment_.Set("XDG_DATA_HOME", "");
  EXPECT_EQ(SpecialFolder(kFolderProgramFiles, XFolderScope::kUser), H() + ".local/share/");
}

// A relative XDG_CONFIG_HOME is ignored, so user-dirs.dirs is still read from $HOME/.config, where
// WriteUserDirs put it.
TEST_F(SpecialFolderTest, RelativeConfigHomeFallsBackToDotConfig) {
  environment_.Set("XDG_CONFIG_HOME", "relative");
  WriteUserDirs("XDG_DESKTOP_DIR=\"$HOME/Radna površina\"\n");  // $HOME/.config/user-dirs.dirs
  EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kUser), H() + "Radna površina/");
  EXPECT_EQ(XdgConfigHome(), H() + ".config/");
}

// An unset, empty or relative HOME each counts as no home. UserHomeFolder answers "", and every
// answer built on the home, whether a $HOME entry or a home-based fallback, is "". An absolute
// entry still works because XDG_CONFIG_HOME stays absolute from SetUp.
TEST_F(SpecialFolderTest, WithoutAHome) {
  const fs::path docs = root_ / "docs";
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"" + docs.string() + "\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  for (const std::optional<std::string>& home :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("rel")}) {
    SCOPED_TRACE(home ? *home : "unset");
    // Setting std::nullopt removes the variable rather than giving it an empty value.
    environment_.Set("HOME", home);
    EXPECT_EQ(UserHomeFolder(), "");
    EXPECT_EQ(SpecialFolder(kFolderPersonal, XFolderScope::kUser), docs.string() + "/") << "absolute entries work";
    EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kUser), "");
    EXPECT_EQ(SpecialFolder(kFolderMyMusic, XFolderScope::kUser), "");
    EXPECT_EQ(SpecialFolder(kFolderProgramFiles, XFolderScope::kUser), "");
  }
}

// The desktop entry names a regular file and the music entry a path below that file, so neither
// can become a folder. With creation both answer "". Without creation, the computed path comes
// back with its slash appended.
TEST_F(SpecialFolderTest, AFolderThatCannotBeMadeIsEmpty) {
  const fs::path file = root_ / "file";
  std::ofstream(file) << "not a folder";
  WriteUserDirs("XDG_DESKTOP_DIR=\"" + file.string() + "\"\nXDG_MUSIC_DIR=\"" + file.string() + "/below\"\n");
  EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kUser), "");
  EXPECT_EQ(SpecialFolder(kFolderMyMusic, XFolderScope::kUser), "");
  EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kUser, false), file.string() + "/")
      << "without creation the path is given as computed";
}

// With creation off, the answers are the computed paths and nothing is made on disk, not even the
// intermediate .local folder.
TEST_F(SpecialFolderTest, WithoutCreationNothingIsMade) {
  EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kUser, false), H() + "Desktop/");
  EXPECT_EQ(SpecialFolder(kFolderPrograms, XFolderScope::kUser, false), H() + ".local/share/applications/");
  EXPECT_FALSE(fs::exists(Home() / "Desktop"));
  EXPECT_FALSE(fs::exists(Home() / ".local"));
}

// In the all-users scope there is no desktop, and programs and program files use fixed system
// folders. User folders are named only if they already exist; they are never made under $HOME.
// Music exists, so it is named. Personal's folder is missing, so the answer is "" with creation
// and the computed path without it. Pictures has no entry, so it falls back to the home, which
// exists.
TEST_F(SpecialFolderTest, AllUsersRun) {
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumenti\"\nXDG_MUSIC_DIR=\"$HOME/Glazba\"\n");
  fs::create_directories(Home() / "Glazba");
  EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kAllUsers), "") << "root has no desktop";
  EXPECT_EQ(SpecialFolder(kFolderPrograms, XFolderScope::kAllUsers, false), "/usr/local/share/applications/");
  EXPECT_EQ(SpecialFolder(kFolderProgramFiles, XFolderScope::kAllUsers, false), "/opt/");
  EXPECT_EQ(SpecialFolder(kFolderPersonal, XFolderScope::kAllUsers), "") << "missing, and not made under $HOME";
  EXPECT_FALSE(fs::exists(Home() / "Dokumenti"));
  EXPECT_EQ(SpecialFolder(kFolderMyMusic, XFolderScope::kAllUsers), H() + "Glazba/") << "existing: named";
  EXPECT_EQ(SpecialFolder(kFolderMyPictures, XFolderScope::kAllUsers), H()) << "the home itself exists";
  EXPECT_EQ(SpecialFolder(kFolderPersonal, XFolderScope::kAllUsers, false), H() + "Dokumenti/");
}

// IsAllUsersRun follows geteuid() == 0 unless KESTROM_RUN_SCOPE is "user", which forces a per-user
// run. The process scope gives the same answers as whichever scope IsAllUsersRun picks.
TEST_F(SpecialFolderTest, ProcessScopeFollowsTheEffectiveUser) {
  environment_.Set("KESTROM_RUN_SCOPE", std::nullopt);
  EXPECT_EQ(IsAllUsersRun(), geteuid() == 0);
  environment_.Set("KESTROM_RUN_SCOPE", "user");
  EXPECT_FALSE(IsAllUsersRun()) << "a per-user run, even as root";
  environment_.Set("KESTROM_RUN_SCOPE", std::nullopt);
  const XFolderScope expected = IsAllUsersRun() ? XFolderScope::kAllUsers : XFolderScope::kUser;
  EXPECT_EQ(SpecialFolder(kFolderDesktop, XFolderScope::kProcess, false),
            SpecialFolder(kFolderDesktop, expected, false));
  EXPECT_EQ(SpecialFolder(kFolderPersonal, XFolderScope::kProcess, false),
            SpecialFolder(kFolderPersonal, expected, false));
}

// UserHomeFolder reduces a run of trailing slashes to one, so "home//" gives "home/", and a root
// home stays "/". XdgConfigHome here reflects the absolute XDG_CONFIG_HOME from SetUp. With
// XDG_DATA_HOME unset, the data home is the home plus ".local/share/"; an absolute value already
// ending in a slash is returned as is.
TEST_F(SpecialFolderTest, BaseFolders) {
  EXPECT_EQ(UserHomeFolder(), H());
  environment_.Set("HOME", H() + "//");
  EXPECT_EQ(UserHomeFolder(), H()) << "one trailing slash";
  EXPECT_EQ(XdgConfigHome(), H() + ".config/");
  EXPECT_EQ(XdgDataHome(), H() + ".local/share/");
  environment_.Set("XDG_DATA_HOME", "/data/");
  EXPECT_EQ(XdgDataHome(), "/data/");
  environment_.Set("HOME", "/");
  EXPECT_EQ(UserHomeFolder(), "/");
}

}  // namespace
}  // namespace kestrom
