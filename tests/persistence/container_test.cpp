// Tests of the record-stream container: byte layout, scanning, appending, item reads, packing and damage.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container_test_util.h"
#include "core/error.h"
#include "persistence/crc32.h"
#include "persistence/error_codes.h"
#include "persistence/qstream.h"

namespace kestrom {
namespace {

using testing::MagicAt;
using testing::PatchRecord;
using testing::PatternBytes;
using testing::PokeLE64;

// Every test gets a fresh container owned by XOwned.
XOwned<TXQStream> NewContainer() { return XOwned<TXQStream>(XCreate<TXQStream>()); }

// Writes the language-pack layout: the group "Language" (no data) and one header of kind 3 with the items
// -3, -6 and -2 (each compressed).
void WriteSample(XMemoryStream& stream, const std::vector<std::vector<std::uint8_t>>& items,
                 const std::vector<std::int32_t>& ids, std::int64_t base = 0) {
  XOwned<TXQStream> pack = NewContainer();
  // The identity 100/111/510 and the name "Language" are the values that the identity test checks
  // and that FileInfo reads back.
  pack->SetFileInfo(100, 111, 510, 0, 0, "Language");
  // An ASSERT failure inside this void helper returns only from the helper. The failure is still
  // recorded, and the caller continues with a partial stream.
  ASSERT_TRUE(pack->Open(ofCreate | ofWritable, &stream, false, nullptr, base));
  ASSERT_TRUE(pack->AddGroupByName("Language", nullptr));
  // The item count given here sizes the header's table, so ids and items must be the same length.
  ASSERT_TRUE(pack->BeginHeaderByName("Language", 3, static_cast<std::uint16_t>(items.size())));
  for (std::size_t i = 0; i < items.size(); ++i) {
    ASSERT_TRUE(pack->WriteItemBuffer(ids[i], items[i].data(), nullptr, static_cast<std::int64_t>(items[i].size())));
  }
  ASSERT_TRUE(pack->EndHeaderChecked());
  pack->Close();
}

// EXPECT rather than ASSERT means a failed Open still returns the container and reports the thread
// error code in the failure message.
XOwned<TXQStream> OpenForReading(XStream& stream, std::int64_t base = 0) {
  XOwned<TXQStream> pack = NewContainer();
  EXPECT_TRUE(pack->Open(ofReadable, &stream, false, nullptr, base)) << ThreadErrorData().Code;
  return pack;
}

TEST(ContainerLayoutTest, EmptyContainerIs107BytesWithoutEndRecord) {
  XMemoryStream stream;
  XOwned<TXQStream> pack = NewContainer();
  ASSERT_TRUE(pack->Open(ofCreate | ofWritable, &stream));
  pack->Close();
  // With nothing written, the container is just its 107-byte file record.
  ASSERT_EQ(stream.Size(), 107);
  EXPECT_EQ(MagicAt(stream, 0), std::string("XXFQ"));
  // The last 24 bytes of the file record, offsets 83 to 106, stay zero here.
  for (std::int64_t i = 83; i < 107; ++i) EXPECT_EQ(stream.Bytes()[static_cast<std::size_t>(i)], 0) << i;

  XOwned<TXQStream> reader = NewContainer();
  EXPECT_TRUE(reader->Open(ofReadable, &stream));
  // Open succeeds but still records kErrorNoEndRecord, so the error code can be set on a true
  // result.
  EXPECT_EQ(ThreadErrorData().Code, kErrorNoEndRecord);
  EXPECT_FALSE(reader->EndFound());
  EXPECT_EQ(reader->Groups().Count(), 0);
}

TEST(ContainerLayoutTest, LanguagePackLayoutMagicsAndItemOffsets) {
  const std::vector<std::vector<std::uint8_t>> items = {PatternBytes(188, 1), PatternBytes(144, 2),
                                                        PatternBytes(3000, 3)};
  XMemoryStream stream;
  WriteSample(stream, items, {-3, -6, -2});
  // The sample's records are laid out as follows: the file record fills 0 to 106, a 16-byte link
  // sits at 107, the group at 123 runs to 216, a second link sits at 216, the header starts at
  // 232, and the 16-byte end record is at the tail.
  const std::vector<std::pair<std::int64_t, std::string>> magics = {
      {0, "XXFQ"}, {107, "XXNQ"}, {123, "XXGQ"}, {216, "XXNQ"}, {232, "XXHQ"}, {stream.Size() - 16, "XXEQ"}};
  for (const auto& [offset, magic] : magics) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(MagicAt(stream, offset), magic);
  }
  // A link's 64-bit target sits 8 bytes into it. Here the target is 216, the next link just past
  // the group.
  EXPECT_EQ(GetLE64(stream.Bytes().data() + 107 + 8), 216u) << "the first link points past the group";

