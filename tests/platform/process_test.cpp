// Tests of StartProcess: arguments, working folders, exit codes, error codes and waiting while messages flow.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/window_system.h"
#include "support/files.h"
#include "support/wait.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

using testing::ReadLines;
using testing::WaitUntil;

// A work folder with scripts. "report.sh" writes its arguments, one a line, then its current folder to the
// file named by $REPORT (relative to nothing: an absolute path), and exits with $STATUS.
class ProcessTest : public ::testing::Test {
 protected:
  // Each test gets its own folder under $TMPDIR (or /tmp when it is unset), named after the test
  // and wiped first so files left by an earlier run cannot satisfy a check. The working folder's
  // name has a space in it, so passing that folder through StartProcess is tested with a space.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
            ("process-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(other_ = root_ / "other folder");
    report_ = root_ / "report";
    program_ = root_ / "bin" / "report.sh";
    // The `>` after `done` applies to the whole loop, so the report file is truncated once and
    // then holds the arguments, one per line. `$PWD` is appended last, so the final line is always
    // the working folder, and with no arguments it is the only line. The exit status comes from
    // $STATUS and is 0 when that variable is unset.
    WriteScript(program_, "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" + report_.string() +
                              "'\nprintf '%s\\n' \"$PWD\" >> '" + report_.string() + "'\nexit ${STATUS:-0}\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  static void WriteScript(const fs::path& path, const std::string& body) {
    // The temporary stream is flushed and closed at the end of the full expression, so the script
    // is complete before its mode changes. The owner execute bit is what lets the program be
    // started at all.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

  fs::path root_, other_, report_, program_;
};

TEST_F(ProcessTest, PassesWindowsStyleParametersAndWaitsForTheExitCode) {
  // Traced as a Windows command line: `/S` gives "/S". The quoted `"-d:C:\Program Files\Orvel"` is
  // one argument that keeps its backslashes and its space. `x\"y` gives x"y, and `""` gives an
  // empty argument. The final `true` makes the call wait, so ExitCode is filled in.
  const TStartProcessResult result =
      StartProcess(program_.string(), R"(/S "-d:C:\Program Files\Orvel" x\"y "" -lg:hr)", "", false, false, true);
  EXPECT_TRUE(result.Started);
  EXPECT_EQ(result.SystemError, 0);
  EXPECT_EQ(result.ExitCode, 0);
  // With no working folder the program runs in its own folder.
  EXPECT_THAT(ReadLines(report_),
              ElementsAre("/S", R"(-d:C:\Program Files\Orvel)", "x\"y", "", "-lg:hr", (root_ / "bin").string()));
}

TEST_F(ProcessTest, RunsInTheGivenWorkingFolderAndReportsTheExitStatus) {
  // This script writes only its working folder and exits 7, so the test checks both the folder
  // change and that the real status comes back.
  WriteScript(root_ / "bin" / "exit7.sh", "printf '%s\\n' \"$PWD\" > '" + report_.string() + "'\nexit 7\n");
  const TStartProcessResult result =
      StartProcess((root_ / "bin" / "exit7.sh").string(), "", other_.string(), true, true, true);
  EXPECT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_THAT(ReadLines(report_), ElementsAre(other_.string()));
}

TEST_F(ProcessTest, ASignalEndingTheProgramGives128PlusItsNumber) {
  // The shell sends SIGTERM to itself, so `exit 0` is never reached. The expected 143 is 128 plus
  // SIGTERM's number 15, the same value a shell would report.
  WriteScript(root_ / "bin" / "killed.sh", "kill -TERM $$\nexit 0\n");
  const TStartProcessResult result = StartProcess((root_ / "bin" / "killed.sh").string(), "", "", false, false, true);
  EXPECT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 128 + 15);
}

// The program is resolved from the caller's folder even though it runs in another one.
TEST_F(ProcessTest, ARelativeFileIsTakenFromTheCallersFolder) {
  // The path is relative to the test's own current folder, and the program then runs in other_.
  // StartProcess therefore has to resolve the file before it changes folder; resolved afterwards,
  // it would not be found.
  const fs::path relative = fs::relative(program_, fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  const TStartProcessResult result = StartProcess(relative.string(), "one", other_.string(), false, false, true);
  EXPECT_TRUE(result.Started) << "error " << result.SystemError;
  EXPECT_THAT(ReadLines(report_), ElementsAre("one", other_.string()));
}

TEST_F(ProcessTest, AFileWithoutFolderIsSearchedOnPath) {
  const char* old_path = std::getenv("PATH");
  // Keeping an optional makes it possible to restore an unset PATH as unset rather than as an
  // empty string.
  const std::optional<std::string> saved = old_path ? std::optional<std::string>(old_path) : std::nullopt;
  // Our bin folder comes first, so the bare name "report.sh" is found there.
  setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  const TStartProcessResult found = StartProcess("report.sh", "x", other_.string(), false, false, true);
  const TStartProcessResult missing = StartProcess("kestrom-no-such-program", "", "", false, false, true);
  // PATH is put back before any check, so later tests in this binary see the original value
  // whatever the results are.
  if (saved)
    setenv("PATH", saved->c_str(), 1);
  else
    unsetenv("PATH");
  EXPECT_TRUE(found.Started);
  EXPECT_THAT(ReadLines(report_), ElementsAre("x", other_.string()));
  EXPECT_FALSE(missing.Started);
  EXPECT_EQ(missing.SystemError, ENOENT);
}

TEST_F(ProcessTest, FailuresGiveFalseAndTheSystemErrorCode) {
  // data.txt has no execute bit and should give EACCES. no-format is executable but has no
  // interpreter line, and the test expects ENOEXEC to come back as the error rather than the file
  // being run some other way.
  std::ofstream(root_ / "bin" / "data.txt") << "not a program\n";
  fs::permissions(root_ / "bin" / "data.txt", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(root_ / "bin" / "no-format") << "no interpreter line\n";
  fs::permissions(root_ / "bin" / "no-format", fs::perms::owner_all);
  struct Case {
    const char* name;
    std::string file;
    std::string folder;
    int error;
  };
  // A folder given as the program gives EACCES. A missing working folder fails with ENOENT even
  // though the program itself exists.
  const Case cases[] = {
      {"missing file", (root_ / "bin" / "missing").string(), "", ENOENT},
      {"missing folder on the way", (root_ / "nowhere" / "x").string(), "", ENOENT},
      {"empty file name", "", "", ENOENT},
      {"not executable", (root_ / "bin" / "data.txt").string(), "", EACCES},
      {"a folder", other_.string(), "", EACCES},
      {"no executable format", (root_ / "bin" / "no-format").string(), "", ENOEXEC},
      {"missing working folder", program_.string(), (root_ / "nowhere").string(), ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStartProcessResult result = StartProcess(c.file, "", c.folder, false, false, true);
    EXPECT_FALSE(result.Started);
    EXPECT_EQ(result.SystemError, c.error);
    // A start that failed has no exit status to report, whatever the error was.
    EXPECT_FALSE(result.ExitCode);
  }
  // Not even the case with a real program and a missing working folder ran report.sh.
  EXPECT_FALSE(fs::exists(report_));
}

// While waiting, the calling thread's messages are dispatched: the program waits for a file that only a
// procedure queued to this (the main) thread creates.
TEST_F(ProcessTest, WaitingKeepsDispatchingTheCallersMessages) {
  const fs::path signal_file = root_ / "go";
  // The script polls every 0.01 s and gives up with exit 1 after 6000 tries. If nothing creates
  // the file, the test fails on the exit code instead of hanging.
  WriteScript(root_ / "bin" / "waits.sh",
              "i=0\nwhile [ ! -e '" + signal_file.string() +
                  "' ]; do i=$((i+1)); [ $i -gt 6000 ] && exit 1; sleep 0.01; done\nexit 0\n");
  bool ran = false;
  // The procedure only runs if something dispatches this thread's queue. Because StartProcess
  // blocks the thread until the program ends, only its own dispatching while it waits can create
  // the file.
  WindowSystem().Queue([&] {
    ran = true;
    std::ofstream(signal_file) << "go\n";
  });
  const TStartProcessResult result = StartProcess((root_ / "bin" / "waits.sh").string(), "", "", false, false, true);
  // Checked after StartProcess returns: the procedure must already have run during the wait.
  EXPECT_TRUE(ran);
  EXPECT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 0);
}

TEST_F(ProcessTest, WithoutWaitingTheProgramRunsOnAndIsCollectedWhenItEnds) {
  const fs::path pid_file = root_ / "pid";
  // The pid is written to a .tmp file and then moved into place, so the pid file appears complete
  // and the test never reads half a line.
  WriteScript(root_ / "bin" / "quick.sh", "printf '%s\\n' $$ > '" + pid_file.string() + ".tmp'\nmv '" +
                                              pid_file.string() + ".tmp' '" + pid_file.string() + "'\nexit 3\n");
  const TStartProcessResult result = StartProcess((root_ / "bin" / "quick.sh").string(), "", "", false, false, false);
  EXPECT_TRUE(result.Started);
  // With the last argument false the call returns at once, so there is no exit code yet.
  EXPECT_FALSE(result.ExitCode);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(pid_file); }));
  const std::vector<std::string> lines = ReadLines(pid_file);
  ASSERT_EQ(lines.size(), 1u);
  // A zombie keeps its /proc entry until its parent collects it.
  const fs::path proc_entry = fs::path("/proc") / lines.front();
  // No one in the test waits for the child, so the /proc entry can only disappear if
  // StartProcess's side reaps the process after it ends.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(proc_entry); }));
}

// Descriptors of the caller, even those without close-on-exec, do not reach the program.
TEST_F(ProcessTest, TheProgramGetsNoDescriptorAboveTwo) {
  const int inherited = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GT(inherited, 2);
  // The script tests for the same descriptor number in its own /proc fd folder and writes "open"
  // or "closed".
  WriteScript(root_ / "bin" / "fds.sh", "if [ -e /proc/$$/fd/" + std::to_string(inherited) +
                                            " ]; then echo open; else echo closed; fi > '" + report_.string() + "'\n");
  const TStartProcessResult result = StartProcess((root_ / "bin" / "fds.sh").string(), "", "", false, false, true);
  // The descriptor is closed only after the waited-for program has finished, so it stayed open in
  // the caller the whole time the program ran.
  close(inherited);
  EXPECT_TRUE(result.Started);
  EXPECT_THAT(ReadLines(report_), ElementsAre("closed"));
}

}  // namespace
}  // namespace kestrom
