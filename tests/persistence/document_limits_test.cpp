// Tests of the limits on documents that are read: size, nesting and element count.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "persistence/data_index.h"
#include "persistence/error_codes.h"
#include "persistence/object_document.h"

namespace kestrom {
namespace {

// A document whose root holds `levels` nested objects, the innermost with one property.
std::string Nested(int levels) {
  // Nested(2), for example, gives `<objects><o><o name="Sub"><o name="Sub"><p
  // name="LgID">1</p></o></o></o></objects>`.
  std::string text = "<objects><o>";
  for (int i = 0; i < levels; ++i) text += "<o name=\"Sub\">";
  text += "<p name=\"LgID\">1</p>";
  for (int i = 0; i < levels; ++i) text += "</o>";
  return text + "</o></objects>";
}

// Each case is read into a fresh TXDataIndex. Refused documents must set kErrorRead, and the error
// text must contain the words naming the limit that was broken.
TEST(DocumentLimitsTest, DocumentsPastTheLimitsAreRefusedNamingTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    const char* says;
  };
  // Exactly kMaxDocumentElements `<p/>` elements, so the enclosing `objects` and `o` elements push
  // the count past the limit.
  std::string many = "<objects><o>";
  for (std::int64_t i = 0; i < kMaxDocumentElements; ++i) many += "<p/>";
  many += "</o></objects>";
  const std::vector<Case> cases = {
      {"as deep as the writer goes", Nested(kMaxDocumentDepth), true, ""},
      {"one level deeper", Nested(kMaxDocumentDepth + 1), false, "nests deeper"},
      {"a comment or attribute that looks like tags", "<objects><!-- <o><o> --><o name=\"<o>\"/></objects>", true, ""},
      {"too many elements", many, false, "elements"},
      {"too large", "<objects>" + std::string(static_cast<std::size_t>(kMaxDocumentSize), ' ') + "</objects>", false,
       "MiB"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    XOwned<TXDataIndex> index(XCreate<TXDataIndex>());
    // Cleared so the code and text checked below come only from this read.
    ThreadErrorData().Clear();
    EXPECT_EQ(ReadDocumentText(*index, test.text), test.ok);
    if (test.ok) continue;
    EXPECT_EQ(ThreadErrorData().Code, kErrorRead);
    EXPECT_NE(ThreadErrorData().Text.find(test.says), std::string::npos) << ThreadErrorData().Text;
  }
}

// Writes kMaxDocumentSize >> 20 one-MiB blocks, which fills the buffer exactly to the limit. Any
// further write or growth must throw and leave the size unchanged.
TEST(DocumentLimitsTest, ADocumentBufferStopsGrowingAtTheLimit) {
  XDocumentBuffer buffer;
  const std::vector<std::uint8_t> block(1 << 20, 'x');
  for (int i = 0; i < (kMaxDocumentSize >> 20); ++i) {
    buffer.WriteBuffer(block.data(), static_cast<std::int64_t>(block.size()));
  }
  EXPECT_EQ(buffer.Size(), kMaxDocumentSize);
  EXPECT_THROW(buffer.WriteBuffer("x", 1), EStreamError);
  EXPECT_THROW(buffer.SetSize(kMaxDocumentSize + 1), EStreamError);
  EXPECT_EQ(buffer.Size(), kMaxDocumentSize) << "nothing past the limit is kept";
}

}  // namespace
}  // namespace kestrom
