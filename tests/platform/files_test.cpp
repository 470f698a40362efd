// Tests of the path and file helpers: parent folders, unique names, writable folders, deleting, names.
#include "platform/files.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using testing::FolderListing;

class FilesTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder named after it under TMPDIR or /tmp.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
            ("files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code error;
    // Gives the owner full rights on the root before removing it; the error_code form keeps a
    // missing root from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_);
  }

  // Creates any missing parent folders and writes one byte, so nested names can be made in one
  // call; returns the full path.
  std::string Touch(const std::string& name) {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    return path.string();
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  fs::path root_;
};

TEST(ParentFolderTest, IsTheTextUpToTheLastSlashBeforeATrailingOne) {
  struct Case {
    const char* path;
    const char* parent;
  };
  // The parent keeps its trailing slash, and one trailing slash of the path itself is skipped
  // before the search, so "/a/" gives "/" and "a//" gives "a/"; a name with no other slash gives
  // "", and non-ASCII bytes pass through unchanged.
  const Case cases[] = {
      {"/a/b/c", "/a/b/"}, {"/a/b/c/", "/a/b/"}, {"/a", "/"},       {"/a/", "/"},
      {"c", ""},           {"c/", ""},           {"/", ""},         {"", ""},
      {"//", "/"},         {"a//", "a/"},        {"a/b.txt", "a/"}, {"/opt/Radna površina/x", "/opt/Radna površina/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ParentFolder(c.path), c.parent);
  }
}

TEST_F(FilesTest, UniqueFileNameInsertsNumbersBeforeTheExtension) {
  // A free name comes back as it is.
  EXPECT_EQ(UniqueFileName(Path("b.txt")), Path("b.txt"));
  Touch("b.txt");
  EXPECT_EQ(UniqueFileName(Path("b.txt")), Path("b1.txt"));
  Touch("b1.txt");
  fs::create_directory(root_ / "b2.txt");                   // a folder takes the name too
  fs::create_symlink(root_ / "nowhere", root_ / "b3.txt");  // and so does a dangling link
  // Numbers count up from 1 and skip every taken name, whether file, folder or dangling link, so
  // with b.txt to b3.txt taken the answer is b4.txt.
  EXPECT_EQ(UniqueFileName(Path("b.txt")), Path("b4.txt"));

  struct Case {
    const char* existing;
    const char* unique;
  };
  // Only a dot in the last name part splits off an extension, and only the last such dot: a
  // leading dot is not one, a dot in a folder name is ignored, and a trailing dot gets the number
  // before it.
  const Case cases[] = {
      {"plain", "plain1"},           {".profile", ".profile1"},
      {"dir.d/file", "dir.d/file1"}, {"archive.tar.gz", "archive.tar1.gz"},
      {"trailing.", "trailing1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    Touch(c.existing);
    EXPECT_EQ(UniqueFileName(Path(c.existing)), Path(c.unique));
  }
}

TEST_F(FilesTest, UniqueFileNameUnderAFileEnds) {
  Touch("file");
  // Nothing can exist under a file; the name itself is free as far as any name there can be.
  EXPECT_EQ(UniqueFileName(Path("file/x.txt")), Path("file/x.txt"));
}

TEST_F(FilesTest, WritableFolderTestCreatesTheFolderAndLeavesNothingBehind) {
  const std::string folder = Path("new/nested folder");
  // IsFolderWritable creates the missing nested folders, and whatever it writes to test the folder
  // is gone afterwards.
  EXPECT_TRUE(IsFolderWritable(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_THAT(FolderListing(folder), IsEmpty());

  // An existing tmp.tmp is neither used nor touched; the trailing slash is fine.
  Touch("new/nested folder/tmp.tmp");
  EXPECT_TRUE(IsFolderWritable(folder + "/"));
  EXPECT_THAT(FolderListing(folder), ElementsAre("tmp.tmp"));
}

TEST_F(FilesTest, WritableFolderTestFailsWhereNoFolderCanBe) {
  Touch("file");
  // A file at the path or anywhere above it, or an empty path, gives false.
  EXPECT_FALSE(IsFolderWritable(Path("file")));
  EXPECT_FALSE(IsFolderWritable(Path("file/sub")));
  EXPECT_FALSE(IsFolderWritable(""));
}

TEST_F(FilesTest, DeleteClearsTheReadOnlyStateFirst) {
  const std::string file = Touch("read-only.txt");
  // Owner and group may read but nobody may write; the delete must still succeed.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(DeleteFileClearingAttributes(file));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(FilesTest, DeleteAnswersTrueForWhatIsNotThere) {
  // A missing file, a missing parent folder and a parent that is a file all count as already
  // deleted; the file in the way stays.
  EXPECT_TRUE(DeleteFileClearingAttributes(Path("missing")));
  EXPECT_TRUE(DeleteFileClearingAttributes(Path("missing-folder/missing")));
  Touch("file");
  EXPECT_TRUE(DeleteFileClearingAttributes(Path("file/under-a-file")));
  EXPECT_TRUE(fs::exists(Path("file")));
}

TEST_F(FilesTest, DeleteRefusesFoldersAndRemovesLinksNotTargets) {
  fs::create_directory(root_ / "folder");
  // Folders are refused and left in place.
  EXPECT_FALSE(DeleteFileClearingAttributes(Path("folder")));
  EXPECT_TRUE(fs::is_directory(root_ / "folder"));

  const std::string target = Touch("target.txt");
  // The target is read-only; deleting the link must neither remove the target nor change its
  // permissions, so nothing done on the way may follow the link.
  fs::permissions(target, fs::perms::owner_read);
  fs::create_symlink(target, root_ / "link");
  EXPECT_TRUE(DeleteFileClearingAttributes(Path("link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
}

// A folder stands in for a file that cannot be deleted yet; the fake sleep replaces it by a file on its third
// call, so the fourth attempt succeeds.
TEST_F(FilesTest, DeleteWithRetriesTriesAgainAfterEachPause) {
  const fs::path path = root_ / "busy";
  fs::create_directory(path);
  std::vector<std::chrono::milliseconds> pauses;
  TDeleteRetryPolicy policy;
  // The fake sleep records each pause instead of waiting, and on the third pause swaps the folder
  // for a read-only file.
  policy.Sleep = [&](std::chrono::milliseconds pause) {
    pauses.push_back(pause);
    if (pauses.size() == 3) {
      fs::remove(path);
      std::ofstream(path) << "x";
      fs::permissions(path, fs::perms::owner_read);
    }
  };
  EXPECT_TRUE(DeleteFileWithRetries(path.string(), policy));
  EXPECT_FALSE(fs::exists(path));
  // Three failed attempts, each followed by a 100 ms pause, the default policy's pause.
  EXPECT_THAT(pauses, ElementsAre(100ms, 100ms, 100ms));
}

TEST_F(FilesTest, DeleteWithRetriesGivesUpAfterTheLastAttempt) {
  fs::create_directory(root_ / "stays");
  int pauses = 0;
  TDeleteRetryPolicy policy;
  policy.Sleep = [&](std::chrono::milliseconds) { ++pauses; };
  EXPECT_FALSE(DeleteFileWithRetries(Path("stays"), policy));
  EXPECT_EQ(pauses, 100);  // 101 attempts, a pause between each two

  policy.Attempts = 0;  // at least one attempt is made
  pauses = 0;
  EXPECT_FALSE(DeleteFileWithRetries(Path("stays"), policy));
  EXPECT_EQ(pauses, 0);
  // A missing file counts as deleted at once, with no pause.
  EXPECT_TRUE(DeleteFileWithRetries(Path("missing"), policy));
}

TEST(NamesTest, ShortPathIsThePathItself) {
  // The path comes back unchanged, spaces included.
  EXPECT_EQ(ShortPathName("/opt/Orvel Calendar/orvel"), "/opt/Orvel Calendar/orvel");
}

TEST(NamesTest, ComputerNameIsTheHostNameCutTo15Characters) {
  char host[HOST_NAME_MAX + 1] = {};
  // Passing one less than the buffer size keeps a zero byte at the end, so the string ends even if
  // the host name is cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(ComputerName(), std::string(host).substr(0, 15));
}

TEST(NamesTest, UserNameIsTheLoginNameOfTheRealUser) {
  // getuid gives the real user, not the effective one.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(UserName(), entry->pw_name);
}

}  // namespace
}  // namespace kestrom
