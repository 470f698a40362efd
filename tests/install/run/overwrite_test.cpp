// Tests of the overwrite decision: the version rule, each option, and the overwrite and rename questions.
#include "install/run/overwrite.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/stream.h"
#include "install/model/versions.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "platform/file_image_builder.h"
#include "platform/file_ops.h"
#include "support/files.h"
#include "support/scripted_dialogs.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDialogs;

TEST(ShouldReplaceTest, VersionRule) {
  struct Case {
    const char* installed;
    const char* protected_release;
    const char* new_version;
    bool replace;
  };
  const Case cases[] = {
      {"5.1.3.100", "", "5.1.2.200", true},           // same major and minor: the higher build wins
      {"5.1.3.100", "", "5.1.3.100", false},          // equal release and build
      {"5.1.3.100", "", "5.1.4.100", true},           // higher release at an equal build
      {"5.1.3.100", "", "5.1.4.99", false},           // higher release, lower build
      {"5.1.4.100", "", "5.2.0.1", true},             // higher minor
      {"5.2.0.1", "", "5.1.9.900", false},            // lower minor
      {"5.1.3.-1", "", "5.1.3.5", false},             // build 4294967295 as unsigned
      {"5.1.-1.100", "", "5.1.2.100", false},         // release 4294967295 as unsigned
      {"5.1.3.300", "5.0.0.0", "5.1.4.1", true},      // protected line: a higher release replaces
      {"5.1.3.300", "5.0.0.0", "5.1.3.200", false},   // same release, lower under CompareVersions
      {"5.1.3.300", "5.0.0.0", "5.1.3.300", true},    // same release, equal version
      {"5.1.3.300", "5.0.0.0", "6.0.2.900", false},   // a lower release, whatever the major
      {"5.1.-1.300", "5.0.0.0", "5.1.2.1", false},    // release compared unsigned here too
      {"5.1.3.100", "5.1.3.100", "5.1.2.200", true},  // not above the protected release: the plain rule
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.installed) + " / " + test.protected_release + " / " + test.new_version);
    EXPECT_EQ(ShouldReplace(ParseVersion(test.installed), ParseVersion(test.protected_release),
                            ParseVersion(test.new_version)),
              test.replace);
  }
}

// Each test gets its own folder, a fresh dialog script and a short word table. Its formats
// separate the placeholders with |, so the expected dialog text shows which value fills each slot.
class CheckOverwriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test so that tests never share files. TMPDIR must be
    // set.
    root_ = fs::path(std::getenv("TMPDIR")) /
            ("overwrite-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    dialogs_ = ScriptedDialogs::Install();
    // The overwrite question takes the target path, its version and its date. The new-file details
    // take the new version and date. The rename question's format ends in its own line break.
    const std::vector<XWordPair> words = {
        {kWordOverwriteQuestion, "Q %s|%s|%s"}, {kWordNewFileDetails, "N %s|%s"},
        {kWordRenameQuestion, "R %s|%s|%s\n"},  {kWordReplaceFileCaption, "Replace"},
        {kWordFileExistsCaption, "Exists"},     {kWordRenameButton, "Rename"},
        {kWordNewNamePrompt, "New name:"},
    };
    // Words from any earlier test are cleared before this table is loaded, so only these formats
    // reach the dialogs.
    XStringStream stream(WriteWordTable(words));
    GlobalLg().Clear();
    GlobalLg().LoadWords(stream, true);
  }
  // The words and the dialog script are dropped before the folder is removed, so nothing from this
  // test reaches the next one.
  void TearDown() override {
    GlobalLg().Clear();
    dialogs_.reset();
    fs::remove_all(root_);
  }

  // A file with `text` and the modification date kTargetDate.
  std::string Existing(const std::string& name, const std::string& text = "old") {
    std::string path = (root_ / name).string();
    std::ofstream(path) << text;
    // A fixed modification date makes the date printed in every question predictable.
    EXPECT_TRUE(SetFileModificationDate(path, kTargetDate));
    return path;
  }
  // A program file with version 5.1.3.100 and the modification date kTargetDate.
  std::string ExistingVersioned(const std::string& name) {
    testing::PeOptions options;
    options.major = 5, options.minor = 1, options.release = 3, options.build = 100;
    const testing::PeImage image = testing::BuildPeImage(options);
    std::string path = (root_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    EXPECT_TRUE(SetFileModificationDate(path, kTargetDate));
    return path;
  }

  static inline const TDateTime kTargetDate = EncodeDate(2026, 12, 12) + EncodeTime(14, 3, 5, 0);
  fs::path root_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
};

