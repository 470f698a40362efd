// Tests of the setup program's self-replacement: backup names, the restart command line, and SwapExecutable
// moving the old program aside, writing and starting the new one, its fallback to the temporary folder and its
// failures.
#include "wizard/self_update.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exceptions.h"
#include "core/stream.h"
#include "install/model/install_state.h"
#include "platform/message_loop.h"
#include "platform/params.h"
#include "support/files.h"
#include "support/scoped_environment.h"
#include "support/wait.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/setup_switches.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

using testing::FolderListing;
using testing::ReadLines;

// The longest file name the usual Linux file systems take.
constexpr std::size_t kMaxFileName = 255;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs what this thread's loop has queued; answers the exit code of a quit request met (and taken), if any.
std::optional<int> TakeQuitRequest() {
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  loop.ProcessPendingMessages();
  return loop.TakeQuitCode();
}

// A stream that claims 100 bytes and ends after the first two: reading it whole fails.
class ShortStream : public XStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t moved = std::max<std::int64_t>(0, std::min<std::int64_t>(count, kDelivered - position_));
    std::memset(buffer, '#', static_cast<std::size_t>(moved));
    position_ += moved;
    return moved;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, XSeekOrigin origin) override {
    return position_ = SeekedPosition(position_, Size(), offset, origin);
  }
  std::int64_t Size() override { return 100; }
  void SetSize(std::int64_t) override { throw EStreamError("fixed size"); }

 private:
  static constexpr std::int64_t kDelivered = 2;
  std::int64_t position_ = 0;
};

TEST(SelfUpdateEngineTest, IsCreatedForTheRunningProgram) {
  XOwned<TXInstallWizardEngine> engine(XCreate<TXInstallWizardEngine>());
  ASSERT_FALSE(engine->ExecutablePath.empty());
  EXPECT_TRUE(fs::equivalent(engine->ExecutablePath, "/proc/self/exe"));
}

// An engine whose "running executable" lives in a private folder with a blank, double quotes and a backslash
// before a quote in its name, so that quoting and splitting of the restart command line are put to the test.
class SelfUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_state_ = InstallState();
    root_ =
        fs::temp_directory_path() /
        ("self update \"" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "\" \\\"x");
    fs::remove_all(root_);
    fs::create_directories(root_);
    arguments_ = root_ / "arguments";
  }
  void TearDown() override {
    EXPECT_EQ(TakeQuitRequest(), std::nullopt) << "a test left a quit request behind";
    InstallState() = saved_state_;
    fs::remove_all(root_);
  }

  // A new setup program: a script that writes its arguments, one a line, to arguments_ (written aside and
  // renamed, so a reader never sees half of it).
  std::string NewProgram() const {
    const std::string out = arguments_.string();
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n";
  }

  // The old setup program at `path`, with permissions rwxr-x---.
  static void PlaceOldProgram(const fs::path& path) {
    WriteFile(path, "old program");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }

  // Waits for the new program's arguments; empty when it never wrote them.
  std::vector<std::string> ReceivedArguments() const {
    if (!testing::WaitUntil([&] { return fs::exists(arguments_); })) return {};
    return ReadLines(arguments_);
  }

  fs::path root_;
  fs::path arguments_;
  XOwned<TXInstallWizardEngine> engine_{XCreate<TXInstallWizardEngine>()};

 private:
  TXInstallState saved_state_;
};

