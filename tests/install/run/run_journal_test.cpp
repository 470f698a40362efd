// Tests of the run journal: what is written reads back, damage ends the reading without inventing changes, and
// recovery leaves live runs alone and removes what cut-short writes left.
#include "install/run/run_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/run/run_change_internal.h"
#include "install/run/run_recovery.h"
#include "platform/special_folders.h"
#include "run_test_util.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using internal::XRunChange;
using internal::XRunChangeKind;

// One change of every kind, with binary registry data and a deleted key that has a sub-key.
std::vector<XRunChange> EveryKind(const std::string& folder) {
  std::vector<XRunChange> changes(7);
  changes[0].kind = XRunChangeKind::kNewFolder;
  changes[0].path = folder + "/made";
  changes[1].kind = XRunChangeKind::kNewFile;
  changes[1].path = folder + "/made/new.txt";
  changes[2].kind = XRunChangeKind::kKeptFile;
  changes[2].path = folder + "/old.txt";
  changes[2].kept = folder + "/.old.txt.kept-1-2-3";
  changes[2].mode = 0640;
  changes[3].kind = XRunChangeKind::kRemovedFolder;
  changes[3].path = folder + "/gone";
  changes[3].mode = 0750;
  changes[4].kind = XRunChangeKind::kValue;
  changes[4].root = HKEY_CURRENT_USER;
  changes[4].key = "Software\\Orvel";
  changes[4].name = "Size";
  changes[4].old = XRegValue{REG_BINARY, {0, 1, 0xff, 0}};
  changes[5].kind = XRunChangeKind::kNewKey;
  changes[5].root = HKEY_LOCAL_MACHINE;
  changes[5].key = "Software\\Orvel\\Made";
  changes[6].kind = XRunChangeKind::kDeletedKey;
  changes[6].root = HKEY_CURRENT_USER;
  changes[6].key = "Software\\Orvel\\Old";
  changes[6].tree = {{"Software\\Orvel\\Old", {{"", XRegValue{REG_SZ, {'x', 0}}}}},
                     {"Software\\Orvel\\Old\\Inner", {{"Count", XRegValue{REG_DWORD, {7, 0, 0, 0}}}}}};
  return changes;
}

bool SameChange(const XRunChange& a, const XRunChange& b) {
  return internal::EncodeRunChange(a) == internal::EncodeRunChange(b);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class RunJournalTest : public testing::InstallRunTest {
 protected:
  std::string Folder() { return KestromStateFolder(); }

  // A journal of `changes`, closed (its run gone); answers its path.
  std::string WriteJournal(const std::vector<XRunChange>& changes, bool committed) {
    std::string error;
    std::unique_ptr<XRunJournal> journal = XRunJournal::Create(Folder(), "/store/path", "Orvel", &error);
    EXPECT_NE(journal, nullptr) << error;
    if (!journal) return {};
    for (const XRunChange& change : changes) EXPECT_TRUE(journal->Append(change, false));
    if (committed) {
      EXPECT_TRUE(journal->MarkCommitted());
    }
    return journal->Path();
  }

  std::optional<XRunJournalContent> Read(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(descriptor, 0);
    std::optional<XRunJournalContent> content = ReadRunJournal(descriptor);
    ::close(descriptor);
    return content;
  }
};

TEST_F(RunJournalTest, WhatIsWrittenReadsBack) {
  const std::vector<XRunChange> changes = EveryKind(Path("x"));
  for (const bool committed : {false, true}) {
    const std::string path = WriteJournal(changes, committed);
    const std::optional<XRunJournalContent> content = Read(path);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->Pid, ::getpid());
    EXPECT_EQ(content->StorePath, "/store/path");
    EXPECT_EQ(content->Title, "Orvel");
    EXPECT_EQ(content->Committed, committed);
    EXPECT_FALSE(content->Cut);
    ASSERT_EQ(content->Changes.size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_TRUE(SameChange(content->Changes[i], changes[i])) << i;
    fs::remove(path);
  }
}

// A journal cut at any length, or with any byte changed, reads as a leading part of what was written (or as no
// journal at all when its header is hit), and says that it was cut unless it ends between two records.
TEST_F(RunJournalTest, DamageEndsTheReadingWithoutInventingChanges) {
  const std::vector<XRunChange> changes = EveryKind(Path("x"));
  const std::string path = WriteJournal(changes, false);
  const std::string whole = ReadBytes(path);
  const std::string damaged = Path("damaged.journal");
  const auto check = [&](const std::string& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
    const std::optional<XRunJournalContent> content = Read(damaged);
    if (!content) return;
    ASSERT_LE(content->Changes.size(), changes.size());
    for (std::size_t i = 0; i < content->Changes.size(); ++i) {
      EXPECT_TRUE(SameChange(content->Changes[i], changes[i])) << i;
    }
    if (content->Changes.size() < changes.size() && bytes.size() == whole.size()) {
      EXPECT_TRUE(content->Cut) << "a damaged record is reported";
    }
  };
  int read_back = 0;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    check(whole.substr(0, size), "cut at " + std::to_string(size));
    if (Read(damaged)) ++read_back;
  }
  EXPECT_GT(read_back, 0) << "a journal cut after its header still reads";
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string bytes = whole;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    check(bytes, "byte " + std::to_string(at) + " changed");
  }
  fs::remove(path);
}

