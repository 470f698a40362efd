// Tests of the file and folder items' work: embedded data, text, one-file copy/rename/delete, file sets, folders.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/exceptions.h"
#include "install/model/file_items.h"
#include "install/model/file_set_items.h"
#include "install/model/folder_items.h"
#include "install/run/item_work.h"
#include "platform/file_ops.h"
#include "support/scripted_dialogs.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDialogs;

const TDateTime kStamp = EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0);

class FileWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallItemWork();
    root_ = fs::path(std::getenv("TMPDIR")) /
            ("file-work-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    dialogs_ = ScriptedDialogs::Install();
  }
  void TearDown() override {
    dialogs_.reset();
    fs::remove_all(root_);
  }

  // Path only builds the full name under root_, while Write also creates any missing parent
  // folders and the file itself, then returns the file's full name.
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    // Binary mode writes the text byte for byte. The temporary stream is flushed and closed at the
    // end of the statement, so the file is complete before Write returns.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Every path under `folder`, relative and sorted; folders end with "/".
  static std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      // Folders get a trailing "/" so a listing tells an empty folder from a file, as in "sub/"
      // against "sub/d.txt". The iterator does not descend through directory symlinks, but
      // is_directory follows them, so a linked folder shows as "link/" with nothing under it.
      paths.push_back(entry.path().lexically_relative(folder).string() + (entry.is_directory() ? "/" : ""));
    }
    // Sorting makes comparisons independent of the folder's iteration order. The order is
    // byte-wise, so upper-case names come first: "Other.GID" sorts before "folder/".
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  static bool IsExecutable(const std::string& path) {
    // Only the owner's execute bit is checked. Group and other bits are ignored.
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
  }

  fs::path root_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

template <class Item>
XOwned<Item> MakeItem() {
  XOwned<Item> item(XCreate<Item>());
  // With SaveUndo set, a successful Execute hands back an undo entry, which the tests check
  // through DelFilePath.
  item->SaveUndo = true;
  return item;
}

XOwned<TXUIFileItem> EmbeddedFile(const std::string& path, const std::string& bytes, TXUIFileOptions options) {
  XOwned<TXUIFileItem> item = MakeItem<TXUIFileItem>();
  item->FileName = path;
  item->Options = options;
  // The bytes replace the item's data stream. The fixed stamp gives the written file a date that
  // can be compared exactly.
  item->Data().DataStream().Bytes().assign(bytes.begin(), bytes.end());
  item->Data().SetTimeStamp(kStamp);
  item->Data().SetVersion("5.1.0.1");
  return item;
}

// The path of a TXUIDelFileItem undo entry; empty for anything else.
std::string DelFilePath(const XOwned<TXUICustomItem>& undo) {
  // The cast yields null for an empty undo or another item class. A file name is returned only
  // when the entry is also flagged IsUndo.
  const auto* del = dynamic_cast<const TXUIDelFileItem*>(undo.get());
  return del != nullptr && del->IsUndo ? del->FileName : std::string();
}

TEST_F(FileWorkTest, EmbeddedFileWritesBytesDateAndPermissions) {
  const std::string program = Path("app/bin/orvel");
  // The pieces are built with explicit lengths so the embedded zero bytes stay in the data. A
  // plain literal would stop at the first zero byte.
  const std::string elf = std::string(
                              "\x7F"
                              "ELF",
                              4) +
                          std::string("\0\1\2", 3);
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(EmbeddedFile(program, elf, optfNone)->Execute(undo));
  EXPECT_EQ(Read(program), elf);
  EXPECT_EQ(FileModificationDate(program), kStamp);
  EXPECT_TRUE(IsExecutable(program)) << "a program written from bytes must be runnable";
  EXPECT_EQ(DelFilePath(undo), program);

  const std::string read_only = Write("app/readme.txt", "old");
  // Leaving only owner_read makes the existing file read-only, yet the write below must still
  // replace its contents.
  fs::permissions(read_only, fs::perms::owner_read);
  ASSERT_TRUE(EmbeddedFile(read_only, "new", optfNone)->Execute(undo));
  EXPECT_EQ(Read(read_only), "new");
  EXPECT_FALSE(IsExecutable(read_only));

  // A regular file named "blocker" stands where a parent folder is needed, so the item cannot
  // create that folder.
  Write("blocker", "a file where a folder should be");
  const std::string blocked = Path("blocker/x.bin");
  EXPECT_FALSE(EmbeddedFile(blocked, "x", optfNone)->Execute(undo));
  // The failure leaves the expected thread error code and the failed path as its text.
  EXPECT_EQ(ThreadErrorData().Code, 30);
  EXPECT_EQ(ThreadErrorData().Text, blocked);
  // The undo from the successful write above has been cleared: a failed Execute leaves no entry.
  EXPECT_EQ(undo, nullptr);
}

