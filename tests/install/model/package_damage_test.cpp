// Tests of loading damaged install packages: cut or altered packages are refused with the container's code and
// a text naming the fault; no single-byte change loads into a package other than the original.
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "model_test_util.h"
#include "persistence/error_codes.h"
#include "persistence/item_source.h"
#include "persistence/qstream.h"
#include "test_package.h"

namespace kestrom {
namespace {

// Where the records and items of the test package lie (offsets from its start).
struct PackageLayout {
  std::int64_t group = 0;
  std::int64_t main_header = 0;    // header 0: the TXInstall object with its data index and top image
  std::int64_t file_header = 0;    // header 2: the 20,000-byte file
  std::int64_t item_document = 0;  // item 1 of header 1: the folder item's document
  std::int64_t file_index = 0;     // item 2 of header 2: the file's data index
  std::int64_t file_data = 0;      // item 3 of header 2: the file's bytes
};

PackageLayout Locate(const std::vector<std::uint8_t>& bytes) {
  PackageLayout layout;
  XMemoryStream stream(bytes);
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  EXPECT_TRUE(pack->Open(ofReadable, &stream));
  const TXRGroupObject* group = pack->FindGroupByName("Data");
  EXPECT_NE(group, nullptr);
  if (group == nullptr || group->Headers.Count() < 3) return layout;
  layout.group = group->Position;
  layout.main_header = group->Headers[0]->Position;
  layout.file_header = group->Headers[2]->Position;
  layout.item_document = TXQStream::ItemOffset(*group->Headers[1], 1);
  layout.file_index = TXQStream::ItemOffset(*group->Headers[2], 2);
  layout.file_data = TXQStream::ItemOffset(*group->Headers[2], 3);
  return layout;
}

// Loads `bytes` as an install package; null when the load fails (the code and text stay recorded).
XOwned<TXInstall> LoadWhole(const std::vector<std::uint8_t>& bytes) {
  XMemoryStream stream(bytes);
  XOwned<TXInstall> package(XCreate<TXInstall>());
  if (!LoadObjectFromStream(stream, &NewFiler<TXInstallFiler>, package.get())) return nullptr;
  return package;
}

// Loads `bytes` as the setup program does, leaving file data in the package, then reads every file's data into
// memory as running its item would; null when the load fails or some file's data is damaged.
XOwned<TXInstall> LoadThenReadData(const std::vector<std::uint8_t>& bytes) {
  XOwned<TXInstall> package(XCreate<TXInstall>());
  if (!LoadPackage(std::make_shared<XMemoryStream>(bytes), *package)) return nullptr;
  try {
    for (TXUICustomItem* item : package->Items()) {
      auto* file = dynamic_cast<TXUIFileItem*>(item);
      if (file == nullptr) continue;
      XMemoryStream data;
      file->Data().ReadData([&data](const std::uint8_t* piece, std::size_t size) {
        data.WriteBuffer(piece, static_cast<std::int64_t>(size));
      });
      file->Data().SetLocation({});
      file->Data().DataStream().Bytes() = std::move(data.Bytes());
    }
  } catch (const EItemDataDamaged&) {
    return nullptr;
  }
  return package;
}

class PackageDamageTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    XOwned<TXInstall> package = testing::MakeTestPackage();
    bytes_ = testing::SavePackage(*package);
    ASSERT_FALSE(bytes_.empty());
    layout_ = Locate(bytes_);
    ASSERT_NE(layout_.file_data, 0);
    // What the intact package loads into, saved again: the measure every other load is compared with.
    XOwned<TXInstall> loaded = LoadWhole(bytes_);
    ASSERT_NE(loaded, nullptr) << ThreadErrorData().Code << " " << ThreadErrorData().Text;
    ASSERT_EQ(loaded->Items().Count(), package->Items().Count());
    loaded_ = testing::SavePackage(*loaded);
    ASSERT_FALSE(loaded_.empty());
  }

  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> loaded_;
  PackageLayout layout_;
};

struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&, const PackageLayout&)> apply;
  std::set<std::int32_t> codes;  // the codes the refusal may carry
  const char* text;              // a part of the recorded text
};

void Cut(std::vector<std::uint8_t>& bytes, std::size_t size) { bytes.resize(size); }
void Flip(std::vector<std::uint8_t>& bytes, std::int64_t offset) { bytes.at(static_cast<std::size_t>(offset)) ^= 0x20; }

