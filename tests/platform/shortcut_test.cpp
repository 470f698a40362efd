// Tests of CreateShortcut: the desktop entry read back as a launcher would, validation, desktop links, failures.
#include "platform/shortcut.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The string unescaping of desktop entry values: \s \n \t \r \\ (freedesktop.org desktop entry format,
// "Possible value types"). Any other escape is an error.
std::optional<std::string> UnescapeString(const std::string& value) {
  // Walks the value once; an escape outside the five listed, or a backslash as the last character,
  // gives nullopt, so "a\\sb" becomes "a b" but "a\\" fails.
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Splits an unescaped Exec value into arguments as the desktop entry format's "The Exec key" section says: arguments
// separated by spaces; a quoted argument in double quotes, inside which '"', '`', '$' and '\' are preceded by
// a backslash; reserved characters outside quotes are an error; "%%" is a literal "%" and any other field code
// is an error (the entries written here have none).
std::optional<std::vector<std::string>> ParseExec(const std::string& exec) {
  // Outside quotes any of these characters makes the parse fail, so a passing test shows the
  // writer quoted every argument that holds one.
  const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> arguments;
  std::size_t i = 0;
  // Shares the cursor with the loop: only "%%" is accepted, both characters are consumed and one
  // '%' appended; any other field code such as "%U" returns false and fails the parse.
  auto percent = [&](std::string& out) {
    if (i + 1 >= exec.size() || exec[i + 1] != '%') return false;
    out += '%';
    i += 2;
    return true;
  };
  while (i < exec.size()) {
    // Runs of blanks between arguments are skipped; a tab is reserved, never a separator.
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (exec[i] == '"') {
      ++i;
      for (;;) {
        if (i >= exec.size()) return std::nullopt;  // unterminated
        const char c = exec[i];
        if (c == '"') break;
        if (c == '\\') {
          // Inside quotes a backslash must precede one of the quote, backquote, dollar or
          // backslash, and yields that character alone: "x\"y" gives x"y.
          if (i + 1 >= exec.size() || std::string("\"`$\\").find(exec[i + 1]) == std::string::npos) return std::nullopt;
          argument += exec[i + 1];
          i += 2;
        } else if (c == '%') {
          if (!percent(argument)) return std::nullopt;
        } else if (c == '`' || c == '$') {
          return std::nullopt;  // must be escaped inside quotes
        } else {
          argument += c;
          ++i;
        }
      }
      // Skips the closing quote; a character other than a blank straight after it, as in "a"b, is
      // rejected.
      ++i;
      if (i < exec.size() && exec[i] != ' ') return std::nullopt;
    } else {
      while (i < exec.size() && exec[i] != ' ') {
        if (exec[i] == '%') {
          if (!percent(argument)) return std::nullopt;
          // The percent helper already advanced the cursor.
          continue;
        }
        if (reserved.find(exec[i]) != std::string::npos) return std::nullopt;
        argument += exec[i++];
      }
    }
    // An empty quoted argument "" still adds an empty string, which the empty argument case
    // expects.
    arguments.push_back(argument);
  }
  return arguments;
}

// Keeps the raw lines for checks on their order and a map of keys; a key that occurs twice keeps
// its last value.
struct DesktopEntry {
  std::vector<std::string> lines;
  std::map<std::string, std::string> keys;  // unescaped values
};

// Splits each line at its first '=' and trims blanks at the end of the key and before the value;
// lines without '=', such as the group header, land only in lines. A bad escape fails the test and
// stores an empty value.
DesktopEntry ReadEntry(const fs::path& path) {
  DesktopEntry entry;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    entry.lines.push_back(line);
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    const std::optional<std::string> value = UnescapeString(line.substr(start));
    EXPECT_TRUE(value) << "bad escape in: " << line;
    entry.keys[key] = value.value_or("");
  }
  return entry;
}

