// Tests of installing file data that stays in the package until its item runs: what is written, what the
// uninstall log keeps, damaged data found at run time, and an item that inflates far beyond its stored size.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/model/app_item.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/run/install_run.h"
#include "install/run/item_work.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "persistence/crc32.h"
#include "persistence/filer.h"
#include "persistence/inflate_ahead.h"
#include "persistence/zstream.h"
#include "platform/expander.h"
#include "run_test_util.h"
#include "support/scripted_dialogs.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDialogs;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761U + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525U + 1013904223U;
    bytes[i] = (i / 256) % 2 == 0 ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>(i);
  }
  return bytes;
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class PackageDataRunTest : public testing::InstallRunTest {
 protected:
  void SetUp() override {
    InstallRunTest::SetUp();
    dialogs_ = ScriptedDialogs::Install();
    package_.reset(XCreate<TXInstall>());
    auto* folder = XCreate<TXUIFolderItem>();
    folder->FolderName = "<install>";
    package_->Items().Add(folder);
  }
  void TearDown() override {
    dialogs_.reset();
    package_.reset();
    InstallRunTest::TearDown();
  }

  TXUIFileItem* AddFile(const std::string& name, const std::vector<std::uint8_t>& bytes,
                        TXUIErrorOptions error_option = eoIgnore) {
    auto* file = XCreate<TXUIFileItem>();
    file->FileName = "<install>" + name;
    file->ErrorOptions = error_option;
    file->Data().DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file->Data().SetSize(static_cast<std::int64_t>(bytes.size()));
    package_->Items().Add(file);
    return file;
  }

  // The package saved to a file of the test's folder.
  std::string SavePackageFile() {
    std::string path = Path("package.xq");
    EXPECT_TRUE(SaveObjectToFile(path, &NewFiler<TXInstallFiler>, package_.get())) << ThreadErrorData().Code;
    return path;
  }

  // The package as the setup program loads it: from a file, its file data left there.
  XOwned<TXInstall> LoadLeavingData(const std::string& path) {
    XOwned<TXInstall> loaded(XCreate<TXInstall>());
    EXPECT_TRUE(LoadPackageFile(path, *loaded)) << ThreadErrorData().Code << " " << ThreadErrorData().Text;
    return loaded;
  }

  std::shared_ptr<ScriptedDialogs> dialogs_;
  XOwned<TXInstall> package_;
};

TEST_F(PackageDataRunTest, FileDataIsReadFromThePackageWhenItsItemRunsAndKeptInTheLog) {
  TXUIAppItem* app = package_->MainAppItem();
  app->optSaveLog = true;
  app->Title = "Orvel";
  app->UIExe = "/usr/bin/kestrom-uninstall";
  app->UILog = "<ui>orvel.log";
  package_->UIExt = "Orvel";
  auto* log_folder = XCreate<TXUIFolderItem>();
  log_folder->FolderName = "<ui>";
  package_->Items().Add(log_folder);
  // Small files, one larger than what the workers may hold ahead, an empty one and a script.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  files.reserve(12);
  for (int i = 0; i < 12; ++i) files.emplace_back("f" + std::to_string(i) + ".bin", Pattern(5000 + i * 7777, i));
  files.emplace_back("large.bin", Pattern(static_cast<std::size_t>(XInflateAhead::kBudget) + 5, 77));
  files.emplace_back("empty.txt", std::vector<std::uint8_t>{});
  const std::string script = "#!/bin/sh\necho orvel\n";
  files.emplace_back("run.sh", std::vector<std::uint8_t>(script.begin(), script.end()));
  for (const auto& [name, bytes] : files) AddFile(name, bytes);
  // A file the uninstaller writes back: the log keeps its bytes.
  TXUIFileItem* restored = AddFile("restored.cfg", Pattern(40000, 5));
  restored->IsUndo = true;

  XOwned<TXInstall> loaded = LoadLeavingData(SavePackageFile());
  for (const TXUICustomItem* item : loaded->Items()) {
    if (const auto* file = dynamic_cast<const TXUIFileItem*>(item)) {
      EXPECT_TRUE(file->Data().DataStream().Bytes().empty()) << file->FileName << ": nothing is inflated at load";
    }
  }
  ASSERT_TRUE(RunInstall(*loaded, {}));
  EXPECT_EQ(dialogs_->Count(), 0u);
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(Path("app/" + name)), Text(bytes)) << name;
  struct stat info {};
  ASSERT_EQ(::stat(Path("app/run.sh").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "a script is made executable";
  EXPECT_FALSE(fs::exists(Path("app/restored.cfg")));

  XOwned<TXUndo> log(XCreate<TXUndo>());
  ASSERT_TRUE(LoadObjectFromFile(InstallState().UninstallFolder + "orvel.log", &NewFiler<TXUninstallFiler>, log.get()));
  const TXUIFileItem* kept = nullptr;
  for (const TXUICustomItem* item : log->Items()) {
    if (const auto* file = dynamic_cast<const TXUIFileItem*>(item)) kept = file;
  }
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Data().DataStream().Bytes(), Pattern(40000, 5)) << "the log holds the bytes, copied as stored";
}