TEST_F(PackageDamageTest, DamagedPackagesAreRefusedNamingTheFault) {
  const std::size_t size = bytes_.size();
  // A damaged compressed item fails to inflate (44) or to match its CRC-32 (41).
  const std::set<std::int32_t> item_codes = {kErrorCrcMismatch, kErrorRead};
  const std::vector<Damage> damages = {
      {"cut inside the file record", [](auto& b, auto&) { Cut(b, 50); }, {kErrorRead}, "file record"},
      {"cut at 30 %", [size](auto& b, auto&) { Cut(b, size * 3 / 10); }, {kErrorNoEndRecord}, "cut short"},
      {"cut at 70 %", [size](auto& b, auto&) { Cut(b, size * 7 / 10); }, {kErrorNoEndRecord}, "cut short"},
      {"cut before the end record",
       [size](auto& b, auto&) { Cut(b, size - 16); },
       {kErrorNoEndRecord},
       "without an end record"},
      {"cut inside the end record", [size](auto& b, auto&) { Cut(b, size - 3); }, {kErrorNoEndRecord}, "cut short"},
      {"file record", [](auto& b, auto&) { Flip(b, 30); }, {kErrorCrcMismatch}, "file record"},
      {"group record", [](auto& b, auto& l) { Flip(b, l.group + 20); }, {kErrorCrcMismatch}, "offset"},
      {"package header record", [](auto& b, auto& l) { Flip(b, l.main_header + 12); }, {kErrorCrcMismatch}, "offset"},
      {"package header magic", [](auto& b, auto& l) { Flip(b, l.main_header + 2); }, {kErrorCrcMismatch}, "offset"},
      {"entry table of a file's header",
       [](auto& b, auto& l) { Flip(b, l.file_header + 44); },
       {kErrorCrcMismatch},
       "entry table"},
      {"document of an item", [](auto& b, auto& l) { Flip(b, l.item_document + 4); }, item_codes, "item 1"},
      {"data index of a file", [](auto& b, auto& l) { Flip(b, l.file_index + 6); }, item_codes, "data index"},
      {"data of a file", [](auto& b, auto& l) { Flip(b, l.file_data + 10); }, item_codes, "item 3"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<std::uint8_t> damaged = bytes_;
    damage.apply(damaged, layout_);
    EXPECT_EQ(LoadWhole(damaged), nullptr) << "refused";
    const TXErrorData& error = ThreadErrorData();
    EXPECT_TRUE(damage.codes.count(error.Code)) << error.Code << " " << error.Text;
    EXPECT_NE(error.Text.find(damage.text), std::string::npos) << error.Text;
  }
}

// Every single-byte change of a package is refused or loads into exactly the original package.
TEST_F(PackageDamageTest, NoMutationLoadsIntoAnotherPackage) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> position(0, bytes_.size() - 1);
  std::uniform_int_distribution<int> change(1, 255);
  int refused = 0;
  int identical = 0;
  int different = 0;
  int refused_leaving_data = 0;
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> mutated = bytes_;
    const std::size_t at = position(random);
    mutated[at] = static_cast<std::uint8_t>(mutated[at] ^ change(random));
    XOwned<TXInstall> loaded = LoadWhole(mutated);
    if (loaded == nullptr) {
      EXPECT_NE(ThreadErrorData().Code, 0) << "offset " << at;
      ++refused;
    } else if (testing::SavePackage(*loaded) == loaded_) {
      ++identical;
    } else {
      ADD_FAILURE() << "a change at offset " << at << " loaded into another package";
      ++different;
    }
    // Loaded as the setup program loads it, the change is refused at load or when a file's data is read, or
    // changes nothing.
    XOwned<TXInstall> read = LoadThenReadData(mutated);
    if (read == nullptr) {
      ++refused_leaving_data;
    } else if (testing::SavePackage(*read) != loaded_) {
      ADD_FAILURE() << "a change at offset " << at << " loaded and read into another package";
    }
  }
  std::printf("[ sweep    ] %d mutations refused, %d loaded identical, %d loaded differently\n", refused, identical,
              different);
  EXPECT_EQ(different, 0);
  EXPECT_EQ(refused_leaving_data, refused) << "leaving data in the package refuses the same changes, later";
}

}  // namespace
}  // namespace kestrom