// desktop-file-validate's verdict: empty when it accepts the file (hints are fine), else its complaints.
std::optional<std::string> ValidatorComplaints(const fs::path& path) {
  const std::string command = "desktop-file-validate '" + path.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run desktop-file-validate";
  std::string output;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  const int status = pclose(pipe);
  // Accepted only with exit status 0 and no "error:" or "warning:" in the output, so hints pass; a
  // silent failure reports the exit status instead.
  if (status != 0 || output.find("error:") != std::string::npos || output.find("warning:") != std::string::npos) {
    return output.empty() ? "exit status " + std::to_string(status) : output;
  }
  return std::string();
}

// Asks the shell whether the command is found; system gives 0 only then.
bool ValidatorInstalled() { return std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0; }

// desktop-file-utils is a build dependency: a missing validator fails the test rather than skipping the check.
void ExpectValid(const fs::path& path) {
  if (!ValidatorInstalled()) {
    // Records the failure but returns, so the rest of the test still runs.
    ADD_FAILURE() << "desktop-file-validate (desktop-file-utils) is not installed";
    return;
  }
  EXPECT_EQ(ValidatorComplaints(path), "") << "for " << path;
}

fs::path SandboxTemp() {
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp != nullptr ? tmp : "/tmp");
}

using testing::FolderListing;