TEST_F(FileWorkTest, EmbeddedFileUnderANameTheUserChoosesOrNotAtAll) {
  const std::string target = Write("data.bin", "old");
  struct Case {
    const char* name;
    ScriptedDialogs::Input input;
    bool written;
    std::vector<std::string> listing;
  };
  // Each case scripts two answers: kMrOk to the existing-file question, then the reply to the name
  // prompt. A cancelled prompt writes nothing; a confirmed one writes under the new name.
  const Case cases[] = {
      {"input cancelled", {false, "ignored.bin"}, false, {"data.bin"}},
      {"renamed", {true, "data-2.bin"}, true, {"data-2.bin", "data.bin"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh set of scripted dialogs per case keeps answers queued for one case from reaching the
    // next.
    auto dialogs = ScriptedDialogs::Install();
    dialogs->QueueResult(kMrOk);  // Rename
    dialogs->QueueInput(test.input.Confirm, test.input.Value);
    XOwned<TXUIFileItem> item = EmbeddedFile(target, "new", optfRename);
    XOwned<TXUICustomItem> undo;
    EXPECT_EQ(item->Execute(undo), test.written);
    // Neither a cancelled prompt nor a rename counts as an error.
    EXPECT_EQ(ThreadErrorData().Code, 0);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Tree(root_), test.listing);
    if (test.written) {
      // The chosen name goes into the target's folder and replaces FileName: "data-2.bin" becomes
      // root_/data-2.bin.
      EXPECT_EQ(item->FileName, Path(test.input.Value));
      EXPECT_EQ(Read(item->FileName), "new");
      EXPECT_EQ(DelFilePath(undo), item->FileName) << "the undo entry names the file actually written";
    } else {
      EXPECT_EQ(undo, nullptr);
    }
  }
}

TEST_F(FileWorkTest, TextFileWrittenAsItIs) {
  const std::string target = Write("conf/notes.txt", "older text that is longer");
  // A far-future date would beat any real stamp, yet the text is still written, which shows a text
  // without version or date always counts as newer.
  ASSERT_TRUE(SetFileModificationDate(target, EncodeDate(2099, 1, 1)));
  XOwned<TXUITextFileItem> item = MakeItem<TXUITextFileItem>();
  item->FileName = target;
  item->Options = optfIfNewer;  // without version and date the text always counts as newer
  // The new content is shorter than the old, so the exact comparison below also proves the file
  // was truncated, not partly overwritten.
  item->Content =
      "first\n\xC5\xBD"
      "uto\n";
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(item->Execute(undo));
  EXPECT_EQ(Read(target),
            "first\n\xC5\xBD"
            "uto\n")
      << "UTF-8 as it is, no byte-order mark";
  EXPECT_EQ(DelFilePath(undo), target);

  Write("blocker", "");
  item->FileName = Path("blocker/notes.txt");
  EXPECT_FALSE(item->Execute(undo));
  EXPECT_EQ(ThreadErrorData().Code, 30);
  EXPECT_EQ(ThreadErrorData().Text, item->FileName);
}

// "<install>x" of a package without an install folder expands to "x": nothing is written relative to the
// working folder, whatever the item.
TEST_F(FileWorkTest, RelativeTargetsAreRefused) {
  // The working folder is saved and restored at the end. Moving into root_ means any relative
  // write would land there and show up in Tree.
  const fs::path working = fs::current_path();
  fs::current_path(root_);
  const std::string source = Write("source.txt", "source");
  XOwned<TXUIFileItem> file = EmbeddedFile("readme.txt", "bytes", optfNone);
  XOwned<TXUITextFileItem> text = MakeItem<TXUITextFileItem>();
  text->FileName = "notes.txt";
  XOwned<TXUICopyFileItem> copy = MakeItem<TXUICopyFileItem>();
  copy->SourceName = source;
  copy->FileName = "copy.txt";
  XOwned<TXUIFolderItem> folder = MakeItem<TXUIFolderItem>();
  folder->FolderName = "data/";
  struct Case {
    const char* name;
    TXUICustomItem* item;
    std::int32_t code;
  };
  const Case cases[] = {
      {"file", file.get(), 30}, {"text file", text.get(), 30}, {"copy", copy.get(), 30}, {"folder", folder.get(), 20}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    XOwned<TXUICustomItem> undo;
    EXPECT_FALSE(test.item->Execute(undo));
    EXPECT_EQ(ThreadErrorData().Code, test.code);
    EXPECT_EQ(undo, nullptr);
  }
  // Only the source, written with an absolute path, is left: no item wrote anything relative.
  EXPECT_EQ(Tree(root_), std::vector<std::string>{"source.txt"});
  fs::current_path(working);
}

TEST_F(FileWorkTest, CopyOneFile) {
  const std::string source = Write("src/readme.txt", "readme");
  // The source gets the fixed stamp so the copy's date can be compared with it.
  ASSERT_TRUE(SetFileModificationDate(source, kStamp));
  XOwned<TXUICopyFileItem> item = MakeItem<TXUICopyFileItem>();
  item->SourceName = source;
  // The target's folders "out/sub" do not exist yet; the copy creates them.
  item->FileName = Path("out/sub/readme.txt");
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(item->Execute(undo));
  EXPECT_EQ(Read(item->FileName), "readme");
  EXPECT_EQ(FileModificationDate(item->FileName), kStamp) << "a copy keeps the source's date";
  EXPECT_EQ(DelFilePath(undo), item->FileName);

  const std::string kept = Write("kept.txt", "kept");
  item->FileName = kept;
  // With optfFailIfExists and an existing target, Execute returns false without an error code. The
  // target is untouched and no undo entry is given.
  item->Options = optfFailIfExists;
  EXPECT_FALSE(item->Execute(undo));
  EXPECT_EQ(ThreadErrorData().Code, 0);
  EXPECT_EQ(Read(kept), "kept");
  EXPECT_EQ(undo, nullptr);
}

TEST_F(FileWorkTest, RenameOneFile) {
  const std::string source = Write("a.txt", "A");
  const std::string target = Write("b.txt", "B");
  XOwned<TXUIRenameFileItem> item = MakeItem<TXUIRenameFileItem>();
  item->SourceName = source;
  item->FileName = target;
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(item->Execute(undo));
  // The source is gone and the old "b.txt" is replaced: a rename overwrites an existing target.
  EXPECT_EQ(Tree(root_), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(Read(target), "A");
  EXPECT_EQ(undo, nullptr) << "a rename has no undo entry";

  item->SourceName = target;  // onto itself: nothing to do, and nothing lost
  ASSERT_TRUE(item->Execute(undo));
  EXPECT_EQ(Read(target), "A");

  // A missing source fails the rename, again without an error code.
  item->SourceName = Path("missing.txt");
  item->FileName = Path("c.txt");
  EXPECT_FALSE(item->Execute(undo));
  EXPECT_EQ(ThreadErrorData().Code, 0);
}

TEST_F(FileWorkTest, DeleteOneFileWithHelpCompanions) {
  // "Help.GID" and "Help.FTS" share the base name of the "Help.HLP" deleted below. "Other.GID" has
  // a different base name and must survive.
  Write("Help.GID", "");
  Write("Help.FTS", "");
  Write("Other.GID", "");
  const std::string read_only = Write("locked.txt", "");
  fs::permissions(read_only, fs::perms::owner_read);
  fs::create_directory(root_ / "folder");
  XOwned<TXUIDelFileItem> item = MakeItem<TXUIDelFileItem>();
  XOwned<TXUICustomItem> undo;
  // The names cover a missing help file, a read-only file, a folder and a missing file. Each call
  // returns true, and none gives an undo entry.
  for (const char* name : {"Help.HLP", "locked.txt", "folder", "missing"}) {
    SCOPED_TRACE(name);
    item->FileName = Path(name);
    EXPECT_TRUE(item->Execute(undo));
    EXPECT_EQ(undo, nullptr);
  }
  EXPECT_EQ(Tree(root_), (std::vector<std::string>{"Other.GID", "folder/"}))
      << "the help file's companions go even when it is missing; folders are not files";
}

TEST_F(FileWorkTest, CopyFileSetEverythingWithSubFolders) {
  // The names include one with no extension and one starting with a dot, so "*.*" must match both.
  // Each file's content is its own name, so a copy can be traced back to its source.
  for (const char* name : {"a.txt", "noext", ".hidden", "sub/b.dat", "sub/deep/c"}) {
    Write(std::string("src/") + name, name);
  }
  // A folder whose name looks like a ".txt" file. The equal trees below show it is recreated in
  // the copy.
  fs::create_directories(root_ / "src/dir.txt");
  XOwned<TXUICopyFilesItem> item = MakeItem<TXUICopyFilesItem>();
  item->SourceFolder = Path("src");
  // The first target ends in "/" and the second does not; both forms are accepted.
  item->FolderName = Path("dst") + "/";
  item->Filter = "*.*";
  item->IncludeSubFolders = true;
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(item->Execute(undo));
  EXPECT_EQ(Tree(root_ / "dst"), Tree(root_ / "src"));
  EXPECT_EQ(Read(Path("dst/sub/deep/c")), "sub/deep/c");
  // The undo is a set deletion with the same folder, filter and subfolder flag, so it removes what
  // was copied.
  const auto* del = dynamic_cast<const TXUIDelFilesItem*>(undo.get());
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->FolderName, item->FolderName);
  EXPECT_EQ(del->Filter, "*.*");
  EXPECT_TRUE(del->IncludeSubFolders);

  item->FolderName = Path("flat");
  // Patterns are separated by ";", and "?" stands for one character, so "?oext" matches "noext".
  // Without subfolders, "sub" and its files are left out.
  item->Filter = "*.txt;?oext";
  item->IncludeSubFolders = false;
  ASSERT_TRUE(item->Execute(undo));
  EXPECT_EQ(Tree(root_ / "flat"), (std::vector<std::string>{"a.txt", "noext"}));

  // "a.txt" already exists in the target. Under optfFailIfExists that one copy fails, the rest go
  // on, and the whole Execute returns false with no undo.
  Write("partial/a.txt", "kept");
  item->FolderName = Path("partial");
  item->Options = optfFailIfExists;
  EXPECT_FALSE(item->Execute(undo)) << "one copy failed";
  EXPECT_EQ(undo, nullptr);
  EXPECT_EQ(Read(Path("partial/a.txt")), "kept");
  EXPECT_EQ(Tree(root_ / "partial"), (std::vector<std::string>{"a.txt", "noext"})) << "the others are copied";
}

TEST_F(FileWorkTest, DeleteFileSetPatterns) {
  // The names cover a case difference, a double extension, no extension, a trailing extra
  // extension and a name whose first character spans more than one byte.
  const std::vector<std::string> names = {"a.txt", "b.TXT", "noext", "c.tar.gz", "d.txt.bak", "\xC5\xBD.txt"};
  struct Case {
    const char* filter;
    std::vector<std::string> remaining;
  };
  // The cases show these rules. "*.*" and "*" match every file. Matching is case-sensitive, so
  // "*.txt" keeps "b.TXT". Only the last extension counts, so "d.txt.bak" stays. Folders are never
  // deleted. Patterns split on ";" and line breaks, with empty pieces skipped. An empty filter
  // deletes nothing.
  const Case cases[] = {
      {"*.*", {"dir.txt/"}},
      {"*", {"dir.txt/"}},
      {"*.txt", {"b.TXT", "c.tar.gz", "d.txt.bak", "dir.txt/", "noext"}},
      {"?.txt", {"b.TXT", "c.tar.gz", "d.txt.bak", "dir.txt/", "noext"}},  // one character, not one byte
      {"*.TXT", {"a.txt", "c.tar.gz", "d.txt.bak", "dir.txt/", "noext", "\xC5\xBD.txt"}},
      {"noext.*", {"a.txt", "b.TXT", "c.tar.gz", "d.txt.bak", "dir.txt/", "\xC5\xBD.txt"}},
      {"*.gz;*.bak\r\na.txt;", {"b.TXT", "dir.txt/", "noext", "\xC5\xBD.txt"}},
      {"", {"a.txt", "b.TXT", "c.tar.gz", "d.txt.bak", "dir.txt/", "noext", "\xC5\xBD.txt"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.filter);
    // Each case deletes files, so the set is rebuilt from scratch every time.
    fs::remove_all(root_ / "set");
    for (const std::string& name : names) Write("set/" + name, "");
    fs::create_directories(root_ / "set/dir.txt");
    XOwned<TXUIDelFilesItem> item = MakeItem<TXUIDelFilesItem>();
    item->FolderName = Path("set");
    item->Filter = test.filter;
    XOwned<TXUICustomItem> undo;
    EXPECT_TRUE(item->Execute(undo));
    EXPECT_EQ(undo, nullptr);
    EXPECT_EQ(Tree(root_ / "set"), test.remaining);
  }
}

TEST_F(FileWorkTest, DeleteFileSetGoesIntoSubFoldersButNotThroughLinks) {
  for (const char* name : {"set/a.txt", "set/keep.log", "set/sub/b.txt", "set/sub/deeper/c.txt", "outside/x.txt"}) {
    Write(name, "");
  }
  // A directory symlink inside the set points to a folder outside it that also holds a matching
  // file.
  fs::create_directory_symlink(root_ / "outside", root_ / "set/link");
  XOwned<TXUIDelFilesItem> item = MakeItem<TXUIDelFilesItem>();
  item->FolderName = Path("set/");
  item->Filter = "*.txt";
  item->IncludeSubFolders = true;
  XOwned<TXUICustomItem> undo;
  EXPECT_TRUE(item->Execute(undo));
  // Matching files at every depth are gone, while folders, the link itself and "keep.log" remain.
  EXPECT_EQ(Tree(root_ / "set"), (std::vector<std::string>{"keep.log", "link/", "sub/", "sub/deeper/"}));
  EXPECT_TRUE(fs::exists(root_ / "outside/x.txt")) << "a linked folder elsewhere is not emptied";

  // With FolderName cleared, Execute fails instead of working from the root folder.
  item->FolderName.clear();
  EXPECT_FALSE(item->Execute(undo)) << "an empty folder name is not the root folder";
}

TEST_F(FileWorkTest, RenameFileSetChangesExtensions) {
  for (const char* name : {"a.txt", "b.log", "c.dat", "sub/d.txt"}) Write(std::string("set/") + name, name);
  XOwned<TXUIRenameFilesItem> item = MakeItem<TXUIRenameFilesItem>();
  item->FolderName = Path("set");
  // Source patterns pair with target patterns by position: "*.txt" with "*.bak", and "*.log" with
  // the second Filter entry.
  item->SourceFilter = "*.txt;*.log";
  item->Filter = "*.bak";
  item->IncludeSubFolders = true;
  XOwned<TXUICustomItem> undo;
  // With one target pattern for two source patterns, Execute throws before any file is renamed.
  EXPECT_THROW(item->Execute(undo), EArgumentOutOfRangeException) << "*.log has no partner in Filter";
  EXPECT_EQ(Tree(root_ / "set"), (std::vector<std::string>{"a.txt", "b.log", "c.dat", "sub/", "sub/d.txt"}))
      << "nothing is renamed before the failure";

  item->Filter = "*.bak;*.old";
  ASSERT_TRUE(item->Execute(undo));
  EXPECT_EQ(Tree(root_ / "set"), (std::vector<std::string>{"a.bak", "b.old", "c.dat", "sub/", "sub/d.bak"}));
  // The content shows "d.bak" is the old "sub/d.txt", renamed in its own subfolder.
  EXPECT_EQ(Read(Path("set/sub/d.bak")), "sub/d.txt");

  item->SourceFilter = "*.bak";
  item->Filter = "*.bak";
  ASSERT_TRUE(item->Execute(undo)) << "the same extension renames a file onto itself";
  EXPECT_EQ(Read(Path("set/a.bak")), "a.txt");
}

TEST_F(FileWorkTest, FolderItems) {
  XOwned<TXUIFolderItem> create = MakeItem<TXUIFolderItem>();
  // The three nested folders are created in one call.
  create->FolderName = Path("a/b/c") + "/";
  XOwned<TXUICustomItem> undo;
  ASSERT_TRUE(create->Execute(undo));
  EXPECT_TRUE(fs::is_directory(create->FolderName));
  const auto* del = dynamic_cast<const TXUIDelFolderItem*>(undo.get());
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->FolderName, create->FolderName);
  EXPECT_TRUE(create->Execute(undo)) << "an existing folder is fine";

  Write("file", "");
  // A folder under an existing file cannot be made. The call fails with the folder error code and
  // the path as its text.
  create->FolderName = Path("file/sub/");
  EXPECT_FALSE(create->Execute(undo));
  EXPECT_EQ(ThreadErrorData().Code, 20);
  EXPECT_EQ(ThreadErrorData().Text, create->FolderName);

  XOwned<TXUIDelFolderItem> remove = MakeItem<TXUIDelFolderItem>();
  struct Case {
    const char* folder;
    bool removed;
  };
  // Only the empty "a/b/c/" is removed. A non-empty folder, a missing folder and a file path
  // return false, and none of them sets an error code or gives an undo entry.
  const Case cases[] = {{"a/b/", false}, {"a/b/c/", true}, {"missing/", false}, {"file", false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.folder);
    remove->FolderName = Path(test.folder);
    EXPECT_EQ(remove->Execute(undo), test.removed);
    EXPECT_EQ(ThreadErrorData().Code, 0);
    EXPECT_EQ(undo, nullptr);
  }
  // "a/b/" stays because removing "a/b/c/" does not take its parents with it.
  EXPECT_EQ(Tree(root_), (std::vector<std::string>{"a/", "a/b/", "file"}));
}

}  // namespace
}  // namespace kestrom
