// Tests of shell execution with fake xdg-open and lp helpers on PATH, and programs started directly.
#include "platform/shell.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/wait.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

using testing::ReadLines;
using testing::WaitUntil;

void WriteScript(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Replaces PATH for the lifetime of the object.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) saved_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (saved_)
      setenv("PATH", saved_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A work folder with fake helpers: xdg-open and lp record their arguments and current folder, then exit with
// the status written to "<helper>.status" (0 when there is none). PATH holds only the fake helpers' folder, so
// the real ones are never reached; the scripts use shell built-ins only.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
            ("shell-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(bin_ = root_ / "bin");
    fs::create_directories(work_ = root_ / "work folder");
    for (const char* helper : {"xdg-open", "lp"}) {
      WriteScript(bin_ / helper, std::string(R"(dir=${0%/*}
name=${0##*/}
: > "$dir/$name.args"
for argument in "$@"; do printf '%s\n' "$argument" >> "$dir/$name.args"; done
printf '%s\n' "$PWD" > "$dir/$name.pwd"
status=0
[ -f "$dir/$name.status" ] && read status < "$dir/$name.status"
exit $status
)"));
    }
    path_.emplace(bin_.string());
  }

  void TearDown() override {
    path_.reset();
    fs::remove_all(root_);
  }

  void SetStatus(const char* helper, int status) {
    std::ofstream(bin_ / (std::string(helper) + ".status")) << status << "\n";
  }
  std::vector<std::string> Arguments(const char* helper) { return ReadLines(bin_ / (std::string(helper) + ".args")); }
  bool Called(const char* helper) { return fs::exists(bin_ / (std::string(helper) + ".args")); }
  std::string Folder(const char* helper) {
    const std::vector<std::string> lines = ReadLines(bin_ / (std::string(helper) + ".pwd"));
    return lines.empty() ? std::string() : lines.front();
  }

  fs::path root_, bin_, work_;
  std::optional<ScopedPath> path_;
};

TEST_F(ShellTest, OpensDocumentsThroughXdgOpenWithAbsolutePaths) {
  const fs::path document = work_ / "read me.txt";
  std::ofstream(document) << "text\n";
  EXPECT_TRUE(ShellOpen(document.string()));
  EXPECT_THAT(Arguments("xdg-open"), ElementsAre(document.string()));

  // A relative name is taken from the working folder, which xdg-open also runs in.
  EXPECT_TRUE(ShellExecute("open", "read me.txt", work_.string(), "--ignored"));
  EXPECT_THAT(Arguments("xdg-open"), ElementsAre(document.string()));
  EXPECT_EQ(Folder("xdg-open"), work_.string());
}

TEST_F(ShellTest, XdgOpenFailuresGiveFalse) {
  const fs::path document = work_ / "doc.pdf";
  std::ofstream(document) << "%PDF\n";
  for (const int status : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(status);
    SetStatus("xdg-open", status);
    EXPECT_EQ(ShellExecute(kShellVerbOpen, document.string(), "", ""), status == 0);
  }
}

TEST_F(ShellTest, UrlsGoToXdgOpenUnchanged) {
  EXPECT_TRUE(ShellOpen("https://example.invalid/orvel?lang=hr&x=1"));
  EXPECT_THAT(Arguments("xdg-open"), ElementsAre("https://example.invalid/orvel?lang=hr&x=1"));
  EXPECT_TRUE(ShellOpen("mailto:support@example.invalid"));
  EXPECT_THAT(Arguments("xdg-open"), ElementsAre("mailto:support@example.invalid"));
}

TEST_F(ShellTest, MissingFilesAndFoldersGiveFalseWithoutCallingTheHelper) {
  EXPECT_FALSE(ShellOpen((work_ / "missing.txt").string()));
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(ShellOpen("C:x"));  // a drive letter, not a URL scheme
  std::ofstream(work_ / "doc.txt") << "text\n";
  EXPECT_FALSE(ShellExecute("open", "doc.txt", (root_ / "no such folder").string(), ""));
  EXPECT_FALSE(Called("xdg-open"));
}

TEST_F(ShellTest, VerbsByIndexAndText) {
  const fs::path document = work_ / "doc.txt";
  std::ofstream(document) << "text\n";
  struct Case {
    const char* name;
    std::optional<int> index;
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"open by index", kShellVerbOpen, "", true},
      {"open by text", std::nullopt, "open", true},
      {"verb text in capitals", std::nullopt, "OPEN", true},
      {"empty verb text", std::nullopt, "", true},
      {"install by index", kShellVerbInstall, "", false},
      {"install by text", std::nullopt, "install", false},
      {"index out of range", 7, "", false},
      {"negative index", -1, "", false},
      {"unknown verb", std::nullopt, "edit", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool result =
        c.index ? ShellExecute(*c.index, document.string(), "", "") : ShellExecute(c.text, document.string(), "", "");
    EXPECT_EQ(result, c.expected);
  }
}

TEST_F(ShellTest, ExploreOpensFoldersOnly) {
  EXPECT_TRUE(ShellExecute("explore", work_.string(), "", ""));
  EXPECT_THAT(Arguments("xdg-open"), ElementsAre(work_.string()));
  std::ofstream(work_ / "doc.txt") << "text\n";
  SetStatus("xdg-open", 0);
  fs::remove(bin_ / "xdg-open.args");
  EXPECT_FALSE(ShellExecute(kShellVerbExplore, (work_ / "doc.txt").string(), "", ""));
  EXPECT_FALSE(Called("xdg-open"));
}

TEST_F(ShellTest, PrintUsesLpWhenPresent) {
  const fs::path document = work_ / "doc.txt";
  std::ofstream(document) << "text\n";
  EXPECT_TRUE(ShellExecute("print", "doc.txt", work_.string(), ""));
  EXPECT_THAT(Arguments("lp"), ElementsAre(document.string()));
  SetStatus("lp", 1);
  EXPECT_FALSE(ShellExecute(kShellVerbPrint, document.string(), "", ""));
  EXPECT_FALSE(ShellExecute(kShellVerbPrint, work_.string(), "", ""));  // a folder cannot be printed
  fs::remove(bin_ / "lp");
  SetStatus("lp", 0);
  EXPECT_FALSE(ShellExecute(kShellVerbPrint, document.string(), "", ""));
}

TEST_F(ShellTest, ProgramsAreStartedDirectlyInTheWorkingFolder) {
  const fs::path program = root_ / "orvel.sh";
  const fs::path marker = root_ / "started";
  WriteScript(program, "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" + marker.string() +
                           ".tmp'\nprintf '%s\\n' \"$PWD\" >> '" + marker.string() + ".tmp'\nmv '" + marker.string() +
                           ".tmp' '" + marker.string() + "'\n");
  // PATH holds only the fake helpers; the program's own commands need the standard folders.
  ScopedPath with_tools(bin_.string() + ":/usr/bin:/bin");
  EXPECT_TRUE(ShellExecute("open", program.string(), work_.string(), R"("a b" c\"d)"));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); }));
  EXPECT_THAT(ReadLines(marker), ElementsAre("a b", "c\"d", work_.string()));
  EXPECT_FALSE(Called("xdg-open"));
}