  XOwned<TXQStream> pack = OpenForReading(stream);
  EXPECT_TRUE(pack->EndFound());
  EXPECT_EQ(pack->FileInfo().Kind, 100u);
  EXPECT_EQ(DecodeName(pack->FileInfo().Name), "Language");
  TXRGroupObject* group = pack->FindGroupByName("Language");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Headers.Count(), 1);
  TXRHeaderObject& header = *group->Headers[0];
  EXPECT_EQ(header.Position, 232);
  // Items start after the 36-byte header record and its table of 16 bytes per entry: 232 + 36 + 3
  // × 16 = 316.
  const std::int64_t first_item = 232 + 36 + 3 * 16;
  EXPECT_EQ(stream.Bytes()[first_item], 0x78);
  EXPECT_EQ(stream.Bytes()[first_item + 1], 0x9C) << "a negative id is a zlib stream at the default level";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    XMemoryStream item;
    ASSERT_TRUE(pack->ReadItemStream(header, i, nullptr, item));
    EXPECT_EQ(item.Bytes(), items[static_cast<std::size_t>(i)]);
  }
  // The entry count of the last header read is 3.
  EXPECT_EQ(pack->LastEntryCount(), 3);
}

TEST(ContainerLayoutTest, PlainItemsAreStoredAsTheyAreAndOffsetsAddUp) {
  const std::vector<std::vector<std::uint8_t>> items = {
      PatternBytes(188, 4), PatternBytes(144, 5), PatternBytes(50, 6), {}};
  XMemoryStream stream;
  WriteSample(stream, items, {1, 2, 3, 4});
  XOwned<TXQStream> pack = OpenForReading(stream);
  TXRHeaderObject& header = *pack->FindGroupByName("Language")->Headers[0];
  // Plain items are stored uncompressed and back to back after the table. Item 2 therefore follows
  // 188 + 144 = 332 bytes of items 0 and 1, at Position + 36 + 4 × 16 + 332.
  const std::int64_t item2 = header.Position + 36 + 4 * 16 + 332;
  EXPECT_EQ(TXQStream::ItemOffset(header, 2), item2);
  EXPECT_EQ(std::memcmp(stream.Bytes().data() + item2, items[2].data(), items[2].size()), 0);
  // An empty item has size 0 and CRC 0, yet it still reads back, as empty.
  EXPECT_EQ(header.Entries[3].Size, 0);
  EXPECT_EQ(header.Entries[3].CRC, 0u);
  XMemoryStream empty;
  EXPECT_TRUE(pack->ReadItemStream(header, 3, nullptr, empty));
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(pack->FindGroupByName("Language")->Rec.StoredSize, 0) << "a group without data stores nothing";
  EXPECT_EQ(pack->FindGroupByName("Language")->Rec.DataCRC, 0u);
}

TEST(ContainerLayoutTest, AContainerAtABaseStoresTheSameBytes) {
  const std::vector<std::vector<std::uint8_t>> items = {PatternBytes(500, 7)};
  XMemoryStream at_zero;
  WriteSample(at_zero, items, {-2});
  // The 1000 bytes of 0xAB ahead of the container stay untouched. The container bytes match those
  // written at 0, so every stored position is relative to the base.
  XMemoryStream at_base(std::vector<std::uint8_t>(1000, 0xAB));
  WriteSample(at_base, items, {-2}, 1000);
  ASSERT_EQ(at_base.Size(), 1000 + at_zero.Size());
  EXPECT_TRUE(std::equal(at_zero.Bytes().begin(), at_zero.Bytes().end(), at_base.Bytes().begin() + 1000));
  // Reading must be given the same base, or the stored positions would land in the prefix.
  XOwned<TXQStream> pack = OpenForReading(at_base, 1000);
  XMemoryStream item;
  EXPECT_TRUE(pack->ReadItem("Language", 0, item, 0));
  EXPECT_EQ(item.Bytes(), items[0]);
}

