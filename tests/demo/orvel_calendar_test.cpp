// The Orvel Calendar demo as its setup sees it: the program's version note, the running program's mutex and
// window and its answer to the terminate request, and the built packages: they load, the base package installs
// and uninstalls without leftovers, and the search package finds what it installed.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/install_state.h"
#include "persistence/filer.h"
#include "platform/app_windows.h"
#include "platform/file_version.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "support/child_process.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/tool_environment.h"
#include "support/wait.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunShell;

constexpr const char* kMutexName = "OrvelCalendarMutex";
constexpr const char* kWindowTitle = "Orvel Calendar";
const TNxVersion kVersion{5, 2, 0, 1};

fs::path PackageFile(const char* name) { return fs::path(ORVEL_PACKAGES_FOLDER) / name; }
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

bool WaitAtMost(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The string value `name` of `key` under HKEY_CURRENT_USER; nullopt when the key or value is missing.
std::optional<std::string> RegistryString(const std::string& key, const std::string& name) {
  XOwned<TXRegistry> registry = XMakeOwned<TXRegistry>(KEY_READ);
  if (!registry->OpenKeyReadOnly(key) || !registry->ValueExists(name)) return std::nullopt;
  return registry->ReadString(name);
}

// The folder in which the search package finds Orvel Calendar installed (the setup's ReinstallFolder), empty
// when it finds none.
std::string SearchForInstalledCalendar() {
  XOwned<TXInstall> search(XCreate<TXInstall>());
  if (!LoadObjectFromFile(PackageFile("search.pkg").string(), &NewFiler<TXInstallFiler>, search.get())) {
    ADD_FAILURE() << "search.pkg does not load";
    return {};
  }
  ResetInstallState();
  search->SearchOldVersions();
  return InstallState().ReinstallFolder;
}

class OrvelCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs under the sanitizers know the same lifelong allocations of system libraries as the tests.
    environment_.Set("LSAN_OPTIONS", "suppressions=" KESTROM_LSAN_SUPPRESSIONS);
    environment_.Set("KESTROM_RUN_SCOPE", "user");
    environment_.Set("QT_QPA_PLATFORM", "offscreen");
  }

  testing::ScopedEnvironment environment_;
};

TEST_F(OrvelCalendarTest, TheProgramCarriesItsVersion) { EXPECT_EQ(GetFileVersion(ORVEL_CALENDAR_PROGRAM), kVersion); }

TEST_F(OrvelCalendarTest, EveryPackageVerifiesAndShowsItsItems) {
  const struct {
    const char* package;
    const char* expected;  // a text its script shows
  } cases[] = {
      {"base.pkg", "\"Mutex\": \"OrvelCalendarMutex\""},
      {"holidays.pkg", "\"Idx\": 1"},
      {"search.pkg", "\"class\": \"TXUIRegSearchVersionItem\""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.package);
    const testing::RunResult verified =
        RunShell(std::string(KESTROM_PACK_PROGRAM) + " verify " + Quoted(PackageFile(entry.package)) + " 2>&1");
    EXPECT_EQ(verified.status, 0) << verified.out;
    const testing::RunResult shown =
        RunShell(std::string(KESTROM_PACK_PROGRAM) + " show " + Quoted(PackageFile(entry.package)) + " 2>&1");
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_NE(shown.out.find(entry.expected), std::string::npos) << shown.out;
  }
}

TEST_F(OrvelCalendarTest, TheRunningProgramIsSeenAndClosesOnTheTerminateRequest) {
  testing::ChildProcess calendar(ORVEL_CALENDAR_PROGRAM);
  ASSERT_TRUE(calendar.Started());
  ASSERT_TRUE(testing::WaitUntil([&] {
    return calendar.Ended() || (IsMutexPresent(kMutexName) && !FindWindows(kUtilWindowClass, kWindowTitle).empty());
  })) << "the calendar neither took its mutex and published its window nor ended";
  ASSERT_FALSE(calendar.Ended()) << "the calendar ended with status " << *calendar.Ended();

  // A second start hands over to the running one and ends at once.
  const testing::RunResult second = RunShell(std::string(ORVEL_CALENDAR_PROGRAM) + " 2>&1");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_FALSE(calendar.Ended());

  ASSERT_TRUE(CloseApplicationWindows(kWindowTitle));
  // A setup program looks again 6000 ms after its request.
  EXPECT_TRUE(WaitAtMost(6000ms, [] { return !IsMutexPresent(kMutexName); }));
  ASSERT_TRUE(testing::WaitUntil([&] { return calendar.Ended().has_value(); }));
  EXPECT_EQ(*calendar.Ended(), 0);
  EXPECT_TRUE(FindWindows(kUtilWindowClass, kWindowTitle).empty());
}

TEST_F(OrvelCalendarTest, TheBaseInstallIsFoundBySearchAndUninstallsWithoutLeftovers) {
  tools::XToolEnvironment tool_environment;
  const fs::path data = std::getenv("XDG_DATA_HOME");
  const fs::path installed = data / "Orvel Calendar";
  const fs::path group = data / "applications" / "Orvel Calendar";
  const fs::path desktop_entry = fs::path(std::getenv("HOME")) / "Desktop" / "Orvel Calendar.desktop";
  const std::string settings_key = "Software\\Orvel\\Calendar";
  const std::string uninstall_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel Calendar";

  const testing::RunResult install =
      RunShell(std::string(KESTROM_PACK_PROGRAM) + " install " + Quoted(PackageFile("base.pkg")) +
               " --yes --quiet --desktop-shortcut 2>&1");
  ASSERT_EQ(install.status, 0) << install.out;
  for (const char* name : {"orvel-calendar", "kestrom-uninstall", "README.txt", "LICENSE.txt", "orvel.ini"}) {
    EXPECT_TRUE(fs::is_regular_file(installed / name)) << name;
  }
  EXPECT_EQ(GetFileVersion((installed / "orvel-calendar").string()), kVersion);
  EXPECT_TRUE(fs::is_regular_file(group / "Orvel Calendar.desktop"));
  EXPECT_TRUE(fs::is_regular_file(desktop_entry));
  EXPECT_EQ(RegistryString(settings_key, "Folder"), installed.string() + "/");
  EXPECT_EQ(RegistryString(settings_key, "Version"), "5.2.0.1");
  EXPECT_EQ(RegistryString(uninstall_key, "DisplayVersion"), "5.2.0.1");

  EXPECT_EQ(SearchForInstalledCalendar(), installed.string() + "/");

  // The Uninstall entry's command line, as the system would run it.
  const std::optional<std::string> uninstall = RegistryString(uninstall_key, "UninstallString");
  ASSERT_TRUE(uninstall.has_value());
  const testing::RunResult removed = RunShell(*uninstall + " --yes --quiet 2>&1");
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(fs::exists(group));
  EXPECT_FALSE(fs::exists(desktop_entry));
  EXPECT_FALSE(RegistryString(settings_key, "Folder").has_value());
  EXPECT_FALSE(XMakeOwned<TXRegistry>(KEY_READ)->KeyExists(settings_key));
  EXPECT_FALSE(XMakeOwned<TXRegistry>(KEY_READ)->KeyExists(uninstall_key));
  EXPECT_EQ(SearchForInstalledCalendar(), "");
}

}  // namespace
}  // namespace kestrom
