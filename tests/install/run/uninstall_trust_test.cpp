// kestrom-uninstall carries out only an uninstall log, and as root only one that no other user could have written.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "install/model/custom_ui.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install_filer.h"
#include "install/run/undo_log.h"
#include "persistence/filer.h"
#include "run_test_util.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;

// The user id the root-only tests hand files to; the refusals they expect name it as "user 65534".
constexpr unsigned kNobody = 65534;

// Single quotes keep the shell from splitting or expanding the temporary paths on the command
// lines below.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

class UninstallTrustTest : public testing::InstallRunTest {
 protected:
  // Every test gets the marker, whose survival shows that nothing was undone, and an empty folder
  // for the tool to start from.
  void SetUp() override {
    InstallRunTest::SetUp();
    marker_ = Path("victim/marker.txt");
    WriteFile(marker_, "keep me");
    fs::create_directories(Path("cwd"));
  }

  // Writes a log at `path` as the install run saves one: its entry deletes the marker; with `stuck`, a last
  // entry, undone first, removes the marker's folder, which fails while the marker is still there.
  void WriteLog(const std::string& path, bool stuck = false) {
    XOwned<TXUndo> log(XCreate<TXUndo>());
    log->MainAppItem()->Title = "Trust";
    log->MainAppItem()->UILog = path;
    TXUIDelFileItem::CreateItem(log.get(), eoIgnore, marker_);
    if (stuck) TXUIDelFolderItem::CreateItem(log.get(), eoIgnore, Path("victim/"));
    // SaveUndoLog fails when the log's folder is missing, so the folder is made first. This also
    // creates the per-case and sticky folders that later tests change.
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(SaveUndoLog(*log)) << path;
  }

  // The uninstaller on `log`, from an empty folder of its own, ended after a minute at most (status 124).
  RunResult Uninstall(const std::string& log) {
    // Starting from Path("cwd") lets ExpectNothingDone check that the tool wrote nothing into its
    // working folder. --yes and stdin from /dev/null keep a prompt from waiting, and timeout turns
    // a hang into status 124, which matches neither expected status.
    return testing::RunShell("cd " + Quote(Path("cwd")) + " && timeout 60 " + Quote(KESTROM_UNINSTALL_TOOL) +
                             " /file:" + Quote(log) + " --yes 2>&1 </dev/null");
  }

  // That nothing was done: the marker is there and the tool made nothing in its current folder.
  void ExpectNothingDone() {
    EXPECT_EQ(ReadFile(marker_), "keep me");
    // is_empty catches any file or folder the tool created relative to its working folder.
    EXPECT_TRUE(fs::is_empty(Path("cwd")));
  }

  std::string marker_;
};

TEST_F(UninstallTrustTest, WhatIsNotALogIsRefusedAndLeftAsItIs) {
  // An install package whose item would delete the marker, were it carried out.
  WriteFile(Path("victim.json"), R"({"Title": "Victim", "Items": [{"class": "TXUIDelFileItem", "FileName": ")" +
                                     marker_ + R"("}, {"class": "TXUIFolderItem", "FolderName": "<install>made"}]})");
  // The JSON holds a deletion aimed at the marker plus a folder creation, so carrying out either
  // would show in ExpectNothingDone. The pack tool turns it into a real package, and a real
  // language pack is built beside it.
  const RunResult built = testing::RunShell(Quote(KESTROM_PACK_TOOL) + " build " + Quote(Path("victim.json")) + " -o " +
                                            Quote(Path("victim.pkg")) + " 2>&1");
  ASSERT_EQ(built.status, 0) << built.out;
  const RunResult lang = testing::RunShell(Quote(KESTROM_PACK_TOOL) + " lang build " + Quote(KESTROM_ENGLISH_WORDS) +
                                           " -o " + Quote(Path("english.xlg")) + " 2>&1");
  ASSERT_EQ(lang.status, 0) << lang.out;
  // A fixed-seed linear congruential generator, keeping the top byte of each state, yields 4096
  // bytes that are the same on every run.
  std::string noise(4096, '\0');
  std::uint32_t state = 7;
  for (char& byte : noise) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<char>(state >> 24);
  }
  WriteFile(Path("noise.log"), noise);
  // Opening a FIFO blocks until a writer appears, so the tool must reject it by its file type
  // alone; the timeout would catch a wait.
  ASSERT_EQ(::mkfifo(Path("fifo.log").c_str(), 0600), 0);

  struct Case {
    const char* what;
    std::string path;
    const char* says;
  };
  // Every case must end with status 1 and print its reason. The first two are files of the
  // program's own formats, told apart by their main object or file record.
  const Case cases[] = {
      {"install package", Path("victim.pkg"), "not an uninstall log: its main object is a TXInstall"},
      {"language pack", Path("english.xlg"), "not an uninstall log: its file record carries the identity"},
      {"random bytes", Path("noise.log"), "not an uninstall log"},
      {"FIFO (never opened, so never waited on)", Path("fifo.log"), "a FIFO, not a regular file"},
      {"folder", Path("victim"), "a folder, not a regular file"},
      {"device", "/dev/null", "a device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool regular = fs::is_regular_file(c.path);
    // Only regular files are read beforehand so their content can be compared afterwards; FIFOs,
    // folders and devices are not read.
    const std::string before = regular ? ReadFile(c.path) : std::string();
    const RunResult run = Uninstall(c.path);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    ExpectNothingDone();
    if (regular) {
      EXPECT_EQ(ReadFile(c.path), before) << "left byte for byte";
    }
  }
  // The tool neither removed nor replaced the FIFO.
  EXPECT_TRUE(fs::is_fifo(Path("fifo.log")));
}

