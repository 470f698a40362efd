// Tests of kestrom-pack run as a program: dump, cat, verify, repack and its exit statuses.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "container_test_util.h"
#include "persistence/qstream.h"
#include "platform/file_stream.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

using testing::RunResult;

// Runs kestrom-pack with `arguments` (already quoted for the shell); standard error is discarded.
RunResult RunPack(const std::string& arguments) {
  // No change of directory: callers pass absolute paths such as path_.
  return testing::RunShell(std::string("'") + KESTROM_PACK_TOOL + "' " + arguments + " 2>/dev/null");
}

class PackToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("TMPDIR")) / "pack-tool";
    fs::create_directories(folder_);
    // Every test starts from the same sample file, written afresh from bytes_.
    path_ = (folder_ / "sample.xlg").string();
    item_ = testing::PatternBytes(5000, 3);
    XMemoryStream stream;
    XOwned<TXQStream> pack(XCreate<TXQStream>());
    // The dump test expects these values back as kind, appId, appVer and name.
    pack->SetFileInfo(100, 111, 510, 0, 0, "Language");
    ASSERT_TRUE(pack->Open(ofCreate | ofWritable | ofReadable, &stream));
    ASSERT_TRUE(pack->AddGroupText("Language", "group data"));
    // The header written next holds the two items that the dump test reads back as ids -3 and 6.
    ASSERT_TRUE(pack->BeginHeaderByName("Language", 3, 2));
    // Item 0 holds 5000 pattern bytes, which `cat` must write out again exactly.
    ASSERT_TRUE(pack->WriteItemBuffer(-3, item_.data(), nullptr, static_cast<std::int64_t>(item_.size())));
    ASSERT_TRUE(pack->WriteItemBuffer(6, "plain", nullptr, 5));
    ASSERT_TRUE(pack->EndHeaderChecked());
    // A second group whose record position is kept so the repack test can patch it.
    ASSERT_TRUE(pack->AddGroupText("Gone", "deleted later"));
    gone_position_ = pack->FindGroupByName("Gone")->Position;
    // The byte offset of item 0 of header 0 inside the file; the damage tests flip a bit 40 bytes
    // past it.
    item_offset_ = TXQStream::ItemOffset(*pack->FindGroupByName("Language")->Headers[0], 0);
    pack->Close();
    // bytes_ stays as the undamaged reference; tests save altered copies of it through Save.
    bytes_ = stream.Bytes();
    Save(bytes_);
  }

  void Save(const std::vector<std::uint8_t>& bytes) {
    // ASSERT_TRUE in this void helper leaves only Save on failure, not the calling test.
    ASSERT_TRUE(ReplaceFileContents(path_, bytes.data(), bytes.size(), nullptr));
  }

  fs::path folder_;
  std::string path_;
  std::vector<std::uint8_t> item_;
  std::vector<std::uint8_t> bytes_;
  std::int64_t gone_position_ = 0;
  std::int64_t item_offset_ = 0;
};

TEST_F(PackToolTest, DumpDescribesEveryRecord) {
  const RunResult result = RunPack("dump '" + path_ + "'");
  ASSERT_EQ(result.status, 0);
  const nlohmann::json dump = nlohmann::json::parse(result.out);
  EXPECT_EQ(dump["file"]["kind"], 100);
  EXPECT_EQ(dump["file"]["appId"], 111);
  EXPECT_EQ(dump["file"]["appVer"], 510);
  EXPECT_EQ(dump["file"]["name"], "Language");
  // The file holds two groups: "Language" and "Gone".
  ASSERT_EQ(dump["groups"].size(), 2u);
  const nlohmann::json& group = dump["groups"][0];
  EXPECT_EQ(group["name"], "Language");
  EXPECT_EQ(group["position"], 123);
  EXPECT_FALSE(group["placeholder"].get<bool>());
  ASSERT_EQ(group["headers"].size(), 1u);
  const nlohmann::json& entries = group["headers"][0]["entries"];
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["id"], -3);
  EXPECT_EQ(entries[1]["id"], 6);
  EXPECT_EQ(entries[1]["size"], 5);
  EXPECT_TRUE(dump["endFound"].get<bool>());
  EXPECT_FALSE(dump["damaged"].get<bool>());
}