TEST_F(CheckOverwriteTest, OptionsThatDecideWithoutAsking) {
  const std::string plain = Existing("plain.txt");
  const std::string versioned = ExistingVersioned("program.exe");
  const std::string missing = (root_ / "missing.txt").string();
  // TDateTime counts in days, so 1 puts a new date one day before or after the target's.
  const TDateTime day = 1;
  struct Case {
    const char* name;
    TXUIFileOptions options;
    const std::string& target;
    TDateTime new_date;
    const char* new_version;
    const char* protected_release;
    bool may_write;
  };
  // Rules these rows show: a missing target may always be written. Under optfIfNewer an unknown
  // new date (0) writes. A target without a version falls back to comparing dates even when the
  // new file has one. Two versions decide over dates. A new file without a version is written over
  // a versioned target.
  const Case cases[] = {
      {"missing target, fail if exists", optfFailIfExists, missing, 0, "", "", true},
      {"missing target, confirm", optfConfirmOverwrite, missing, 0, "", "", true},
      {"none", optfNone, plain, 0, "", "", true},
      {"fail if exists", optfFailIfExists, plain, kTargetDate + day, "9.9.9.9", "", false},
      {"if newer, newer date", optfIfNewer, plain, kTargetDate + day, "", "", true},
      {"if newer, equal date", optfIfNewer, plain, kTargetDate, "", "", true},
      {"if newer, older date", optfIfNewer, plain, kTargetDate - day, "", "", false},
      {"if newer, unknown date", optfIfNewer, plain, 0, "", "", true},
      {"if newer, target without version: dates", optfIfNewer, plain, kTargetDate - day, "9.9.9.9", "", false},
      {"if newer, higher build, older date", optfIfNewer, versioned, kTargetDate - day, "5.1.2.200", "", true},
      {"if newer, same version, newer date", optfIfNewer, versioned, kTargetDate + day, "5.1.3.100", "", false},
      {"if newer, new file without version", optfIfNewer, versioned, kTargetDate + day, "", "", true},
      {"if newer, protected line", optfIfNewer, versioned, 0, "5.1.2.200", "5.0.0.0", false},
      {"confirm if older, newer", optfConfirmIfOlder, versioned, 0, "5.1.4.100", "", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string target = test.target;
    // The target is passed by reference because a rename may change it; none of these options
    // renames.
    EXPECT_EQ(CheckOverwrite(test.options, target, test.protected_release, test.new_date, test.new_version),
              test.may_write);
    EXPECT_EQ(target, test.target);
  }
  // None of these options asks a question.
  EXPECT_EQ(dialogs_->Count(), 0u);
  EXPECT_EQ(testing::ReadLines(plain), std::vector<std::string>{"old"}) << "the decision writes nothing";
}

TEST_F(CheckOverwriteTest, YesNoQuestionNamesBothFiles) {
  const std::string target = ExistingVersioned("program.exe");
  const TDateTime new_date = EncodeDate(2027, 1, 2);  // midnight: printed without a time
  struct Case {
    const char* name;
    TXUIFileOptions options;
    const char* new_version;
    int answer;
    bool may_write;
  };
  const Case cases[] = {
      {"confirm, yes", optfConfirmOverwrite, "5.1.4.100", kMrYes, true},
      {"confirm, no", optfConfirmOverwrite, "5.1.4.100", kMrNo, false},
      {"confirm if older, older, yes", optfConfirmIfOlder, "5.1.3.100", kMrYes, true},
      {"confirm if older, older, no", optfConfirmIfOlder, "5.1.3.100", kMrNo, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh script for each case makes Count see only that case's dialog.
    auto dialogs = ScriptedDialogs::Install();
    dialogs->QueueResult(test.answer);
    std::string path = target;
    EXPECT_EQ(CheckOverwrite(test.options, path, "", new_date, test.new_version), test.may_write);
    ASSERT_EQ(dialogs->Count(), 1u);
    const XMessageDialogRequest shown = dialogs->Dialogs()[0].Request;
    // The question's format has no line break, yet one appears before N, so CheckOverwrite joins
    // the two parts with it. The installed version comes from the image and the date from the
    // file.
    EXPECT_EQ(shown.Text, "Q " + target + "|5.1.3.100|2026-12-12 14:03:05\nN " + test.new_version + "|2027-01-02");
    EXPECT_EQ(shown.Caption, "Replace");
    EXPECT_EQ(shown.Icon, kIconQuestion);
    EXPECT_EQ(shown.Frame, XCommandFrame::kCmdYesNo);
    // The question has Yes and No buttons, and Yes is the default.
    EXPECT_EQ(shown.DefaultResult, kMrYes);
  }
}

// Retry overwrites, Cancel refuses and OK renames. Renaming asks for a name in the same folder
// until a free one is given or the input is cancelled.
TEST_F(CheckOverwriteTest, RenameOverwriteOrCancel) {
  const std::string target = Existing("data.txt");
  Existing("taken.txt");
  fs::create_directory(root_ / "folder");
  // A renamed target stays in the original folder, so the expected path is this folder plus the
  // typed name.
  const std::string folder = root_.string() + "/";
  struct Case {
    const char* name;
    int answer;
    std::vector<ScriptedDialogs::Input> inputs;
    bool may_write;
    std::string final_target;
    std::vector<std::string> asked_with;  // the initial value of each name input
  };
  // A name that is taken by a file or a folder, that reaches into a subfolder, or that is empty is
  // refused. Each following input starts from the refused entry, and the first starts from the
  // target's own name.
  const Case cases[] = {
      {"overwrite", kMrRetry, {}, true, target, {}},
      {"cancel", kMrCancel, {}, false, target, {}},
      {"rename", kMrOk, {{true, "new.txt"}}, true, folder + "new.txt", {"data.txt"}},
      {"rename to taken names asks again",
       kMrOk,
       {{true, "taken.txt"}, {true, "folder"}, {true, "sub/x.txt"}, {true, ""}, {true, "free.txt"}},
       true,
       folder + "free.txt",
       {"data.txt", "taken.txt", "folder", "sub/x.txt", ""}},
      {"rename, then cancel the input",
       kMrOk,
       {{true, "taken.txt"}, {false, "x.txt"}},
       false,
       target,
       {"data.txt", "taken.txt"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto dialogs = ScriptedDialogs::Install();
    dialogs->QueueResult(test.answer);
    for (const ScriptedDialogs::Input& input : test.inputs) dialogs->QueueInput(input.Confirm, input.Value);
    std::string path = target;
    EXPECT_EQ(CheckOverwrite(optfRename, path, "", 0, "1.2.3.4"), test.may_write);
    EXPECT_EQ(path, test.final_target);
    const std::vector<ScriptedDialogs::Shown> shown = dialogs->Dialogs();
    // One rename/overwrite/cancel question is shown, plus one for each name input.
    ASSERT_EQ(shown.size(), 1 + test.asked_with.size());
    // The plain text target has no version, so its version is printed as 0.0.0.0.
    EXPECT_EQ(shown[0].Request.Text, "R " + target + "|0.0.0.0|2026-12-12 14:03:05\nN 1.2.3.4|1899-12-30");
    EXPECT_EQ(shown[0].Request.Caption, "Exists");
    EXPECT_EQ(shown[0].Request.Icon, kIconQuestion);
    EXPECT_EQ(shown[0].Request.Frame, XCommandFrame::kCmdRenameOverwriteCancel);
    EXPECT_EQ(shown[0].Request.DefaultResult, kMrOk);
    for (std::size_t i = 0; i < test.asked_with.size(); ++i) {
      EXPECT_TRUE(shown[1 + i].IsInput);
      EXPECT_EQ(shown[1 + i].Request.Caption, "Rename");
      EXPECT_EQ(shown[1 + i].Request.Text, "New name:");
      EXPECT_EQ(shown[1 + i].InitialValue, test.asked_with[i]);
    }
  }
  // No renamed file was created: the folder holds only the three entries made before the cases
  // ran.
  EXPECT_EQ(testing::FolderListing(root_), (std::vector<std::string>{"data.txt", "folder", "taken.txt"}))
      << "the decision writes nothing";
}

TEST_F(CheckOverwriteTest, ReadOnlyTargetIsMadeWritableOnlyWhenItMayBeReplaced) {
  const std::string target = Existing("read-only.txt");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  std::string path = target;
  // A refused overwrite leaves the file read-only.
  EXPECT_FALSE(CheckOverwrite(optfFailIfExists, path, "", 0, ""));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  // The same path under optfNone may be written, and only then is owner write added so that the
  // write can follow.
  EXPECT_TRUE(CheckOverwrite(optfNone, path, "", 0, ""));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
}

}  // namespace
}  // namespace kestrom
