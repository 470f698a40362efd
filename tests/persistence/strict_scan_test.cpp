// Tests of the strict scan: every fault the lenient scan passes over fails it, with the code and a text.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container_test_util.h"
#include "core/error.h"
#include "persistence/error_codes.h"
#include "persistence/qstream.h"

namespace kestrom {
namespace {

// Two groups, "A" (with data) and "B", and one header of two items for each.
struct Sample {
  // The finished container bytes. Each case damages a fresh stream built from them, so one case's
  // damage never reaches the next.
  std::vector<std::uint8_t> bytes;
  // These positions are captured while the writer is still open. The damage functions patch or cut
  // records by offset without parsing the container.
  std::int64_t group_b = 0;
  std::int64_t header_a = 0;
  std::int64_t header_b = 0;
  std::int64_t item_a = 0;
};

// Builds the sample through the writer API: group A's text, an empty text for group B, then one
// header per group begun with 3 and 2, holding a 3000-byte pattern and the five bytes of "plain".
// EXPECT rather than ASSERT is used because gtest's ASSERT macros cannot return from a function
// that returns a value.
Sample MakeSample() {
  Sample sample;
  XMemoryStream stream;
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  EXPECT_TRUE(pack->Open(ofCreate | ofWritable | ofReadable, &stream));
  const std::vector<std::uint8_t> item = testing::PatternBytes(3000, 5);
  EXPECT_TRUE(pack->AddGroupText("A", "data of group A"));
  EXPECT_TRUE(pack->AddGroupText("B", ""));
  for (const char* name : {"A", "B"}) {
    EXPECT_TRUE(pack->BeginHeaderByName(name, 3, 2));
    EXPECT_TRUE(pack->WriteItemBuffer(-3, item.data(), nullptr, static_cast<std::int64_t>(item.size())));
    EXPECT_TRUE(pack->WriteItemBuffer(6, "plain", nullptr, 5));
    EXPECT_TRUE(pack->EndHeaderChecked());
  }
  sample.group_b = pack->FindGroupByName("B")->Position;
  sample.header_a = pack->FindGroupByName("A")->Headers[0]->Position;
  sample.header_b = pack->FindGroupByName("B")->Headers[0]->Position;
  // This is the offset of header A's first item, the 3000-byte one. The "cut inside an item" case
  // truncates the container 9 bytes past it.
  sample.item_a = TXQStream::ItemOffset(*pack->FindGroupByName("A")->Headers[0], 0);
  pack->Close();
  // The bytes are copied only after Close, so anything Close adds is part of the sample.
  sample.bytes = stream.Bytes();
  return sample;
}

// One way of damaging the sample, and the outcome each scan must show for it.
struct DamageCase {
  const char* name;
  std::function<void(const Sample&, XMemoryStream&)> damage;
  std::int32_t strict_code;  // 0: the strict scan succeeds too
  // Whether the lenient Open is expected to succeed. Only the cut inside the end record sets it
  // false.
  bool lenient_passes = true;
};

// Each case opens the same damaged bytes twice, first leniently and then with SetStrict(true). The
// strict open must succeed exactly when strict_code is 0; otherwise it must leave that code and a
// non-empty text in the thread's error data.
TEST(StrictScanTest, FailsOnWhatTheLenientScanPassesOver) {
  const Sample sample = MakeSample();
  const std::vector<DamageCase> cases = {
      {"intact", [](const Sample&, XMemoryStream&) {}, 0},
      {"header record checksum",
       [](const Sample& s, XMemoryStream& m) { m.Bytes()[static_cast<std::size_t>(s.header_a + 20)] ^= 1; },
       kErrorCrcMismatch},
      {"header magic of an unknown kind",
       [](const Sample& s, XMemoryStream& m) { m.Bytes()[static_cast<std::size_t>(s.header_a + 2)] = 'Z'; },
       kErrorCrcMismatch},
      {"entry table",
       [](const Sample& s, XMemoryStream& m) { m.Bytes()[static_cast<std::size_t>(s.header_a + 40)] ^= 1; },
       kErrorCrcMismatch},
      {"group id given twice, as appending makes it",
       [](const Sample& s, XMemoryStream& m) {
         // The same byte of B's group record and of B's header record is set alike, so the two
         // stay consistent. The expected strict_code of 0 rests on that; the next case changes
         // only the header and fails.
         testing::PatchRecord(m, s.group_b, kGroupBodySize, [](std::uint8_t* body) { body[4] = 1; });
         testing::PatchRecord(m, s.header_b, kHeaderBodySize, [](std::uint8_t* body) { body[4] = 1; });
       },
       0},
      {"header of a group without record",
       [](const Sample& s, XMemoryStream& m) {
         // Only the header record changes here, so it no longer matches B's group record. The
         // lenient scan still opens, and the strict scan reports kErrorScanFault.
         testing::PatchRecord(m, s.header_b, kHeaderBodySize, [](std::uint8_t* body) { body[4] = 99; });
       },
       kErrorScanFault},
      {"group data shorter than its link",
       [](const Sample& s, XMemoryStream& m) {
         // PatchRecord is given the body size of a group record, since the patched byte lies in
         // B's group body.
         testing::PatchRecord(m, s.group_b, kGroupBodySize, [](std::uint8_t* body) { body[77] = 1; });
       },
       kErrorScanFault},
      {"no end record", [](const Sample&, XMemoryStream& m) { m.Bytes().resize(m.Bytes().size() - 16); },
       kErrorNoEndRecord},
      {"cut inside an item",
       [](const Sample& s, XMemoryStream& m) { m.Bytes().resize(static_cast<std::size_t>(s.item_a + 9)); },
       kErrorNoEndRecord},
      {"cut inside the end record", [](const Sample&, XMemoryStream& m) { m.Bytes().resize(m.Bytes().size() - 5); },
       kErrorNoEndRecord, false},
  };
  for (const DamageCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The damage goes into this stream only, leaving the const sample intact for the following
    // cases.
    XMemoryStream damaged(sample.bytes);
    test.damage(sample, damaged);

    XOwned<TXQStream> lenient(XCreate<TXQStream>());
    EXPECT_EQ(lenient->Open(ofReadable, &damaged), test.lenient_passes);

    XOwned<TXQStream> strict(XCreate<TXQStream>());
    // This must be set before Open, because the scan that can fail runs inside Open.
    strict->SetStrict(true);
    const bool opened = strict->Open(ofReadable, &damaged);
    EXPECT_EQ(opened, test.strict_code == 0);
    if (test.strict_code == 0) {
      // On success the strict scan must also have found the end record and loaded as many headers
      // for group A as the lenient scan did.
      EXPECT_TRUE(strict->EndFound());
      EXPECT_EQ(strict->FindGroupByName("A")->Headers.Count(), lenient->FindGroupByName("A")->Headers.Count());
      continue;
    }
    // The lenient open ran earlier, so the code read here is the one the strict open left.
    EXPECT_EQ(ThreadErrorData().Code, test.strict_code);
    EXPECT_FALSE(ThreadErrorData().Text.empty()) << "the fault is named";
    // A failed open must not reset the strict option.
    EXPECT_TRUE(strict->Strict()) << "the option outlives the failed open";
  }
}

}  // namespace
}  // namespace kestrom
