// The real kestrom program run unattended (-silent) against kestrom-server over HTTPS with the demo product:
// install, the "already installed" path, removal, choices on the command line, a running program asked to close,
// a self-update to a newer program, failures that leave nothing installed, a log that survives a kill, and an install
// killed midway that the next start puts back.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/model_classes.h"
#include "net/local_servers.h"
#include "platform/named_mutex.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"
#include "support/test_servers.h"
#include "support/wait.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::RunResult;
using testing::RunShell;

constexpr const char* kUninstallEntry = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvel Calendar";
constexpr const char* kSettingsKey = "HKCU\\Software\\Orvel\\Calendar";

fs::path DataHome() { return fs::path(std::getenv("XDG_DATA_HOME")); }
fs::path Temporary() { return fs::path(std::getenv("TMPDIR")); }
fs::path DefaultFolder() { return DataHome() / "Orvel Calendar"; }
fs::path MenuEntry(const std::string& group) { return DataHome() / "applications" / group / "Orvel Calendar.desktop"; }

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A registry value as kestrom-reg prints it, or empty when it (or its key) does not exist.
std::string RegistryValue(const std::string& key, const std::string& name) {
  const RunResult result =
      RunShell(Quoted(KESTROM_REG_PROGRAM) + " query " + Quoted(key) + " --value " + Quoted(name) + " 2>/dev/null");
  return result.status == 0 ? result.out : std::string();
}

bool RegistryKeyExists(const std::string& key) {
  return RunShell(Quoted(KESTROM_REG_PROGRAM) + " query " + Quoted(key) + " >/dev/null 2>&1").status == 0;
}

// The data of a REG_SZ value printed by kestrom-reg: the text after the type.
std::string StringData(const std::string& printed) {
  const std::size_t type = printed.find("REG_SZ");
  if (type == std::string::npos) return {};
  std::string data = printed.substr(type + 6);
  data.erase(0, data.find_first_not_of(' '));
  while (!data.empty() && (data.back() == '\n' || data.back() == ' ')) data.pop_back();
  return data;
}

class KestromUnattendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_ = std::make_unique<testing::TestServers>(Temporary() / "servers");
    ASSERT_TRUE(servers_->Ready());
    for (const char* name : {"base.pkg", "holidays.pkg", "search.pkg"}) {
      fs::copy_file(fs::path(KESTROM_DEMO_PACKAGES) / name, servers_->Root() / name);
    }
    environment_.Set("KESTROM_CA_BUNDLE", servers_->Certificate().Certificate.string());
    environment_.Set("QT_QPA_PLATFORM", "offscreen");
    environment_.Set("DISPLAY", std::nullopt);
    environment_.Set("WAYLAND_DISPLAY", std::nullopt);
  }

  // The demo's own server configuration, answering with the packages of the files server and offering a 5.0
  // setup program the demo's signed 5.1 (`setup_signature`: its signature as the build made it).
  static std::string DemoConfig(const std::string& files_base, const std::string& setup_signature = DemoSignature()) {
    std::string config = ReadText(KESTROM_DEMO_SERVER_CONFIG);
    for (const auto& [placeholder, value] : {std::pair<std::string, std::string>{"@FILES@", files_base},
                                             std::pair<std::string, std::string>{"@SETUP_SIG@", setup_signature}}) {
      for (std::size_t at = config.find(placeholder); at != std::string::npos; at = config.find(placeholder)) {
        config.replace(at, placeholder.size(), value);
      }
    }
    return config;
  }
  static std::string DemoSignature() {
    std::string signature = ReadText(fs::path(KESTROM_DEMO_SETUP) / "orvel-setup-5.1.sig");
    while (!signature.empty() && signature.back() == '\n') signature.pop_back();
    return signature;
  }

  void ServeDemo() {
    environment_.Set("KESTROM_SETUP_SERVER", servers_->ServeConfig(DemoConfig(servers_->FilesBase())));
  }
  void ServeFields(const std::string& fields) {
    environment_.Set("KESTROM_SETUP_SERVER", servers_->ServeFields(fields));
  }

  // Runs `program` (the kestrom under test by default) with `arguments`; standard output and error together.
  static RunResult Run(const std::string& arguments, const std::string& program = KESTROM_PROGRAM) {
    return RunShell(Quoted(program) + " " + arguments + " 2>&1 </dev/null");
  }

  static std::string LogPath() { return (Temporary() / "setup.log").string(); }

  static bool NothingInstalled() {
    return !fs::exists(DefaultFolder()) && !RegistryKeyExists(kUninstallEntry) && !RegistryKeyExists(kSettingsKey);
  }

  std::unique_ptr<testing::TestServers> servers_;
  testing::ScopedEnvironment environment_;
};

