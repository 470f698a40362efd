// The real kestrom program, black-box: on Xvfb, driven by the keyboard through xdotool, a typical install
// against kestrom-server; and without a display, one clear line and exit code 2.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/server_process.h"
#include "support/test_servers.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::RunShell;

fs::path DataHome() { return fs::path(std::getenv("XDG_DATA_HOME")); }

// Runs xdotool with `arguments` on the test's display; answers its output.
testing::RunResult XDoTool(const std::string& arguments) { return RunShell("xdotool " + arguments + " 2>&1"); }

class KestromXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.Set(name, std::nullopt);
    }
    environment_.Set("WAYLAND_DISPLAY", std::nullopt);
    // The program under the sanitizers knows the same lifelong allocations of system libraries as the tests.
    environment_.Set("LSAN_OPTIONS", "suppressions=" KESTROM_LSAN_SUPPRESSIONS);
  }

  testing::ScopedEnvironment environment_;
};

TEST_F(KestromXvfbTest, ATypicalInstallDrivenByTheKeyboardInstallsTheProduct) {
  ASSERT_EQ(RunShell("command -v Xvfb xdotool >/dev/null").status, 0) << "Xvfb and xdotool come with scripts/deps.sh";
  const fs::path folder = fs::temp_directory_path() / "kestrom-xvfb";
  fs::create_directories(folder);
  testing::ServerProcess xvfb("/usr/bin/Xvfb",
                              {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                              folder / "xvfb.log");
  ASSERT_FALSE(xvfb.FirstLine().empty()) << "Xvfb did not start";
  const std::string display = ":" + xvfb.FirstLine();

  testing::TestServers servers(folder / "servers");
  ASSERT_TRUE(servers.Ready());
  ASSERT_TRUE(servers.BuildPackage(fs::path(KESTROM_FIXTURES) / "calendar.json", "calendar.pkg"));
  environment_.Set("KESTROM_SETUP_SERVER",
                   servers.ServeFields(R"({"files": ")" + servers.FileUrl("calendar.pkg") + R"("})"));
  environment_.Set("KESTROM_CA_BUNDLE", servers.Certificate().Certificate.string());
  environment_.Set("DISPLAY", display);
  environment_.Set("QT_QPA_PLATFORM", "xcb");

  // The window's run keeps a log too.
  const fs::path run_log = fs::path(std::getenv("TMPDIR")) / "window-run.log";
  testing::ChildProcess program(KESTROM_PROGRAM, {"-log:" + run_log.string()});
  const testing::RunResult found = XDoTool("search --sync --onlyvisible --name '^Install$'");
  ASSERT_EQ(found.status, 0) << found.out;
  const std::string window = found.out.substr(0, found.out.find('\n'));
  ASSERT_EQ(XDoTool("windowfocus --sync " + window).status, 0);
  // Enter presses Start (the default button): the typical install runs to the finish page.
  ASSERT_EQ(XDoTool("key Return").status, 0);

  const fs::path installed = DataHome() / "Orvel Calendar";
  // A per-user install keeps its uninstall logs under "<wpf>", the home's Programs folder; the log is saved last.
  const fs::path log = fs::path(std::getenv("HOME")) / "Programs" / "Uninstall Information" / "orvel-calendar.log";
  ASSERT_TRUE(testing::WaitUntil([&] { return fs::exists(log) || program.Ended(); })) << "the install did not end";
  ASSERT_FALSE(program.Ended().has_value()) << "the program ended early";
  // Esc presses Finish once the finish page shows (before, it presses nothing: Cancel is hidden meanwhile).
  ASSERT_TRUE(testing::WaitUntil([&] {
    if (program.Ended()) return true;
    XDoTool("key Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return program.Ended().has_value();
  }));
  EXPECT_EQ(program.Ended(), 0);
  for (const char* name : {"readme.txt", "holidays.txt", "moon.txt"}) {
    EXPECT_TRUE(fs::exists(installed / name)) << name;
  }
  EXPECT_TRUE(fs::exists(DataHome() / "applications" / "Orvel Calendar" / "Orvel Readme.desktop"));
  EXPECT_TRUE(fs::exists(log));
  std::ifstream logged(run_log);
  const std::string lines((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
  EXPECT_NE(lines.find("Kestrom setup program 5.1; command line: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("the install run completed"), std::string::npos) << lines;
  EXPECT_NE(lines.find("exit code 0"), std::string::npos) << lines;
}

TEST_F(KestromXvfbTest, WithoutADisplayTheProgramSaysSoInOneLineAndEndsWith2) {
  struct Case {
    const char* name;
    std::optional<std::string> display;
    std::optional<std::string> platform;
    const char* starts;
  };
  const Case cases[] = {
      {"no DISPLAY", std::nullopt, std::nullopt, "kestrom: no display: DISPLAY is not set"},
      {"a display nobody serves", ":4999", "xcb", "kestrom: cannot open the display :4999: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnvironment environment;
    environment.Set("DISPLAY", c.display);
    environment.Set("QT_QPA_PLATFORM", c.platform);
    const testing::RunResult result = RunShell(std::string("'") + KESTROM_PROGRAM + "' 2>&1");
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
  }
}

}  // namespace
}  // namespace kestrom