TEST(ContainerFileRecordTest, CrcCoversTheBodyAndVersionIsCheckedFirst) {
  XMemoryStream original;
  WriteSample(original, {PatternBytes(10, 1)}, {1});
  struct Case {
    const char* what;
    std::int64_t offset;
    std::uint8_t value;
    std::int32_t code;
  };
  // The cases change a body byte at 40, a magic byte and the version at offset 8. The first two
  // record kErrorCrcMismatch, while the version change records kErrorVersion, not a CRC error.
  const Case cases[] = {
      {"a body byte", 40, 0x55, kErrorCrcMismatch},
      {"the magic", 1, 'Y', kErrorCrcMismatch},
      {"the version", 8, 2, kErrorVersion},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    XMemoryStream stream(original.Bytes());
    stream.Bytes()[static_cast<std::size_t>(test.offset)] = test.value;
    XOwned<TXQStream> pack = NewContainer();
    EXPECT_FALSE(pack->Open(ofReadable, &stream));
    EXPECT_EQ(ThreadErrorData().Code, test.code);
    // A failed Open leaves the container closed.
    EXPECT_FALSE(pack->Opened());
    try {
      // With the third argument true, the same failure throws EXError carrying the same code
      // instead of returning false.
      pack->Open(ofReadable, &stream, true);
      FAIL() << "expected EXError";
    } catch (const EXError& error) {
      EXPECT_EQ(error.Code(), test.code);
    }
  }
}

TEST(ContainerFileRecordTest, IdentityChecksAndTheIdentityEvent) {
  XMemoryStream stream;
  WriteSample(stream, {PatternBytes(10, 1)}, {1});
  XOwned<TXQStream> pack = OpenForReading(stream);
  EXPECT_TRUE(pack->CheckIdentity(100, 111, 510));
  EXPECT_TRUE(pack->CheckIdentity(100, 111, 510, 0, 0, "Language"));
  // Names compare case-sensitively, and an identity mismatch records kErrorVersion.
  EXPECT_FALSE(pack->CheckIdentity(100, 111, 510, 0, 0, "language"));
  EXPECT_EQ(ThreadErrorData().Code, kErrorVersion);
  EXPECT_FALSE(pack->CheckIdentity(100, 112, 510));

  XOwned<TXQStream> picky = NewContainer();
  // The identity event runs during Open, and this handler accepts only AppID 1. The sample is
  // rejected, and the recorded code is expected to be kErrorCrcMismatch.
  picky->OnCheckIdentity = [](TXRStream& container, bool& accept) { accept = container.FileInfo().AppID == 1; };
  EXPECT_FALSE(picky->Open(ofReadable, &stream));
  EXPECT_EQ(ThreadErrorData().Code, kErrorCrcMismatch);
}

TEST(ContainerGroupsTest, PlaceholdersFirstGroupWinsNamesAndIds) {
  XMemoryStream stream;
  XOwned<TXQStream> pack = NewContainer();
  ASSERT_TRUE(pack->Open(ofCreate | ofWritable, &stream));
  // A header for group 5 before its group record exists.
  ASSERT_TRUE(pack->BeginHeader(5, 1, nullptr, 1));
  ASSERT_TRUE(pack->WriteItemBuffer(1, "x", nullptr, 1));
  ASSERT_TRUE(pack->EndHeader());
  // The group record for id 5 arrives after its header and fills the placeholder, keeping that
  // header.
  ASSERT_TRUE(pack->AddGroup(5, "Late", nullptr, nullptr));
  XStringStream first("first data");
  ASSERT_TRUE(pack->AddGroup(7, "Header", nullptr, &first));
  XStringStream second("second data");
  // The second record for id 7 is ignored on reading, so "Header" with its 10 bytes of data wins.
  ASSERT_TRUE(pack->AddGroup(7, "Duplicate", nullptr, &second));
  // The 60-character name reads back cut to 50.
  ASSERT_TRUE(pack->AddGroup(8, std::string(60, 'n'), nullptr, nullptr));
  pack->Close();

  XOwned<TXQStream> reader = OpenForReading(stream);
  TXRGroupObject* late = reader->FindGroupById(5);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->Name(), "Late") << "the group record filled the placeholder";
  EXPECT_FALSE(late->IsPlaceholder());
  EXPECT_EQ(late->Headers.Count(), 1);
  EXPECT_EQ(reader->FindGroupById(7)->Name(), "Header") << "the first group record of an id wins";
  EXPECT_EQ(reader->FindGroupById(7)->Data.Size(), 10);
  EXPECT_EQ(reader->FindGroupById(8)->Name(), std::string(50, 'n')) << "names are cut to 50";
  EXPECT_EQ(reader->FindGroupByName("header"), nullptr) << "names compare case-sensitively";
  // After ids 5, 7 and 8, the next id is 9.
  EXPECT_EQ(reader->NextGroupId(), 9u);
}