class ShortcutTest : public ::testing::Test {
 protected:
  // A folder per test, named after it and emptied first so a failed earlier run leaves nothing
  // behind.
  void SetUp() override {
    folder_ = SandboxTemp() / ("links-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

// The arguments follow Windows command-line rules: a backslash is literal unless it precedes a
// quote, so a\\\"b (three backslashes) yields one backslash and a literal quote, a\"b. "%U" reads
// back as itself only if the writer doubled its '%', and a line break survives only as an escape,
// since ReadEntry reads one line at a time.
TEST_F(ShortcutTest, ExecReadsBackAsTheTargetAndItsArguments) {
  struct Case {
    const char* name;
    std::string target;
    std::string arguments;              // a Windows command line
    std::vector<std::string> expected;  // argv[1...]
  };
  const Case cases[] = {
      {"plain", "/opt/orvel/bin/orvel", "", {}},
      {"blank in the target", "/opt/Orvel Calendar/orvel", "--start", {"--start"}},
      {"quoted argument with blanks", "/opt/orvel/orvel", R"("a b"  c)", {"a b", "c"}},
      {"escaped quotes", "/opt/orvel/orvel", R"("say \"hi\"" x\"y)", {R"(say "hi")", R"(x"y)"}},
      {"backslashes",
       "/opt/orvel/orvel",
       R"(C:\dir\x "a\\b" \\\\srv\share a\\\"b)",
       {R"(C:\dir\x)", R"(a\\b)", R"(\\\\srv\share)", R"(a\"b)"}},
      {"dollar and backtick", "/opt/orvel/orvel", "$HOME `id` ${x}", {"$HOME", "`id`", "${x}"}},
      {"percent", "/opt/orvel/100%/orvel", "100% --fmt=%s %%f %U", {"100%", "--fmt=%s", "%%f", "%U"}},
      {"reserved characters",
       "/opt/orvel/orvel",
       R"(a;b x>y <in ~user *.txt ?.c #tag (a) a&b a|b it's =eq)",
       {"a;b", "x>y", "<in", "~user", "*.txt", "?.c", "#tag", "(a)", "a&b", "a|b", "it's", "=eq"}},
      {"non-ASCII path",
       "/home/ana/Radna površina/Orvel Kalendar/orvel",
       "--jezik=hr \"čćžšđ ĆŽ\"",
       {"--jezik=hr", "čćžšđ ĆŽ"}},
      {"empty argument", "/opt/orvel/orvel", R"(a "" b)", {"a", "", "b"}},
      {"tab and line break inside an argument", "/opt/orvel/orvel", "\"one\ttwo\nthree\"", {"one\ttwo\nthree"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path link = folder_ / "Orvel Calendar.desktop";
    // The arguments are the link, description, target, icon index, icon file, working folder and
    // the argument string.
    CreateShortcut(link.string(), "", c.target, 0, "", "", c.arguments);
    const DesktopEntry entry = ReadEntry(link);
    ASSERT_EQ(entry.keys.count("Exec"), 1u);
    const std::optional<std::vector<std::string>> argv = ParseExec(entry.keys.at("Exec"));
    ASSERT_TRUE(argv) << "Exec does not parse: " << entry.keys.at("Exec");
    // argv[0] must be the target unchanged, with its blanks, '%' or non-ASCII letters.
    std::vector<std::string> expected{c.target};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_THAT(*argv, ElementsAreArray(expected));
    ExpectValid(link);
  }
}

// Name is the link's file name without ".desktop"; the working folder becomes Path.
TEST_F(ShortcutTest, WritesTheKeysOfAnApplicationEntry) {
  const fs::path link = folder_ / "Orvel Calendar.desktop";
  CreateShortcut(link.string(), "Plan your days", "/opt/orvel/orvel", 0, "/opt/orvel/orvel.png", "/opt/orvel", "");
  const DesktopEntry entry = ReadEntry(link);
  ASSERT_FALSE(entry.lines.empty());
  EXPECT_EQ(entry.lines.front(), "[Desktop Entry]");
  EXPECT_EQ(entry.keys.at("Type"), "Application");
  EXPECT_EQ(entry.keys.at("Name"), "Orvel Calendar");
  EXPECT_EQ(entry.keys.at("Comment"), "Plan your days");
  EXPECT_EQ(entry.keys.at("Path"), "/opt/orvel");
  EXPECT_EQ(entry.keys.at("Icon"), "/opt/orvel/orvel.png");
  EXPECT_EQ(entry.keys.at("Terminal"), "false");
  ExpectValid(link);
  // Not on the desktop: not made executable.
  EXPECT_EQ(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The icon index has no key in the entry; an empty description, icon or folder leaves out Comment,
// Icon and Path.
TEST_F(ShortcutTest, LeavesOutEmptyOptionalKeysAndIgnoresTheIconIndex) {
  for (const int icon_index : {-1, 0, 3}) {
    SCOPED_TRACE(icon_index);
    const fs::path link = folder_ / "Uninstall.desktop";
    CreateShortcut(link.string(), "", "/opt/orvel/uninstall", icon_index, "", "", "");
    const DesktopEntry entry = ReadEntry(link);
    EXPECT_EQ(entry.keys.count("Comment"), 0u);
    EXPECT_EQ(entry.keys.count("Path"), 0u);
    EXPECT_EQ(entry.keys.count("Icon"), 0u);
    EXPECT_EQ(entry.keys.at("Name"), "Uninstall");
  }
}

// Only the final ".desktop" is cut from the name. ReadEntry skips blanks after '=', so the
// description's leading blank comes back only if it was written escaped.
TEST_F(ShortcutTest, TextValuesReadBackUnchanged) {
  const fs::path link = folder_ / "Orvel.Calendar 2.desktop";
  const std::string description = " Back\\slash, tab\there,\nnew line; and a trailing blank ";
  const std::string folder = "/opt/Orvel\\Calendar ";
  CreateShortcut(link.string(), description, "/opt/orvel/orvel", 0, "/opt/orvel/ikona ž.png", folder, "");
  const DesktopEntry entry = ReadEntry(link);
  EXPECT_EQ(entry.keys.at("Name"), "Orvel.Calendar 2");
  EXPECT_EQ(entry.keys.at("Comment"), description);
  EXPECT_EQ(entry.keys.at("Path"), folder);
  EXPECT_EQ(entry.keys.at("Icon"), "/opt/orvel/ikona ž.png");
  ExpectValid(link);
}

// The second call replaces the first link's content, and the listing shows no temporary file left
// next to it.
TEST_F(ShortcutTest, ReplacesAnExistingLinkAndLeavesNoTemporaryFiles) {
  const fs::path link = folder_ / "Orvel.desktop";
  CreateShortcut(link.string(), "first", "/opt/orvel/orvel", 0, "", "", "");
  CreateShortcut(link.string(), "second", "/opt/orvel/orvel", 0, "", "", "");
  EXPECT_EQ(ReadEntry(link).keys.at("Comment"), "second");
  EXPECT_THAT(FolderListing(folder_), ElementsAre("Orvel.desktop"));
}

// Each bad input throws an error naming the reason and the link; the existing link keeps its
// "kept" comment and no other file appears. "\xC0\xAF" is an overlong UTF-8 sequence.
TEST_F(ShortcutTest, BadInputRaisesAndKeepsTheExistingLink) {
  const fs::path link = folder_ / "Orvel.desktop";
  CreateShortcut(link.string(), "kept", "/opt/orvel/orvel", 0, "", "", "");
  struct Case {
    const char* name;
    std::string description, target, arguments, expected_text;
  };
  const Case cases[] = {
      {"description not UTF-8", "caf\xE9", "/opt/orvel/orvel", "", "description is not valid UTF-8"},
      {"overlong UTF-8 in the target", "", "/opt/\xC0\xAF", "", "target is not valid UTF-8"},
      {"control character in an argument", "", "/opt/orvel/orvel", "a\x01", "arguments holds a control character"},
      {"no target", "", "", "", "no target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CreateShortcut(link.string(), c.description, c.target, 0, "", "", c.arguments);
      ADD_FAILURE() << "no exception";
    } catch (const EShortcutError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.expected_text));
      EXPECT_THAT(error.what(), HasSubstr(link.string()));
    }
    EXPECT_EQ(ReadEntry(link).keys.at("Comment"), "kept");
  }
  EXPECT_THAT(FolderListing(folder_), ElementsAre("Orvel.desktop"));
}

// A missing parent folder gives ENOENT as the system error, and CreateShortcut does not create the
// folder.
TEST_F(ShortcutTest, AMissingFolderIsAnErrorAndIsNotCreated) {
  const fs::path link = folder_ / "Group" / "Orvel.desktop";
  try {
    CreateShortcut(link.string(), "", "/opt/orvel/orvel", 0, "", "", "");
    ADD_FAILURE() << "no exception";
  } catch (const EShortcutError& error) {
    EXPECT_EQ(error.SystemError(), ENOENT);
    EXPECT_THAT(error.what(), HasSubstr(link.string()));
  }
  EXPECT_FALSE(fs::exists(folder_ / "Group"));
}

TEST_F(ShortcutTest, ADesktopLinkIsExecutableByItsOwner) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const fs::path desktop = fs::path(home) / "Desktop";
  // With no user-dirs.dirs in the sandbox, $HOME/Desktop is the desktop folder this test uses.
  ASSERT_FALSE(fs::exists(fs::path(home) / ".config/user-dirs.dirs")) << "the sandbox should have no user-dirs.dirs";
  fs::create_directories(desktop);
  const fs::path link = desktop / "Orvel Calendar.desktop";
  CreateShortcut(link.string(), "", "/opt/orvel/orvel", 0, "", "", "");
  EXPECT_NE(fs::status(link).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(ReadEntry(link).keys.at("Name"), "Orvel Calendar");
  ExpectValid(link);
  // The same folder reached through another spelling is still the desktop.
  const fs::path other = desktop / ".." / "Desktop" / "Second.desktop";
  CreateShortcut(other.string(), "", "/opt/orvel/orvel", 0, "", "", "");
  EXPECT_NE(fs::status(other).permissions() & fs::perms::owner_exec, fs::perms::none);
  // The desktop lies outside the test's folder, which TearDown cleans, so it is removed here.
  fs::remove_all(desktop);
}

}  // namespace
}  // namespace kestrom
