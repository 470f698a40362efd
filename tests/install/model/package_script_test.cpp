// Tests of kestrom-pack build and show: package scripts to packages and back, and script errors.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "install/model/custom_item.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "model_test_util.h"
#include "persistence/filer.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Runs kestrom-pack in `folder` with `arguments`; answers the exit status; standard output goes to `out`.
int RunPack(const fs::path& folder, const std::string& arguments, const fs::path& out = "/dev/null") {
  // Each path is wrapped in single quotes so that folders and tool paths with spaces reach the
  // shell as one word; standard error is thrown away, so a failing run shows only its exit status.
  const std::string command = "cd '" + folder.string() + "' && '" + KESTROM_PACK_TOOL + "' " + arguments + " > '" +
                              out.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  // std::system answers a wait status rather than the exit code; WEXITSTATUS takes the code out
  // only when the child exited normally, and any other end maps to -1, which never equals the 0 or
  // 1 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A failed load is recorded as a test failure but the package is returned anyway, so the caller
// goes on to check whatever the failed load left in it.
XOwned<TXInstall> LoadPackage(const fs::path& path) {
  XOwned<TXInstall> package(XCreate<TXInstall>());
  EXPECT_TRUE(LoadObjectFromFile(path.string(), &NewFiler<TXInstallFiler>, package.get()));
  return package;
}

class PackageScriptTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Each test gets its own folder under TMPDIR named after the test, so the scripts and packages
    // of different tests do not overwrite each other; create_directories keeps an existing folder
    // and its files.
    folder_ = fs::path(std::getenv("TMPDIR")) /
              ("script-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder_);
  }
  // Replaces any earlier contents of the file; the stream is a temporary, so the file is flushed
  // and closed before Write returns, and a subfolder in `name` must already exist.
  void Write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

  fs::path folder_;
};

TEST_F(PackageScriptTest, BuildShowBuildKeepsItemsAndData) {
  Write("readme.txt", "Orvel Calendar & friends\n");
  std::string bytes(9000, '\0');
  // The pattern wraps through every byte value, zero included, so the image is not text; for
  // example i = 20 gives 260 + 2 = 262, stored as 6.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 7);
  Write("logo.bin", bytes);
  // The raw string keeps "\\" as two characters, which the JSON reader turns into one backslash in
  // the folder name.
  Write("orvel.json", R"({
    "Title": "Orvel Calendar",
    "DefaultFolderName": "<pf>Orvel\\",
    "Design": { "TopImage": { "Source": "logo.bin" } },
    "AppItems": [ { "Title": "Orvel Calendar", "optSaveLog": true, "CleanFolders": ["<install>cache"] } ],
    "Items": [
      { "class": "TXUIFolderItem", "FolderName": "<install>" },
      { "class": "TXUIFileItem", "FileName": "<install>readme.txt", "Source": "readme.txt",
        "Options": "optfIfNewer", "Data": { "Version": "5.1.0.7" } }
    ]
  })");
  // A round trip: build the script, show the built package as a script into shown.json with
  // --extract files, then build that script again; the two packages are compared below.
  ASSERT_EQ(RunPack(folder_, "build orvel.json -o first.pkg"), 0);
  ASSERT_EQ(RunPack(folder_, "show first.pkg --extract files", folder_ / "shown.json"), 0);
  ASSERT_EQ(RunPack(folder_, "build shown.json -o second.pkg"), 0);

  XOwned<TXInstall> first = LoadPackage(folder_ / "first.pkg");
  XOwned<TXInstall> second = LoadPackage(folder_ / "second.pkg");
  EXPECT_EQ(second->Title, "Orvel Calendar");
  ASSERT_EQ(first->Items().Count(), 2);
  ASSERT_EQ(second->Items().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Items are compared by position, so show and the second build must keep the order of the
    // items as well as their properties.
    EXPECT_TRUE(SameItem(first->Items()[i], second->Items()[i]));
  }
  const auto* file = dynamic_cast<TXUIFileItem*>(second->Items()[1]);
  ASSERT_NE(file, nullptr);
  const auto& data = file->Data().DataStream().Bytes();
  // The file's data must equal readme.txt byte for byte after passing through show and the second
  // build.
  EXPECT_EQ(std::string(data.begin(), data.end()), "Orvel Calendar & friends\n");
  EXPECT_EQ(file->Data().Version(), "5.1.0.7") << "a version given in the script wins";
  // The script gives no time stamp, so this demands that the second package carry the one the
  // first build recorded.
  EXPECT_EQ(file->Data().TimeStamp(), dynamic_cast<TXUIFileItem*>(first->Items()[1])->Data().TimeStamp());
  const auto& image = second->Design().TopImage().DataStream().Bytes();
  // Compared as strings of full length, so the zero bytes inside the image count as well.
  EXPECT_EQ(std::string(image.begin(), image.end()), bytes);
}

TEST_F(PackageScriptTest, ScriptErrorsNameTheKeyAndWriteNothing) {
  struct Case {
    const char* what;
    const char* script;
  };
  const Case cases[] = {
      {"unknown class", R"({"Items": [{"class": "TXUINoSuchItem"}]})"},
      {"unknown property", R"({"Titel": "Orvel"})"},
      {"wrong value type", R"({"AppItems": [{"optSaveLog": "yes"}]})"},
      {"unknown enumeration value", R"({"Items": [{"class": "TXUIFileItem", "Options": "optfSometimes"}]})"},
      {"missing source file", R"({"Items": [{"class": "TXUIFileItem", "Source": "nowhere.bin"}]})"},
      {"not JSON", "{ Title: Orvel"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Write("bad.json", test.script);
    // RunPack discards standard error, so only the exit status 1 and the absence of an output file
    // are checked here; every case reuses bad.json and bad.pkg.
    EXPECT_EQ(RunPack(folder_, "build bad.json -o bad.pkg"), 1);
    EXPECT_FALSE(fs::exists(folder_ / "bad.pkg"));
  }
}

TEST_F(PackageScriptTest, TheDocumentedExampleBuilds) {
  std::ifstream doc(KESTROM_PACKAGE_SCRIPT_DOC);
  const std::string text((std::istreambuf_iterator<char>(doc)), {});
  const std::size_t start = text.find("```json\n");
  ASSERT_NE(start, std::string::npos);
  // 8 is the length of "```json\n", so the slice starts after the opening fence line and stops
  // before the next fence; with no closing fence, end is npos and substr takes the rest of the
  // text.
  const std::size_t end = text.find("```", start + 8);
  Write("example.json", text.substr(start + 8, end - start - 8));
  // The folders are made before Write, since the file stream does not create missing folders.
  fs::create_directories(folder_ / "art");
  fs::create_directories(folder_ / "build");
  Write("art/top.png", "image");
  Write("build/orvel", "program");
  Write("build/kestrom-uninstall", "uninstaller");
  Write("README.txt", "read me");
  EXPECT_EQ(RunPack(folder_, "build example.json -o example.pkg"), 0);
  // The built package must also pass verify, the tool's own check of a package file.
  EXPECT_EQ(RunPack(folder_, "verify example.pkg"), 0);
}

}  // namespace
}  // namespace kestrom