// A desktop entry on the desktop carries the execute bit but is no program: it goes to xdg-open.
TEST_F(ShellTest, ExecutableFilesTheSystemCannotRunAreOpenedAsDocuments) {
  const fs::path entry = work_ / "Orvel.desktop";
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Orvel\nExec=/bin/true\n";
  fs::permissions(entry, fs::perms::owner_all);
  EXPECT_TRUE(ShellOpen(entry.string()));
  EXPECT_THAT(Arguments("xdg-open"), ElementsAre(entry.string()));
}

// Some desktops keep xdg-open running until the program it started ends. The call must not wait for that,
// and the helper must be collected when it ends rather than stay behind as a zombie.
TEST_F(ShellTest, AHelperStillRunningCountsAsSuccessAndIsCollectedLater) {
  WriteScript(bin_ / "xdg-open", "printf '%s\\n' $$ > \"${0%/*}/xdg-open.pid\"\nexec /bin/sleep 600\n");
  const fs::path document = work_ / "doc.txt";
  std::ofstream(document) << "text\n";
  EXPECT_TRUE(ShellOpen(document.string()));
  const std::vector<std::string> pid_lines = ReadLines(bin_ / "xdg-open.pid");
  ASSERT_EQ(pid_lines.size(), 1u);
  const pid_t pid = static_cast<pid_t>(std::stol(pid_lines.front()));
  ASSERT_GT(pid, 1);
  const fs::path proc_entry = fs::path("/proc") / std::to_string(pid);
  ASSERT_TRUE(fs::exists(proc_entry));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // A zombie keeps its /proc entry until its parent collects it.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(proc_entry); }));
}

}  // namespace
}  // namespace kestrom