TEST_F(UninstallTrustTest, AGenuineLogIsCarriedOut) {
  struct Case {
    const char* what;
    std::string log;    // where the log is written
    std::string given;  // the path the uninstaller is given
    std::function<void()> arrange;
  };
  // WriteLog creates this folder in the sticky case, and that case's arrange step then opens it to
  // all users with the sticky bit set.
  const std::string sticky = Path("sticky");
  const Case cases[] = {
      {"where the install saved it", Path("ui/orvel.log"), Path("ui/orvel.log"), [] {}},
      {"through a symbolic link", Path("ui/orvel.log"), Path("link.log"),
       [this] { fs::create_symlink(Path("ui/orvel.log"), Path("link.log")); }},
      {"relative to the current folder", Path("ui/orvel.log"), "../ui/./orvel.log", [] {}},
      // Only root may rename or remove root's entries in a sticky folder, so its log there is trusted.
      {"in a sticky folder that all users may write to", sticky + "/orvel.log", sticky + "/orvel.log",
       [&sticky] { fs::permissions(sticky, static_cast<fs::perms>(01777), fs::perm_options::replace); }},
  };
  // Each case rewrites the marker and the log, since the previous run deleted both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(marker_, "keep me");
    WriteLog(c.log);
    // arrange runs after WriteLog so that the link target and the sticky folder already exist.
    c.arrange();
    const RunResult run = Uninstall(c.given);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(marker_)) << run.out;
    // A successful run deletes the log; when given through the link, it is the target at c.log
    // that is gone.
    EXPECT_FALSE(fs::exists(c.log));
    // Removes the link left by the symbolic-link case; in the other cases no link exists and
    // remove just returns false.
    fs::remove(Path("link.log"));
  }
}

// Entries that remain are written back into the log where it is: through a link, the link stays a link.
TEST_F(UninstallTrustTest, RemainingEntriesAreKeptInTheLogBehindALink) {
  // With stuck set, the folder removal runs first and fails, then the marker deletion succeeds.
  // Only the folder entry is left to be written back.
  WriteLog(Path("ui/orvel.log"), /*stuck=*/true);
  fs::create_symlink(Path("ui/orvel.log"), Path("link.log"));
  const RunResult run = Uninstall(Path("link.log"));
  EXPECT_EQ(run.status, 1) << run.out;
  // The message names the resolved target, not the link the tool was given.
  EXPECT_NE(run.out.find("kept in " + Path("ui/orvel.log")), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(marker_));
  // Writing the entries back did not replace the link with a regular file.
  EXPECT_TRUE(fs::is_symlink(Path("link.log")));
  XOwned<TXUndo> kept(XCreate<TXUndo>());
  ASSERT_TRUE(LoadObjectFromFile(Path("ui/orvel.log"), &NewFiler<TXUninstallFiler>, kept.get()));
  ASSERT_EQ(kept->Items().Count(), 1);
  EXPECT_NE(dynamic_cast<TXUIDelFolderItem*>(kept->Items()[0]), nullptr);
}

TEST_F(UninstallTrustTest, RunAsRootALogAnotherUserCouldHaveWrittenIsRefused) {
  // The ownership and permission checks apply only to an effective uid of 0; run as a user, the
  // test is skipped rather than failed.
  if (::geteuid() != 0) GTEST_SKIP() << "the ownership checks apply to a run as root; this test runs as a user";
  // lchown changes the owner of a symbolic link itself rather than its target, which the link case
  // depends on.
  const auto chown = [](const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path; };
  const auto chmod = [](const std::string& path, unsigned mode) {
    // perm_options::replace sets the whole mode, sticky bit included, so 01777 and 0664 are exact.
    fs::permissions(path, static_cast<fs::perms>(mode), fs::perm_options::replace);
  };
  struct Case {
    const char* what;
    const char* says;
    std::function<void(const std::string& folder, const std::string& log)> arrange;
    bool through_link = false;
  };
  // Each case breaks one condition: the log's owner, its write bits for all or for the group, the
  // folder's write bit for all or its owner, or the link's owner. Unlike the accepted
  // sticky-folder case, a sticky folder does not help a log that another user owns.
  const Case cases[] = {
      {"a log owned by another user", "the log is owned by user 65534",
       [&](const std::string&, const std::string& log) { chown(log); }},
      {"a log all users may write to", "the log is writable by all users",
       [&](const std::string&, const std::string& log) { chmod(log, 0666); }},
      {"a log its group may write to", "the log is writable by its group",
       [&](const std::string&, const std::string& log) { chmod(log, 0664); }},
      {"a folder all users may write to", "the folder is writable by all users",
       [&](const std::string& folder, const std::string&) { chmod(folder, 0777); }},
      {"a folder owned by another user", "the folder is owned by user 65534",
       [&](const std::string& folder, const std::string&) { chown(folder); }},
      {"another user's log in a sticky folder", "the log is owned by user 65534",
       [&](const std::string& folder, const std::string& log) {
         chmod(folder, 01777);
         chown(log);
       }},
      {"a link another user owns", "the symbolic link is owned by user 65534",
       [&](const std::string& folder, const std::string&) { chown(folder + "/link.log"); }, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder per case keeps one case's owners and modes from carrying into the next.
    const std::string folder = Path("case" + std::to_string(index++));
    const std::string log = folder + "/orvel.log";
    WriteLog(log);
    // The link is made in every case, but the tool is given it only where through_link is set.
    fs::create_symlink(log, folder + "/link.log");
    c.arrange(folder, log);
    const std::string before = ReadFile(log);
    const RunResult run = Uninstall(c.through_link ? folder + "/link.log" : log);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("refused when run as root"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    ExpectNothingDone();
    // A refused log is left byte for byte as it was.
    EXPECT_EQ(ReadFile(log), before);
  }
}

}  // namespace
}  // namespace kestrom