TEST(ContainerAppendTest, AppendingReusesAnEndRecordOrFollowsTheLastByte) {
  XMemoryStream stream;
  WriteSample(stream, {PatternBytes(100, 1)}, {-1});
  const std::int64_t before = stream.Size();
  {
    XOwned<TXQStream> pack = NewContainer();
    // Appending to a container with an end record starts at that record (size − 16), so new
    // records overwrite it. No scan happens, so no groups are known and NextGroupId stays 1.
    ASSERT_TRUE(pack->OpenAppend(ofWritable | ofReadable, &stream));
    EXPECT_TRUE(pack->AppendMode());
    EXPECT_EQ(pack->EndPos(), before - 16) << "the end record's place is reused";
    EXPECT_EQ(pack->NextGroupId(), 1u) << "no scan: no groups known";
    XStringStream data("appended");
    // The id is given explicitly because the appender knows no existing ids.
    ASSERT_TRUE(pack->AddGroup(2, "More", nullptr, &data));
  }
  // The appender was destroyed without Close at the end of the block, yet the reader still finds
  // an end record.
  XOwned<TXQStream> reader = OpenForReading(stream);
  EXPECT_TRUE(reader->EndFound());
  ASSERT_NE(reader->FindGroupByName("More"), nullptr);
  EXPECT_EQ(reader->FindGroupByName("More")->Data.Size(), 8);
  EXPECT_NE(reader->FindGroupByName("Language"), nullptr);

  XMemoryStream bare;
  XOwned<TXQStream> creator = NewContainer();
  ASSERT_TRUE(creator->Open(ofCreate | ofWritable, &bare));
  creator->Close();
  XOwned<TXQStream> appender = NewContainer();
  ASSERT_TRUE(appender->OpenAppend(ofWritable, &bare));
  // The bare container has no end record, so appending starts at its last byte, 107.
  EXPECT_EQ(appender->EndPos(), 107) << "without an end record, appending follows the last byte";
  ASSERT_TRUE(appender->AddGroup(1, "Only", nullptr, nullptr));
  appender->Close();
  EXPECT_NE(OpenForReading(bare)->FindGroupByName("Only"), nullptr);
}

TEST(ContainerPackTest, PackingDropsDeletedGroupsAndHeaders) {
  XMemoryStream stream;
  XOwned<TXQStream> pack = NewContainer();
  ASSERT_TRUE(pack->Open(ofCreate | ofWritable | ofReadable, &stream));
  for (const char* name : {"Keep", "Drop"}) {
    ASSERT_TRUE(pack->AddGroupText(name, std::string("data of ") + name));
    for (int i = 0; i < 2; ++i) {
      XStringStream item(std::string(name) + std::to_string(i));
      ASSERT_TRUE(pack->WriteSingleItemHeader(name, 1, item, -1));
    }
  }
  // Record positions are taken before Close so that the bodies can be patched afterwards.
  const std::int64_t drop_group = pack->FindGroupByName("Drop")->Position;
  const std::int64_t keep_second_header = pack->FindGroupByName("Keep")->Headers[1]->Position;
  pack->Close();
  // This sets byte 60 of the Drop group's body and byte 13 of Keep's second header body.
  // PatchRecord takes the body size and so can keep the record consistent. The checks below show
  // that CopyTo omits both.
  PatchRecord(stream, drop_group, kGroupBodySize, [](std::uint8_t* body) { body[60] = 1; });
  PatchRecord(stream, keep_second_header, kHeaderBodySize, [](std::uint8_t* body) { body[13] = 1; });

  XOwned<TXQStream> reader = OpenForReading(stream);
  XMemoryStream packed;
  ASSERT_TRUE(reader->CopyTo(packed));
  EXPECT_EQ(MagicAt(packed, packed.Size() - 16), std::string("XXEQ"));
  // The packed copy starts with the unchanged 107-byte file record and ends with an end record.
  EXPECT_TRUE(std::equal(stream.Bytes().begin(), stream.Bytes().begin() + 107, packed.Bytes().begin()));

  XOwned<TXQStream> copy = OpenForReading(packed);
  EXPECT_TRUE(copy->EndFound());
  EXPECT_EQ(copy->FindGroupByName("Drop"), nullptr);
  ASSERT_NE(copy->FindGroupByName("Keep"), nullptr);
  // Only Keep's first header survives, so its item 0 reads "Keep0".
  ASSERT_EQ(copy->FindGroupByName("Keep")->Headers.Count(), 1);
  std::string text;
  EXPECT_TRUE(copy->ReadItemText("Keep", 0, text, 0));
  EXPECT_EQ(text, "Keep0");
}