// A journal whose run still holds its lock is no business of recovery; once the run is gone it is.
TEST_F(RunJournalTest, ALiveRunIsLeftAloneAndAGoneOneIsPutBack) {
  WriteFile(Path("new.txt"), "made by the run");
  XRunChange change;
  change.kind = XRunChangeKind::kNewFile;
  change.path = Path("new.txt");
  std::string error;
  auto journal = XRunJournal::Create(Folder(), DefaultRegistryStorePath(), "Orvel", &error);
  ASSERT_NE(journal, nullptr) << error;
  ASSERT_TRUE(journal->Append(change, false));
  EXPECT_TRUE(RecoverInterruptedRuns().empty());
  EXPECT_TRUE(fs::exists(Path("new.txt")));

  journal.reset();  // the run is gone; its journal stays
  const std::vector<XRecoveredRun> recovered = RecoverInterruptedRuns();
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(RecoveredRunText(recovered[0]), "An interrupted install of \"Orvel\" was undone: 1 changes were put back.");
  EXPECT_FALSE(fs::exists(Path("new.txt")));
  EXPECT_TRUE(fs::is_empty(Folder()));
}

// What a killed run's writes left half-made is found by name beside the files and folders it recorded (and the
// registry store): only the names of that process's temporary files.
TEST_F(RunJournalTest, LeftoversOfTheDeadRunAreRemovedByName) {
  const std::string pid = std::to_string(::getpid());
  const std::string other = std::to_string(::getpid() + 1);
  fs::create_directories(Path("made"));
  const std::vector<std::pair<std::string, bool>> files = {
      {".new.txt.tmp-" + pid + "-123-0", true},      // a file's new contents
      {".kestrom-link-" + pid + "-5-6.tmp", true},   // a menu entry
      {"store.sqlite3.new-" + pid + "-9876", true},  // a registry store being made
      {".new.txt.tmp-" + other + "-123-0", false},   // another process's
      {"new.txt.tmp-" + pid + "-123-0", false},      // not a hidden temporary name
      {".new.txt.tmp-" + pid + "-12a-0", false},     // not the suffix the writers make
      {".new.txt.kept-" + pid + "-1-2", false},      // a kept file: put back through its record only
      {"readme.txt", false},
  };
  for (const auto& [name, removed] : files) WriteFile(Path("made/" + name), "x");
  XRunChange made;
  made.kind = XRunChangeKind::kNewFolder;
  made.path = Path("made");
  XRunChange file;
  file.kind = XRunChangeKind::kKeptFile;  // kept, but never made: nothing to put back
  file.path = Path("made/new.txt");
  file.kept = Path("made/.new.txt.kept-" + pid + "-9-9");
  std::string error;
  auto journal = XRunJournal::Create(Folder(), Path("made/store.sqlite3"), "Orvel", &error);
  ASSERT_NE(journal, nullptr) << error;
  ASSERT_TRUE(journal->Append(made, false));
  ASSERT_TRUE(journal->Append(file, true));
  journal.reset();

  const std::vector<XRecoveredRun> recovered = RecoverInterruptedRuns();
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(recovered[0].Leftovers, 3);
  EXPECT_EQ(recovered[0].Left, 1) << "the folder the run made is not empty";
  for (const auto& [name, removed] : files) EXPECT_EQ(fs::exists(Path("made/" + name)), !removed) << name;
}

}  // namespace
}  // namespace kestrom