TEST_F(SelfUpdateTest, BackupNameIsTheFirstFreeOneBeforeTheExtension) {
  struct Case {
    const char* what;
    const char* executable;
    std::vector<std::string> taken;  // "f:" a file, "d:" a folder, "l:" a dangling symbolic link
    const char* backup;
  };
  const Case cases[] = {
      {"nothing taken", "setup", {}, "setup_bkp"},
      {"the extension stays last", "setup.bin", {}, "setup_bkp.bin"},
      {"taken by a file", "setup", {"f:setup_bkp"}, "setup_bkp1"},
      {"taken by a folder", "setup.bin", {"d:setup_bkp.bin"}, "setup_bkp1.bin"},
      {"taken by a dangling link", "setup", {"l:setup_bkp"}, "setup_bkp1"},
      {"_bkp and _bkp1 taken", "setup.bin", {"f:setup_bkp.bin", "f:setup_bkp1.bin"}, "setup_bkp2.bin"},
      {"a leading dot starts no extension", ".setup", {"f:.setup_bkp"}, ".setup_bkp1"},
      {"a dot in the folder starts no extension", "v1.2/setup", {}, "v1.2/setup_bkp"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root_ / ("case " + std::to_string(++number));
    fs::create_directories((folder / c.executable).parent_path());
    for (const std::string& entry : c.taken) {
      const fs::path path = folder / entry.substr(2);
      if (entry[0] == 'f') WriteFile(path, "taken");
      if (entry[0] == 'd') fs::create_directory(path);
      if (entry[0] == 'l') fs::create_symlink(folder / "nowhere", path);
    }
    EXPECT_EQ(BackupExecutableName((folder / c.executable).string()), (folder / c.backup).string());
  }
}

TEST_F(SelfUpdateTest, RestartCommandLineCarriesModeLanguageAndTheQuotedBackup) {
  struct Case {
    bool typical;
    std::uint32_t lg_id;
    const char* backup;
    const char* command_line;
  };
  const Case cases[] = {
      {true, 9, "", "-mode:t -lg:9"},
      {false, 1050, "", "-mode:a -lg:1050"},
      {true, 9, "/opt/My Setup/setup_bkp1", "-mode:t -lg:9 -d:\"/opt/My Setup/setup_bkp1\""},
      {false, 1050, "/opt/a \"b\"/setup_bkp", "-mode:a -lg:1050 -d:\"/opt/a \"\"b\"\"/setup_bkp\""},
      // Splitting reads backslashes before a quote as escapes: those (and only those) are doubled.
      {true, 9, "/opt/a\\b\\\"c/setup_bkp", "-mode:t -lg:9 -d:\"/opt/a\\b\\\\\"\"c/setup_bkp\""},
      {true, 9, "/opt/setup_bkp.\\", "-mode:t -lg:9 -d:\"/opt/setup_bkp.\\\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    EXPECT_EQ(RestartCommandLine(c.typical, c.lg_id, c.backup), c.command_line);
  }
}

TEST_F(SelfUpdateTest, MovesTheOldProgramAsideWritesTheNewOneAndRestartsIt) {
  const fs::path executable = root_ / "setup";
  PlaceOldProgram(executable);
  WriteFile(root_ / "setup_bkp", "an earlier backup");
  const std::string backup = (root_ / "setup_bkp1").string();
  engine_->ExecutablePath = executable.string();
  engine_->Typical = true;
  InstallState().InstallLgID = 9;
  XStringStream stream(NewProgram());
  stream.Seek(0, XSeekOrigin::kEnd);  // the download leaves the position at the end

  engine_->SwapExecutable(stream);

  const std::vector<std::string> arguments = ReceivedArguments();
  EXPECT_EQ(arguments, (std::vector<std::string>{"-mode:t", "-lg:9", "-d:" + backup}));
  EXPECT_EQ(Contents(backup), "old program");
  EXPECT_EQ(Contents(root_ / "setup_bkp"), "an earlier backup");
  EXPECT_EQ(Contents(executable), NewProgram());
  EXPECT_EQ(fs::status(executable).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(TakeQuitRequest(), 0);

  // The restarted copy reads its own command line back and deletes the backup named there.
  std::vector<std::string> argv{executable.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  engine_->Params.Parse(TNxParams::JoinCommandLine(argv));
  EXPECT_EQ(engine_->Params.SwitchValue("d"), backup);
  engine_->ReadCommandLine();
  EXPECT_FALSE(fs::exists(backup));
}

// An unattended run's switches follow the three restart switches, which stay as they are; the new program reads
// them back exactly, quotes, blanks and trailing backslashes in the paths included.
TEST_F(SelfUpdateTest, AnUnattendedRunPassesItsSwitchesOnAfterTheRestartSwitches) {
  const fs::path executable = root_ / "setup";
  PlaceOldProgram(executable);
  XSetupSwitches switches;
  switches.Silent = true;
  switches.Choices.Folder = "/opt/My \"Best\" Apps\\/";
  switches.Choices.Group = "Orvel Calendar";
  switches.Choices.Components = std::vector<std::uint8_t>{};
  switches.LogFile = "/var/log/setup \\";
  engine_->ExecutablePath = executable.string();
  engine_->ForwardedSwitches = switches.Forwarded();
  engine_->Typical = true;
  InstallState().InstallLgID = 1050;
  XStringStream stream(NewProgram());

  engine_->SwapExecutable(stream);

  const std::vector<std::string> arguments = ReceivedArguments();
  ASSERT_GE(arguments.size(), 3u);
  EXPECT_EQ(arguments[0], "-mode:t");
  EXPECT_EQ(arguments[1], "-lg:1050");
  EXPECT_EQ(arguments[2], "-d:" + (root_ / "setup_bkp").string());
  EXPECT_EQ(TakeQuitRequest(), 0);
  std::vector<std::string> argv{executable.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const XSetupSwitches again = ReadSetupSwitches(TNxParams(TNxParams::JoinCommandLine(argv)), "/");
  EXPECT_TRUE(again.Silent);
  EXPECT_EQ(again.Choices.Folder, switches.Choices.Folder);
  EXPECT_EQ(again.Choices.Group, switches.Choices.Group);
  EXPECT_EQ(again.Choices.Components, switches.Choices.Components);
  EXPECT_EQ(again.LogFile, switches.LogFile);
}

// Whether the new program starts is not checked: this one ends all the same.
TEST_F(SelfUpdateTest, ANewProgramThatCannotStartStillEndsThisOne) {
  const fs::path executable = root_ / "setup";
  PlaceOldProgram(executable);
  engine_->ExecutablePath = executable.string();
  const std::string unstartable = "#!/nonexistent/interpreter\n";
  XStringStream stream(unstartable);

  engine_->SwapExecutable(stream);

  EXPECT_EQ(Contents(executable), unstartable);
  EXPECT_EQ(Contents(root_ / "setup_bkp"), "old program");
  EXPECT_EQ(TakeQuitRequest(), 0);
}

// An executable that cannot be renamed: its backup name is longer than a file name may be, which stops the
// rename for every user, root included (a read-only folder or a locked file would not stop root).
TEST_F(SelfUpdateTest, AnExecutableThatCannotMoveIsReplacedFromTheTemporaryFolder) {
  const std::string name = std::string(kMaxFileName - 7, 'x') + ".bin";  // 252 characters; its backup 256
  const fs::path executable = root_ / name;
  PlaceOldProgram(executable);
  const fs::path temporary = root_ / "temporary folder";
  fs::create_directories(temporary);
  testing::ScopedEnvironment environment;
  environment.Set("TMPDIR", temporary.string());
  engine_->ExecutablePath = executable.string();
  engine_->Typical = false;
  InstallState().InstallLgID = 1050;
  XStringStream stream(NewProgram());

  engine_->SwapExecutable(stream);

  EXPECT_EQ(ReceivedArguments(), (std::vector<std::string>{"-mode:a", "-lg:1050"}));
  EXPECT_EQ(Contents(executable), "old program");
  const std::vector<std::string> written = FolderListing(temporary);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].size(), std::string("tmpXXXXXX.bin").size()) << written[0];
  EXPECT_EQ(written[0].rfind("tmp", 0), 0u) << written[0];
  EXPECT_EQ(fs::path(written[0]).extension(), ".bin");
  EXPECT_EQ(Contents(temporary / written[0]), NewProgram());
  EXPECT_EQ(fs::status(temporary / written[0]).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(TakeQuitRequest(), 0);
}

TEST_F(SelfUpdateTest, AFailedWriteRaisesAndLeavesTheOldProgramInPlace) {
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"moved aside, then moved back", "setup"},
      {"never moved, nothing left in the temporary folder", std::string(kMaxFileName - 3, 'x')},
  };
  const fs::path temporary = root_ / "temporary folder";
  fs::create_directories(temporary);
  testing::ScopedEnvironment environment;
  environment.Set("TMPDIR", temporary.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = root_ / "program";
    fs::create_directories(folder);
    const fs::path executable = folder / c.name;
    PlaceOldProgram(executable);
    engine_->ExecutablePath = executable.string();
    ShortStream stream;

    EXPECT_THROW(engine_->SwapExecutable(stream), Exception);

    EXPECT_EQ(FolderListing(folder), std::vector<std::string>{c.name});
    EXPECT_EQ(Contents(executable), "old program");
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_FALSE(fs::exists(arguments_));
    EXPECT_EQ(TakeQuitRequest(), std::nullopt);
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace kestrom
