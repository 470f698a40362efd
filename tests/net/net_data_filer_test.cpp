// Tests of TXNetDataFiler::Parse (status, format, payload bounds, digit-pair decoding, recorded errors) and of
// the byte-string stream it reads.
#include "net/net_data_filer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "net/raw_string_stream.h"

namespace kestrom {
namespace {

// Written as the thread's error record before each parse, so a case expecting it shows that Parse
// recorded no error at all.
constexpr std::int32_t kUntouched = 4242;

// The newline after each closing tag is not part of the expected payloads, so Parse takes only the
// bytes between the data element's tags.
std::string Envelope(const std::string& status_block, const std::string& payload) {
  return "<cgi_status>" + status_block + "</cgi_status>\n<cgi_data>" + payload + "</cgi_data>\n";
}

std::string Status1(const std::string& format, const std::string& payload) {
  return Envelope("<code>1</code><format>" + format + "</format>", payload);
}

struct ParseCase {
  const char* name;
  std::string body;
  bool result;
  int status;
  int format;
  std::string payload;
  std::int32_t recorded_code;  // the thread's error record afterwards
};

// Successful cases leave the record untouched, except status 2, which records -1. Status 3 records
// 1003. Every malformed envelope records 44 and leaves Status and Format at 0. A format outside
// 0..3 becomes 2, while a missing or non-numeric one becomes 0.
TEST(NetDataFilerTest, ParseReadsStatusFormatAndPayload) {
  const std::vector<ParseCase> cases = {
      {"format 0 keeps the bytes", Status1("0", "<files>a;b</files>\x01\xFF"), true, 1, 0, "<files>a;b</files>\x01\xFF",
       kUntouched},
      {"the payload ends at the last closing tag", Status1("0", "x</cgi_data>y"), true, 1, 0, "x</cgi_data>y",
       kUntouched},
      {"no payload element", "<cgi_status><code>1</code></cgi_status>", true, 1, 0, "", kUntouched},
      {"closing tag only before the opening one", "</cgi_data><cgi_status><code>1</code></cgi_status><cgi_data>x", true,
       1, 0, "", kUntouched},
      {"format missing is 0", Envelope("<code>1</code>", "p"), true, 1, 0, "p", kUntouched},
      {"format not a number is 0", Status1("one", "p"), true, 1, 0, "p", kUntouched},
      {"format outside 0..3 is 2", Status1("9", "p"), true, 1, 2, "p", kUntouched},
      {"format 3 keeps the bytes", Status1("3", "2I"), true, 1, 3, "2I", kUntouched},
      {"blanks around the code", Envelope("<code> 1\r\n</code>", "p"), true, 1, 0, "p", kUntouched},
      {"status 2 has no payload", Envelope("<code>2</code><format>0</format>", "p"), true, 2, 0, "", -1},
      {"status 3 is refused", Envelope("<code>3</code>", "p"), false, 3, 0, "", 1003},
      {"status 0", Envelope("<code>0</code>", "p"), false, 0, 0, "", 44},
      {"status outside 0..3", Envelope("<code>7</code>", "p"), false, 0, 0, "", 44},
      {"status beyond 32 bits", Envelope("<code>4294967297</code>", "p"), false, 0, 0, "", 44},
      {"status not a number", Envelope("<code>1x</code>", "p"), false, 0, 0, "", 44},
      {"code outside the status block", "<code>1</code><cgi_status></cgi_status><cgi_data>p</cgi_data>", false, 0, 0,
       "", 44},
      {"status block not closed", "<cgi_status><code>1</code><cgi_data>p</cgi_data>", false, 0, 0, "", 44},
      {"not an envelope", "<html>502 Bad Gateway</html>", false, 0, 0, "", 44},
      {"empty body", "", false, 0, 0, "", 44},
  };
  for (const ParseCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The error record belongs to the thread and outlives each parse, so it is reset per case;
    // otherwise a case would see the previous case's code.
    ThreadErrorData().SetError(kUntouched);
    XOwned<TXNetDataFiler> filer = XMakeOwned<TXNetDataFiler>();
    // Parse still finds the status, so it reads the buffer from its start rather than from the
    // current position.
    filer->Buffer.Write(test.body.data(), static_cast<std::int64_t>(test.body.size()));  // position at the end
    EXPECT_EQ(filer->Parse(), test.result);
    EXPECT_EQ(filer->Status, test.status);
    EXPECT_EQ(filer->Format, test.format);
    EXPECT_EQ(filer->Payload, test.payload);
    EXPECT_EQ(ThreadErrorData().Code, test.recorded_code);
    // The buffer is emptied after every parse, whether it succeeds or fails.
    EXPECT_EQ(filer->Buffer.Size(), 0);
  }
  // Leaves no recorded code behind for later tests on this thread.
  ThreadErrorData().Clear();
}

// Each pair is a number in radix 25 whose digits are 0-9 and A-O. For example, "2I" is 2·25+18 =
// 68, the byte 'D', and "F7" is 15·25+7 = 382, so it becomes two UTF-8 bytes.
TEST(NetDataFilerTest, Format1DecodesDigitPairsToUtf8) {
  struct Case {
    const char* name;
    std::string text;
    bool result;
    std::string payload;
  };
  const Case cases[] = {
      {"ASCII", "2I3M", true, "Da"},
      {"above 0x7F becomes two UTF-8 bytes", "F7", true, "\xC5\xBE"},  // U+017E
      {"the largest pair", "OO", true, "\xC9\xB0"},                    // 624 = U+0270
      {"zero is a NUL byte", "00", true, std::string(1, '\0')},
      {"line breaks, blanks and backspace are copied", "2I\r\n3M \b2I\n", true, "D\r\na \bD\n"},
      {"empty", "", true, ""},
      {"a pair cut off by the end", "2I3", false, ""},
      {"a digit beyond radix 25", "2P", false, ""},
      {"a lower-case digit", "2i", false, ""},
      {"a tab is not copied", "\t2I", false, ""},
      {"a blank inside a pair", "2 I", false, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    XOwned<TXNetDataFiler> filer = XMakeOwned<TXNetDataFiler>();
    const std::string body = Status1("1", test.text);
    filer->Buffer.Write(body.data(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(filer->Parse(), test.result);
    // A payload that fails to decode makes the whole parse fail, and Status goes back to 0.
    EXPECT_EQ(filer->Status, test.result ? 1 : 0);
    EXPECT_EQ(filer->Payload, test.payload);
    if (!test.result) {
      // A decoding failure records the same code as a malformed envelope.
      EXPECT_EQ(ThreadErrorData().Code, 44);
    }
  }
  ThreadErrorData().Clear();
}

TEST(NetDataFilerTest, RawStringStreamReadsWritesAndSeeksLikeAMemoryStream) {
  TXRawStringStream stream;
  EXPECT_EQ(stream.Write("abc", 3), 3);
  // Setting the position past the end is allowed; the next write fills the gap with zero bytes.
  stream.SetPosition(5);
  EXPECT_EQ(stream.Write("z", 1), 1);
  EXPECT_EQ(stream.DataString(), std::string("abc\0\0z", 6));  // the gap is zeros
  stream.SetPosition(4);
  char read[8] = {};
  // A read returns only the bytes left before the end, and 0 once at the end.
  EXPECT_EQ(stream.Read(read, sizeof read), 2);  // stops at the end
  EXPECT_EQ(std::string(read, 2), std::string("\0z", 2));
  EXPECT_EQ(stream.Read(read, sizeof read), 0);
  // A negative position is refused by throwing rather than being clamped to 0.
  EXPECT_THROW(stream.Seek(-1, XSeekOrigin::kBeginning), EStreamError);
  // SetSize truncates the data to the given length.
  stream.SetSize(2);
  EXPECT_EQ(stream.DataString(), "ab");
  // Clear resets both the size and the position to 0.
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
}

}  // namespace
}  // namespace kestrom
