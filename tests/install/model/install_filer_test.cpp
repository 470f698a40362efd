// Tests of the install and uninstall filers: packages and logs saved and loaded, top image and file data,
// strict and lenient loading of cut files.
#include "install/model/install_filer.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "install/model/custom_ui.h"
#include "install/model/design_object.h"
#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "model_test_util.h"
#include "persistence/error_codes.h"
#include "persistence/filer.h"

namespace kestrom {
namespace {

// Saves `object` into `stream` through a filer of class F.
template <class F>
bool SaveThrough(XStream& stream, RootObject* object) {
  // The filer is prepared with the object before writing, and the boolean from SaveToStream
  // becomes the helper's result.
  XOwned<F> filer(XCreate<F>());
  filer->Prepare(object, 0, TXFilerOptions{});
  return filer->SaveToStream(stream, nullptr, false);
}

// MakePackage builds the package the tests share, and Folder returns a folder under TMPDIR that
// exists before any file is written there.
class InstallFilerTest : public testing::ModelTest {
 protected:
  // A package with an application, a folder item, two file items (one empty) and a top image.
  XOwned<TXInstall> MakePackage() {
    XOwned<TXInstall> package(XCreate<TXInstall>());
    package->SetLgID(9);
    package->MainAppItem();
    // Any bytes serve as the image; the tests only compare them back unchanged.
    const std::vector<std::uint8_t> image = {0x89, 'P', 'N', 'G', 1, 2, 3};
    package->Design().TopImage().DataStream().WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    auto* folder = XCreate<TXUIFolderItem>();
    folder->FolderName = "<install>";
    package->Items().Add(folder);
    for (const char* name : {"<install>orvel.bin", "<install>empty.txt"}) {
      auto* file = XCreate<TXUIFileItem>();
      file->FileName = name;
      package->Items().Add(file);
    }
    std::vector<std::uint8_t> bytes(70000);
    // The byte pattern varies across each 256-byte block, so a dropped or repeated block would
    // show. For example, i = 257 gives (7967 + 1) mod 256 = 32.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    // Index 1 is the first file item, because the folder item sits at index 0.
    auto* first = dynamic_cast<TXUIFileItem*>(package->Items()[1]);
    first->Data().DataStream().WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return package;
  }

  std::filesystem::path Folder() {
    // create_directories also succeeds when the folder already exists, so every test can call
    // Folder.
    auto folder = std::filesystem::path(std::getenv("TMPDIR")) / "install-filer";
    std::filesystem::create_directories(folder);
    return folder;
  }
};

TEST_F(InstallFilerTest, PackageRoundTripKeepsItemsDataAndTopImage) {
  XOwned<TXInstall> package = MakePackage();
  XMemoryStream stream;
  ASSERT_TRUE(SaveThrough<TXInstallFiler>(stream, package.get()));
  XOwned<TXInstall> loaded(XCreate<TXInstall>());
  // Saving left the position at the end of the stream, so it is rewound before loading.
  stream.SetPosition(0);
  // When the load fails, the thread's error code is printed.
  ASSERT_TRUE(LoadObjectFromStream(stream, &NewFiler<TXInstallFiler>, loaded.get())) << ThreadErrorData().Code;
  ASSERT_EQ(loaded->Items().Count(), package->Items().Count());
  for (int i = 0; i < package->Items().Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SameItem(package->Items()[i], loaded->Items()[i]));
  }
  const auto* original = dynamic_cast<TXUIFileItem*>(package->Items()[1]);
  const auto* copy = dynamic_cast<TXUIFileItem*>(loaded->Items()[1]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Data().DataStream().Bytes(), original->Data().DataStream().Bytes());
  EXPECT_EQ(copy->DataItem, 3) << "the file's bytes are item 3 of its header";
  // The empty file item comes back with no bytes rather than failing to load.
  EXPECT_TRUE(dynamic_cast<TXUIFileItem*>(loaded->Items()[2])->Data().DataStream().Bytes().empty());
  EXPECT_EQ(loaded->Design().TopImage().DataStream().Bytes(), package->Design().TopImage().DataStream().Bytes());
}

// Cutting the last 16 bytes removes the end record. The install filer then refuses the stream with
// kErrorNoEndRecord, while the uninstall filer, loading into a TXUndo, accepts it and keeps every
// complete item.
TEST_F(InstallFilerTest, CutPackagesAreRefusedWhileCutLogsLoad) {
  XOwned<TXInstall> package = MakePackage();
  XMemoryStream stream;
  ASSERT_TRUE(SaveThrough<TXInstallFiler>(stream, package.get()));
  // Drop the end record: the file then ends after its last complete header.
  XMemoryStream cut(std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end() - 16));

  XOwned<TXInstall> strict(XCreate<TXInstall>());
  EXPECT_FALSE(LoadObjectFromStream(cut, &NewFiler<TXInstallFiler>, strict.get()));
  EXPECT_EQ(ThreadErrorData().Code, kErrorNoEndRecord);

  XOwned<TXUndo> log(XCreate<TXUndo>());
  // The strict load already read from `cut`, so the stream is rewound first.
  cut.SetPosition(0);
  EXPECT_TRUE(LoadObjectFromStream(cut, &NewFiler<TXUninstallFiler>, log.get())) << ThreadErrorData().Code;
  // All three items (the folder item and both file items) survive the lenient load.
  EXPECT_EQ(log->Items().Count(), package->Items().Count());
}

// This is the same round trip, but through a file on disk instead of a memory stream.
TEST_F(InstallFilerTest, UninstallLogsGoThroughFiles) {
  XOwned<TXUndo> log(XCreate<TXUndo>());
  auto* folder = XCreate<TXUIDelFolderItem>();
  folder->FolderName = "/opt/orvel/";
  log->Items().Add(folder);
  const std::string path = (Folder() / "orvel.log").string();
  ASSERT_TRUE(SaveObjectToFile(path, &NewFiler<TXUninstallFiler>, log.get()));
  XOwned<TXUndo> loaded(XCreate<TXUndo>());
  ASSERT_TRUE(LoadObjectFromFile(path, &NewFiler<TXUninstallFiler>, loaded.get()));
  ASSERT_EQ(loaded->Items().Count(), 1);
  EXPECT_TRUE(SameItem(folder, loaded->Items()[0]));
}

}  // namespace
}  // namespace kestrom