TEST_F(PackToolTest, CatWritesTheInflatedItemAndRefusesDamage) {
  // `cat` takes the file, the group name, the header index and the item index.
  RunResult result = RunPack("cat '" + path_ + "' Language 0 0");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(result.out.begin(), result.out.end()), item_);
  EXPECT_EQ(RunPack("cat '" + path_ + "' Language 0 1").out, "plain");
  EXPECT_EQ(RunPack("cat '" + path_ + "' language 0 0").status, 1) << "group names are case-sensitive";
  // There is no item 7 in header 0, so the tool exits with 1.
  EXPECT_EQ(RunPack("cat '" + path_ + "' Language 0 7").status, 1);

  std::vector<std::uint8_t> damaged = bytes_;
  // Flipping bit 0x10 inside item 0 leaves the file readable but breaks that item's check, so
  // `cat` must refuse it.
  damaged[static_cast<std::size_t>(item_offset_ + 40)] ^= 0x10;
  Save(damaged);
  result = RunPack("cat '" + path_ + "' Language 0 0");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.empty()) << "nothing is written when the CRC-32 does not match";
}

TEST_F(PackToolTest, VerifyReportsTheFirstFault) {
  RunResult result = RunPack("verify '" + path_ + "'");
  EXPECT_EQ(result.status, 0);
  // The counts cover both groups, the single header and its two items.
  EXPECT_NE(result.out.find("ok: 2 groups, 1 headers, 2 items"), std::string::npos) << result.out;

  std::vector<std::uint8_t> damaged = bytes_;
  damaged[static_cast<std::size_t>(item_offset_ + 40)] ^= 0x10;
  Save(damaged);
  result = RunPack("verify '" + path_ + "'");
  EXPECT_EQ(result.status, 1);
  // The message numbers the group from 1 but the header and the item from 0.
  EXPECT_NE(result.out.find("item 0 of header 0 of group 1 \"Language\""), std::string::npos) << result.out;

  // Cutting off the last 16 bytes removes the end record, and verify names it.
  Save(std::vector<std::uint8_t>(bytes_.begin(), bytes_.end() - 16));
  result = RunPack("verify '" + path_ + "'");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("end record"), std::string::npos) << result.out;
}

TEST_F(PackToolTest, RepackDropsDeletedGroupsAndUsageErrorsExitTwo) {
  std::vector<std::uint8_t> marked = bytes_;
  XMemoryStream stream(marked);
  // Setting byte 60 of the Gone group's body marks the group as deleted, so repack leaves it out
  // of the output.
  testing::PatchRecord(stream, gone_position_, kGroupBodySize, [](std::uint8_t* body) { body[60] = 1; });
  Save(stream.Bytes());
  const std::string out = (folder_ / "packed.xlg").string();
  ASSERT_EQ(RunPack("repack '" + path_ + "' '" + out + "'").status, 0);
  // The repacked file is checked through dump and verify, not by comparing bytes.
  const nlohmann::json dump = nlohmann::json::parse(RunPack("dump '" + out + "'").out);
  ASSERT_EQ(dump["groups"].size(), 1u);
  EXPECT_EQ(dump["groups"][0]["name"], "Language");
  EXPECT_EQ(RunPack("verify '" + out + "'").status, 0);

  // Usage errors (no command, an unknown command, a non-numeric index) exit with 2, a missing file
  // with 1, and --help with 0.
  EXPECT_EQ(RunPack("").status, 2);
  EXPECT_EQ(RunPack("frobnicate x").status, 2);
  EXPECT_EQ(RunPack("cat '" + path_ + "' Language zero 0").status, 2);
  EXPECT_EQ(RunPack("dump '" + path_ + ".missing'").status, 1);
  EXPECT_EQ(RunPack("--help").status, 0);
}

}  // namespace
}  // namespace kestrom