// Damaged data of a file is found when its item runs: whatever the item's error option, the run stops with the
// abort message, the file keeps its previous content, and the files written before it are removed again.
class DamagedPackageDataTest : public PackageDataRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DamagedPackageDataTest, StopsTheRunAndKeepsThePreviousFile) {
  const bool damage_first = GetParam();
  const int count = 4;
  const int damaged = damage_first ? 0 : count - 1;
  // The damaged item asks for its errors to be shown (first file) or passed over (last file): it stops the run
  // either way.
  for (int i = 0; i < count; ++i) {
    AddFile("f" + std::to_string(i) + ".bin", Pattern(30000, i), i == damaged && damage_first ? eoShow : eoIgnore);
  }
  const std::string target = Path("app/f" + std::to_string(damaged) + ".bin");
  WriteFile(target, "the user's old file");

  // Load once to learn where the damaged file's bytes lie, then change one of them in the file.
  const std::string path = SavePackageFile();
  std::int64_t offset = 0;
  {
    XOwned<TXInstall> probe = LoadLeavingData(path);
    const auto* file = dynamic_cast<const TXUIFileItem*>(probe->Items()[1 + damaged]);
    ASSERT_NE(file, nullptr);
    offset = file->Data().Location().Offset + file->Data().Location().StoredSize / 2;
  }
  {
    std::fstream bytes(path, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekg(offset);
    const char byte = static_cast<char>(bytes.get() ^ 0x24);
    bytes.seekp(offset);
    bytes.put(byte);
  }
  XOwned<TXInstall> loaded = LoadLeavingData(path);  // the records are intact: the load succeeds
  EXPECT_FALSE(RunInstall(*loaded, {}));
  EXPECT_EQ(ReadFile(target), "the user's old file");
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(fs::exists(Path("app/f" + std::to_string(i) + ".bin")), i == damaged) << i;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(Path("app"))) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "no temporary file is left";
  }
  ASSERT_EQ(dialogs_->Count(), 1u);
  const std::string shown = dialogs_->Dialogs()[0].Request.Text;
  EXPECT_NE(shown.find(target), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n" + LgText(kWordInstallAbortedSuffix)), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(FirstAndLastFile, DamagedPackageDataTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "TheFirstFile" : "TheLastFile";
                         });

TEST_F(PackageDataRunTest, AnItemInflatingFarBeyondItsStoredSizeIsWrittenInPieces) {
  // 256 MiB of zeros, about 260 KB stored: the package is made from the stored bytes, never from 256 MiB.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kItemPieceSize), 0);
  const auto stored = std::make_shared<XMemoryStream>();
  std::uint32_t crc = 0;
  {
    TXZCompressionStream deflater(*stored, TXCompressionLevel::clDefault);
    for (int i = 0; i < 256; ++i) {
      deflater.Write(zeros.data(), kItemPieceSize);
      crc = Crc32(crc, zeros.data(), zeros.size());
    }
    deflater.Finish();
  }
  TXUIFileItem* file = AddFile("zeros.bin", {});
  file->Data().SetLocation(XItemLocation{std::make_shared<XItemSource>(stored), 0, stored->Size(), crc, true});
  XOwned<TXInstall> loaded = LoadLeavingData(SavePackageFile());
  EXPECT_LT(fs::file_size(Path("package.xq")), 300u * 1024);
  ASSERT_TRUE(RunInstall(*loaded, {}));
  EXPECT_EQ(fs::file_size(Path("app/zeros.bin")), 256u * 1024 * 1024);
  std::ifstream written(Path("app/zeros.bin"), std::ios::binary);
  written.seekg(200 * 1024 * 1024 + 12345);
  EXPECT_EQ(written.get(), 0);
}

}  // namespace
}  // namespace kestrom