TEST(ContainerDamageTest, DamagedContainersFailWithTheirCodeAndNeverLoop) {
  XMemoryStream original;
  WriteSample(original, {PatternBytes(300, 1), PatternBytes(300, 2)}, {-1, 2});
  const std::int64_t header = 232;
  // The header's table follows its 36-byte record, at 268.
  const std::int64_t table = header + 36;
  struct Case {
    const char* what;
    std::function<void(XMemoryStream&)> damage;
    bool opens;         // the scan still succeeds
    std::int32_t code;  // the code recorded by the open, or by reading item 0 when it opens
  };
  const Case cases[] = {
      {"a link pointing to itself",
       [](XMemoryStream& s) {
         // The link at 216 gets a new target, and its CRC over the 8 target bytes is rewritten at
         // bytes 4 to 7. Only the target is then wrong, and the scan must refuse it with
         // kErrorScanFault instead of looping.
         std::uint8_t* link = s.Bytes().data() + 216;
         PutLE64(link + 8, 216);
         PutLE32(link + 4, Crc32(0, link + 8, 8));
       },
       false, kErrorScanFault},
      {"a link pointing backwards",
       [](XMemoryStream& s) {
         std::uint8_t* link = s.Bytes().data() + 216;
         // A target of 107 points back at the first link.
         PutLE64(link + 8, 107);
         PutLE32(link + 4, Crc32(0, link + 8, 8));
       },
       false, kErrorScanFault},
      {"a link CRC mismatch", [](XMemoryStream& s) { s.Bytes()[216 + 9] ^= 1; }, false, kErrorCrcMismatch},
      {"an unknown record kind", [](XMemoryStream& s) { s.Bytes()[216] = 'Z'; }, false, kErrorCrcMismatch},
      {"an item of 2^62 bytes", [](XMemoryStream& s) { PokeLE64(s, table + 8, std::uint64_t{1} << 62); }, true,
       kErrorRead},
      {"an item of negative size", [](XMemoryStream& s) { PokeLE64(s, table + 8, static_cast<std::uint64_t>(-5)); },
       true, kErrorRead},
      {"an item CRC mismatch", [](XMemoryStream& s) { s.Bytes()[table] ^= 1; }, true, kErrorCrcMismatch},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    XMemoryStream stream(original.Bytes());
    test.damage(stream);
    // The table CRC would reject a changed table; keep it consistent so that the entry itself is what is bad.
    if (test.opens) {
      std::uint8_t* record = stream.Bytes().data() + header;
      // The table CRC at record + 8 covers both 16-byte entries. The record CRC at record + 4
      // covers the 28 bytes from record + 8, which include the table CRC. So the table CRC must be
      // rewritten first.
      PutLE32(record + 8, Crc32(0, stream.Bytes().data() + table, 2 * 16));
      PutLE32(record + 4, Crc32(0, record + 8, 28));
    }
    XOwned<TXQStream> pack = NewContainer();
    const bool opened = pack->Open(ofReadable, &stream);
    EXPECT_EQ(opened, test.opens);
    if (!opened) {
      EXPECT_EQ(ThreadErrorData().Code, test.code);
      // A refused scan leaves the container marked damaged.
      EXPECT_TRUE(pack->Damaged());
      continue;
    }
    XMemoryStream item;
    EXPECT_FALSE(pack->ReadItem("Language", 0, item, 0));
    EXPECT_EQ(ThreadErrorData().Code, test.code);
  }
}