TEST_F(KestromUnattendedTest, InstallsTheDemoProductFindsItInstalledAndItsUninstallerRemovesIt) {
  ServeDemo();
  const RunResult first = Run("-silent -log:" + Quoted(LogPath()));
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_TRUE(Contains(first.out, "Installed Orvel Calendar 5.2 into " + DefaultFolder().string() + "/")) << first.out;
  EXPECT_TRUE(Contains(first.out, "menu entry: " + MenuEntry("Orvel Calendar").string())) << first.out;
  for (const char* file :
       {"orvel-calendar", "kestrom-uninstall", "README.txt", "LICENSE.txt", "orvel.ini", "holidays.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(DefaultFolder() / file)) << file;
  }
  EXPECT_EQ(fs::status(DefaultFolder() / "orvel-calendar").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_TRUE(Contains(ReadText(DefaultFolder() / "orvel.ini"), "[Calendar]"));
  EXPECT_TRUE(Contains(ReadText(MenuEntry("Orvel Calendar")), "orvel-calendar"));
  EXPECT_EQ(StringData(RegistryValue(kSettingsKey, "Version")), "5.2.0.1");
  EXPECT_EQ(StringData(RegistryValue(kSettingsKey, "Folder")), DefaultFolder().string() + "/");
  const std::string uninstall = StringData(RegistryValue(kUninstallEntry, "UninstallString"));
  EXPECT_TRUE(Contains(uninstall, (DefaultFolder() / "kestrom-uninstall").string())) << uninstall;
  EXPECT_TRUE(Contains(first.out, "to uninstall Orvel Calendar: " + uninstall)) << first.out;

  const std::string log = ReadText(LogPath());
  for (const char* event : {"Kestrom setup program 5.1, unattended", "setup request to https://127.0.0.1:",
                            ("the answer's keys: title, subtitle, version, base_search, base_files, files, "
                             "base_search_sha256, base_files_sha256, files_sha256"),
                            "/base.pkg: status 200", "/base.pkg: loaded", "TXUIFileItem \"",
                            "uninstall log saved: ", "the install run completed", "exit code 0"}) {
    EXPECT_TRUE(Contains(log, event)) << event << "\n" << log;
  }

  // The search script finds this version: a second run installs only the optional component's package.
  const RunResult second = Run("-silent -log:" + Quoted(LogPath()));
  ASSERT_EQ(second.status, 0) << second.out;
  EXPECT_TRUE(Contains(second.out, "Orvel Calendar 5.2 is installed already in " + DefaultFolder().string() + "/"))
      << second.out;
  const std::string second_log = ReadText(LogPath()).substr(log.size());
  EXPECT_TRUE(Contains(second_log, "version 5.2.0.1 is installed in \"" + DefaultFolder().string() + "/\""))
      << second_log;
  EXPECT_TRUE(Contains(second_log, "downloading 1 package")) << second_log;
  EXPECT_FALSE(Contains(second_log, "/base.pkg")) << second_log;

  const RunResult removed = RunShell(uninstall + " --yes --quiet 2>&1 </dev/null");
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(fs::exists(DefaultFolder()));
  EXPECT_FALSE(fs::exists(MenuEntry("Orvel Calendar")));
  EXPECT_TRUE(NothingInstalled());
}

TEST_F(KestromUnattendedTest, TheCommandLinesChoicesChangeWhatIsInstalledAndWhere) {
  ServeDemo();
  const fs::path folder = Temporary() / "Apps" / "Calendar";
  // A log that cannot be written is reported, and the setup goes on.
  const RunResult result = Run("-silent -components: -folder:" + Quoted(folder.string()) +
                               " -group:Tools/Orvel -log:" + Quoted((Temporary() / "no/such/folder.log").string()));
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(Contains(result.out, "no/such/folder.log\" cannot be opened: No such file or directory")) << result.out;
  EXPECT_TRUE(fs::is_regular_file(folder / "orvel-calendar"));
  EXPECT_FALSE(fs::exists(folder / "holidays.txt"));
  EXPECT_FALSE(fs::exists(DefaultFolder()));
  EXPECT_TRUE(fs::is_regular_file(MenuEntry("Tools/Orvel")));
  EXPECT_EQ(StringData(RegistryValue(kSettingsKey, "Folder")), folder.string() + "/");

  // A component the product does not have fails the run before anything is installed.
  const RunResult unknown = Run("-silent -components:7");
  EXPECT_EQ(unknown.status, 1) << unknown.out;
  EXPECT_TRUE(Contains(unknown.out, "-components: 7 is not a component of")) << unknown.out;
  EXPECT_TRUE(Contains(unknown.out, "1 (Public holidays)")) << unknown.out;
  EXPECT_FALSE(fs::exists(folder / "holidays.txt"));

  const RunResult usage = Run("-silent -components:x");
  EXPECT_EQ(usage.status, 2) << usage.out;
  EXPECT_TRUE(Contains(usage.out, "\"-components:x\"")) << usage.out;
}

// The installed demo program runs while the product is installed again: the setup asks it to close (its
// terminate request) and it does. A program that holds the product's mutex and never closes fails the run.
TEST_F(KestromUnattendedTest, ARunningProgramIsAskedToCloseAndOneThatStaysFailsTheRun) {
  ServeDemo();
  ASSERT_EQ(Run("-silent").status, 0);
  // Without the search script the base package is installed again, with its running-application check.
  ServeFields(R"({"title": "Orvel Calendar 5.2", "files": ")" + servers_->FileUrl("base.pkg") + R"("})");

  {
    ChildProcess calendar((DefaultFolder() / "orvel-calendar").string(), {}, Temporary() / "calendar.out");
    ASSERT_TRUE(testing::WaitUntil([] { return IsMutexPresent("OrvelCalendarMutex"); }));
    const RunResult again = Run("-silent -log:" + Quoted(LogPath()));
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(calendar.Wait(), 0) << ReadText(Temporary() / "calendar.out");
    EXPECT_TRUE(Contains(ReadText(LogPath()), "Orvel Calendar is running: asking it to close"));
  }
  {
    const std::unique_ptr<XNamedMutex> stays = XNamedMutex::Create("OrvelCalendarMutex");
    ASSERT_NE(stays, nullptr);
    const RunResult blocked = Run("-silent");
    EXPECT_EQ(blocked.status, 1) << blocked.out;
    EXPECT_TRUE(Contains(blocked.out, "asked again")) << blocked.out;
  }
}

// The demo's setup program 5.0 is offered its signed 5.1. It checks the signature with the key it carries, puts
// the new program in its own place and hands over with its switches; the new program deletes the backup and
// finishes the install unattended. The same program with one byte changed is refused: the fixed message, exit
// code 1, the old program still in its place and runnable, nothing installed.
TEST_F(KestromUnattendedTest, ASignedNewerSetupProgramTakesOverAndAnAlteredOneIsRefused) {
  const fs::path demo_setup(KESTROM_DEMO_SETUP);
  ServeDemo();
  for (const bool altered : {true, false}) {
    SCOPED_TRACE(altered ? "altered" : "as signed");
    fs::copy_file(demo_setup / "orvel-setup-5.1", servers_->Root() / "orvel-setup-5.1",
                  fs::copy_options::overwrite_existing);
    if (altered) std::ofstream(servers_->Root() / "orvel-setup-5.1", std::ios::app | std::ios::binary) << '\0';
    const fs::path folder = Temporary() / "setup";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path old_program = folder / "orvel-setup";
    fs::copy_file(demo_setup / "orvel-setup-5.0", old_program);
    fs::remove(LogPath());
    const RunResult result = Run("-silent -log:" + Quoted(LogPath()), old_program.string());

    if (altered) {
      EXPECT_EQ(result.status, 1) << result.out;
      EXPECT_TRUE(Contains(result.out, "The new version of Setup could not be started")) << result.out;
      EXPECT_TRUE(Contains(ReadText(LogPath()),
                           "the newer setup program is refused: the new setup program's "
                           "signature (setup_sig) is not valid"))
          << ReadText(LogPath());
      EXPECT_EQ(ReadText(old_program), ReadText(demo_setup / "orvel-setup-5.0"));
      EXPECT_EQ(Run("--help", old_program.string()).status, 0) << "the old program still runs";
      EXPECT_FALSE(fs::exists(folder / "orvel-setup_bkp"));
      EXPECT_TRUE(NothingInstalled());
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.out;
    // The new program runs on by itself; its end is the log's second exit line.
    ASSERT_TRUE(testing::WaitUntil([] {
      const std::string log = ReadText(LogPath());
      return log.find("exit code", log.find("exit code") + 1) != std::string::npos;
    })) << ReadText(LogPath());
    const std::string log = ReadText(LogPath());
    EXPECT_TRUE(Contains(log, "the new setup program's signature is valid")) << log;
    EXPECT_TRUE(Contains(log, "Kestrom setup program 5.1, unattended; command line: ")) << log;
    EXPECT_TRUE(Contains(log, " -mode:t -lg:9 -d:")) << log;
    EXPECT_TRUE(Contains(log, "the previous setup program was deleted")) << log;
    EXPECT_TRUE(Contains(log.substr(log.rfind("exit code")), "exit code 0")) << log;
    EXPECT_TRUE(fs::is_regular_file(DefaultFolder() / "orvel-calendar"));
    EXPECT_FALSE(fs::exists(folder / "orvel-setup_bkp"));
    EXPECT_EQ(ReadText(old_program), ReadText(demo_setup / "orvel-setup-5.1"));
  }
}

TEST_F(KestromUnattendedTest, AServerThatIsDownATransferCutShortAndAFileThatIsNoPackageFailWithNothingInstalled) {
  std::ofstream(servers_->Root() / "junk.pkg") << "this is not an install package\n";
  testing::RawServer cut_short("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nonly a few bytes",
                               testing::RawEnding::kClose);
  struct Case {
    const char* name;
    std::string server;  // empty: the demo answer naming `package`
    std::string package;
    const char* says;
  };
  const Case cases[] = {
      {"server down", "https://127.0.0.1:1", "", "Couldn't connect"},
      {"transfer cut short", "", cut_short.Url("/base.pkg"), "transfer closed"},
      {"not a package", "", servers_->FileUrl("junk.pkg"), "not a readable install package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server.empty()) {
      ServeFields(R"({"title": "Orvel Calendar 5.2", "files": ")" + c.package + R"("})");
    } else {
      environment_.Set("KESTROM_SETUP_SERVER", c.server);
    }
    fs::remove(LogPath());
    const RunResult result = Run("-silent -log:" + Quoted(LogPath()));
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_TRUE(Contains(result.out, c.says)) << result.out;
    const std::string log = ReadText(LogPath());
    EXPECT_TRUE(Contains(log, c.says)) << log;
    EXPECT_TRUE(Contains(log, "exit code 1")) << log;
    EXPECT_TRUE(NothingInstalled());
  }
}

// A package whose records are intact but whose program file's data is damaged loads; the run stops at that file
// with the abort message (exit code 1), writes nothing under its name, and registers no uninstaller.
TEST_F(KestromUnattendedTest, DamagedFileDataStopsTheRunWhenItsItemRuns) {
  RegisterInstallModelClasses();
  const fs::path package = servers_->Root() / "base.pkg";
  std::int64_t offset = -1;
  {
    XOwned<TXInstall> loaded(XCreate<TXInstall>());
    ASSERT_TRUE(LoadPackageFile(package.string(), *loaded));
    for (const TXUICustomItem* item : loaded->Items()) {
      const auto* file = dynamic_cast<const TXUIFileItem*>(item);
      if (file != nullptr && Contains(file->FileName, "orvel-calendar")) {
        offset = file->Data().Location().Offset + file->Data().Location().StoredSize / 2;
      }
    }
  }
  ASSERT_GT(offset, 0);
  {
    std::fstream bytes(package, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekg(offset);
    const char byte = static_cast<char>(bytes.get() ^ 0x5A);
    bytes.seekp(offset);
    bytes.put(byte);
  }
  ServeDemo();
  const RunResult result = Run("-silent -log:" + Quoted(LogPath()));
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_TRUE(Contains(result.out, "orvel-calendar could not be written")) << result.out;
  const std::string log = ReadText(LogPath());
  EXPECT_TRUE(Contains(log, "/base.pkg: loaded")) << log;
  EXPECT_TRUE(Contains(log, "the package's data for this file is damaged")) << log;
  EXPECT_TRUE(Contains(log, "the install run was aborted")) << log;
  EXPECT_FALSE(fs::exists(DefaultFolder() / "orvel-calendar"));
  EXPECT_FALSE(RegistryKeyExists(kUninstallEntry));
}

// A download that hangs: SIGTERM cancels the run (exit code 3); a kill -9 leaves the log complete up to then.
TEST_F(KestromUnattendedTest, TheLogSurvivesAKillAndATerminatedRunIsCancelled) {
  environment_.Set("KESTROM_HTTP_STALL_TIMEOUT_MS", "600000");
  for (const int signal_number : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    testing::RawServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst bytes",
                               testing::RawEnding::kStall);
    ServeFields(R"({"title": "Orvel Calendar 5.2", "files": ")" + stalled.Url("/base.pkg") + R"("})");
    fs::remove(LogPath());
    ChildProcess kestrom(KESTROM_PROGRAM, {"-silent", "-log:" + LogPath()}, Temporary() / "kestrom.out");
    ASSERT_TRUE(testing::WaitUntil([&] { return stalled.Accepted(); }));
    ASSERT_TRUE(testing::WaitUntil([] { return Contains(ReadText(LogPath()), "downloading 1 package"); }));
    kestrom.Signal(signal_number);
    const std::optional<int> status = kestrom.Wait();
    const std::string log = ReadText(LogPath());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    EXPECT_TRUE(Contains(log, "setup request to ")) << log;
    if (signal_number == SIGTERM) {
      EXPECT_EQ(status, 3) << ReadText(Temporary() / "kestrom.out");
      EXPECT_TRUE(Contains(log, "SIGTERM: cancelled")) << log;
      EXPECT_TRUE(Contains(log, "exit code 3")) << log;
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_FALSE(Contains(log, "exit code")) << log;
    }
    EXPECT_TRUE(NothingInstalled());
  }
}

// An install killed midway leaves its journal; the next start of the setup program puts the run back, says so on
// standard error and in its log, and then installs as usual.
TEST_F(KestromUnattendedTest, AnInstallKilledMidwayIsPutBackByTheNextStart) {
  ServeDemo();
  environment_.Set("KESTROM_TEST_FAULT", "kill-after:6");
  const RunResult killed = Run("-silent");
  EXPECT_EQ(killed.status, 128 + 9) << killed.out;
  EXPECT_TRUE(fs::exists(DefaultFolder())) << "the run had begun";

  environment_.Set("KESTROM_TEST_FAULT", std::nullopt);
  const RunResult next = Run("-silent -log:" + Quoted(LogPath()));
  ASSERT_EQ(next.status, 0) << next.out;
  EXPECT_TRUE(Contains(next.out, "kestrom: An interrupted install of \"Orvel Calendar")) << next.out;
  EXPECT_TRUE(Contains(next.out, "was undone: ")) << next.out;
  EXPECT_TRUE(Contains(ReadText(LogPath()), "An interrupted install of ")) << ReadText(LogPath());
  EXPECT_TRUE(fs::is_regular_file(DefaultFolder() / "orvel-calendar"));

  const RunResult removed =
      RunShell(StringData(RegistryValue(kUninstallEntry, "UninstallString")) + " --yes --quiet 2>&1 </dev/null");
  ASSERT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(Contains(removed.out, "interrupted")) << "a run is put back once: " << removed.out;
  EXPECT_TRUE(NothingInstalled());
}

}  // namespace
}  // namespace kestrom