// Every cut of a container is refused with a container error, or opens marked damaged or without its end record;
// an item that reads back from it is the item that was written, and one that cannot records an error.
TEST(ContainerDamageTest, EveryTruncationIsHandled) {
  const std::vector<std::vector<std::uint8_t>> items = {PatternBytes(200, 1), PatternBytes(200, 2)};
  XMemoryStream original;
  WriteSample(original, items, {-1, 2});
  const std::set<std::int32_t> container_errors = {kErrorCrcMismatch, kErrorVersion, kErrorRead, kErrorScanFault,
                                                   kErrorNoEndRecord};
  int opened = 0;
  // Each length from 0 to one byte short of the whole container is tried.
  for (std::int64_t length = 0; length < original.Size(); ++length) {
    SCOPED_TRACE(length);
    XMemoryStream stream(std::vector<std::uint8_t>(original.Bytes().begin(), original.Bytes().begin() + length));
    XOwned<TXQStream> pack = NewContainer();
    // Clearing first ensures the checked code comes from this Open and not an earlier iteration.
    ThreadErrorData().Clear();
    if (!pack->Open(ofReadable, &stream)) {
      EXPECT_TRUE(container_errors.contains(ThreadErrorData().Code)) << ThreadErrorData().Code;
      continue;
    }
    ++opened;
    // Opened leniently (a log being appended has no end record yet), but never as whole.
    EXPECT_TRUE(pack->Damaged() || !pack->EndFound()) << "a cut container never opens as whole";
    for (TXRGroupObject* group : pack->Groups()) {
      for (TXRHeaderObject* header : group->Headers) {
        for (int i = 0; i < static_cast<int>(header->Entries.size()); ++i) {
          XMemoryStream item;
          // The code is cleared per item, so a failed read must record its own code.
          ThreadErrorData().Clear();
          if (pack->ReadItemStream(*header, i, nullptr, item)) {
            const std::vector<std::uint8_t>& bytes = item.Bytes();
            // A successful read must return one of the two written items in full, never a partial
            // one.
            EXPECT_TRUE(bytes == items[0] || bytes == items[1]) << "item " << i << ": " << bytes.size() << " bytes";
          } else {
            EXPECT_NE(ThreadErrorData().Code, 0) << "item " << i;
          }
        }
      }
    }
    XMemoryStream packed;
    // The result is ignored; packing a cut container must only return.
    pack->CopyTo(packed);
  }
  EXPECT_GT(opened, 0) << "cuts after the first records open (marked as cut)";
}

TEST(ContainerFileTest, FilesOpenInTheirSharingModes) {
  const std::string path = std::string(std::getenv("TMPDIR")) + "/pack.dat";
  XOwned<TXQStream> writer = NewContainer();
  // The writer keeps the file open until Close, which the next two opens rely on.
  ASSERT_TRUE(writer->OpenFile(ofCreate | ofWritable, path));
  ASSERT_TRUE(writer->AddGroupText("Data", "hello"));

  XOwned<TXQStream> second = NewContainer();
  EXPECT_FALSE(second->OpenFile(ofReadable, path)) << "a container being written is exclusive";
  // Opening a file held by a writer fails with kErrorRead.
  EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
  writer->Close();

  XOwned<TXQStream> reader1 = NewContainer();
  XOwned<TXQStream> reader2 = NewContainer();
  ASSERT_TRUE(reader1->OpenFile(ofReadable, path));
  EXPECT_TRUE(reader2->OpenFile(ofReadable, path)) << "readers share";
  XOwned<TXQStream> updater = NewContainer();
  // Read-write access is refused while readers hold the file.
  EXPECT_FALSE(updater->OpenFile(ofReadable | ofWritable, path)) << "readers deny writing";
  reader1->Close();
  reader2->Close();

  // Appending knows no groups, so the group is written again with id 1; the first record of the id wins and
  // the appended header joins it.
  XOwned<TXQStream> appender = NewContainer();
  // ofCreateIfEmpty is passed, and here the file already exists.
  ASSERT_TRUE(appender->OpenFileAppend(ofCreateIfEmpty | ofWritable, path));
  ASSERT_TRUE(appender->AddGroupText("Data", "ignored"));
  XStringStream item("appended item");
  ASSERT_TRUE(appender->WriteSingleItemHeader("Data", 1, item, 1));
  appender->Close();
  XOwned<TXQStream> check = NewContainer();
  ASSERT_TRUE(check->OpenFile(ofReadable, path));
  ASSERT_EQ(check->Groups().Count(), 1);
  // The first record of the id keeps its 5 bytes, "hello", and the appended data is ignored.
  EXPECT_EQ(check->FindGroupByName("Data")->Data.Size(), 5) << "hello";
  std::string text;
  EXPECT_TRUE(check->ReadItemText("Data", 0, text, 0));
  EXPECT_EQ(text, "appended item");
  // A missing file fails to open for reading.
  EXPECT_FALSE(NewContainer()->OpenFile(ofReadable, path + ".missing"));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kestrom
