// Tests of the word table: the digit alphabet, the table text, GetText and its edge cases, TXLg and TXBCollection.
#include "lang/lg.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/digit_alphabet.h"
#include "lang/language_handlers.h"
#include "lang_test_util.h"

namespace kestrom {
namespace {

using testing::LanguageStateTest;

// DigitSymbol and DigitValue are inverses over 0..35. The alphabet holds only digits and capitals,
// so lower case and other characters give -1.
TEST(DigitAlphabetTest, OrderIsDigitsThenCapitals) {
  ASSERT_EQ(kDigitAlphabet.size(), 36u);
  for (int value = 0; value < 36; ++value) {
    SCOPED_TRACE(value);
    EXPECT_EQ(DigitValue(DigitSymbol(value)), value);
  }
  EXPECT_EQ(DigitSymbol(0), '0');
  EXPECT_EQ(DigitSymbol(10), 'A');
  EXPECT_EQ(DigitSymbol(35), 'Z');
  EXPECT_EQ(DigitValue('a'), -1);
  EXPECT_EQ(DigitValue('#'), -1);
}

// Each byte becomes two symbols, byte / 36 then byte % 36. Bytes 0 and 1 give "00" and "01", and
// 256 bytes give 512 characters.
TEST(DigitAlphabetTest, EveryByteRoundTrips) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  const std::string text = EncodeDigitPairs(bytes);
  ASSERT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 4), "0001");
  EXPECT_EQ(text.substr(510), "73");  // 255 = 7 * 36 + 3
  EXPECT_EQ(DecodeDigitPairs(text), bytes);
}

TEST(DigitAlphabetTest, KnownEncodings) {
  EXPECT_EQ(EncodeDigitPairs("OK"), "2723");
  EXPECT_EQ(EncodeDigitPairs("9"), "1L");
  EXPECT_EQ(EncodeDigitPairs(""), "");
  // "Č" is C4 8C in UTF-8: 196 = 5 * 36 + 16, 140 = 3 * 36 + 32.
  EXPECT_EQ(EncodeDigitPairs("\xC4\x8C"), "5G3W");
}

TEST(DigitAlphabetTest, CharactersOutsideTheAlphabetGiveAByteNotAnError) {
  // '#' is -1: -1 * 36 + 1 = -35, low byte 0xDD.
  EXPECT_EQ(DecodeDigitPairs("#1"), std::string(1, static_cast<char>(0xDD)));
  EXPECT_EQ(DecodeDigitPairs("1L#"), "9");  // the single character left over is ignored
}

// A line yields a word only when its name is one to eight hex digits of either case, not zero,
// followed by '='. Any other line is skipped without error, and CR LF, LF or CR all end a line.
TEST(WordTableTest, KeysAndSkippedLines) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::uint32_t> keys;
  };
  const Case cases[] = {
      {"hex name", "0000002A=1L\r\n", {42}},
      {"zero name", "00000000=1L\r\n", {}},
      {"not hexadecimal", "0000002G=1L\r\n", {}},
      {"empty name", "=1L\r\n", {}},
      {"no equals sign", "0000002A\r\n", {}},
      {"nine digits", "00000002A=1L\r\n", {}},
      {"lower case hex", "8100bef5=1L\r\n", {0x8100BEF5}},
      {"short name", "2A=1L\r\n", {42}},
      {"LF and CR endings", "00000001=1L\n00000002=1L\r00000003=1L", {1, 2, 3}},
      {"blank lines", "\r\n\r\n00000005=1L\r\n\r\n", {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXW words;
    ParseWordTable(c.text, words);
    std::vector<std::uint32_t> keys;
    for (const XWordPair& pair : words.Pairs()) keys.push_back(pair.Key);
    EXPECT_EQ(keys, c.keys);
  }
}

// Keys are written as eight upper-case hex digits in the order given, values are digit-pair
// encoded, and every line ends in CR LF.
TEST(WordTableTest, WrittenTextUsesUpperCaseKeysAndCrLf) {
  EXPECT_EQ(WriteWordTable({{1, "9"}, {0x8100BEF5, "OK"}}), "00000001=1L\r\n8100BEF5=2723\r\n");
}

class TXLgTest : public LanguageStateTest {};

TEST_F(TXLgTest, GetTextEdgeCases) {
  XOwned<TXLg> lg(XCreate<TXLg>());
  // The stored text contains the literal characters #13#10, not control characters.
  const std::string cr_lf_text = EncodeDigitPairs("a#13#10b");
  XStringStream words("0000002A=" + EncodeDigitPairs("forty-two") + "\r\n" +         //
                      "8100BEF5=" + EncodeDigitPairs("first") + "\r\n" +             //
                      "8100BEF5=" + EncodeDigitPairs("second") + "\r\n" +            //
                      "00000007=" + EncodeDigitPairs("odd") + "Z\r\n" +              //
                      "00000001=" + cr_lf_text + "\r\n" +                            //
                      "81000001=" + cr_lf_text + "\r\n" +                            //
                      "00000009=" + EncodeDigitPairs("\xC4\x8C\xFF\xC4") + "\r\n");  // 0xFF, a cut sequence
  lg->LoadWords(words, true);
  EXPECT_EQ(lg->GetText(42), "forty-two");
  EXPECT_EQ(lg->GetText(0x8100BEF5), "first");                    // a key that occurs twice answers the first
  EXPECT_EQ(lg->GetText(7), "odd");                               // the odd character is ignored
  EXPECT_EQ(lg->GetText(1), "a\r\nb");                            // bit 31 clear: #13#10 is a line break
  EXPECT_EQ(lg->GetText(0x81000001), "a#13#10b");                 // bit 31 set: as stored
  EXPECT_EQ(lg->GetText(9), "\xC4\x8C\xEF\xBF\xBD\xEF\xBF\xBD");  // malformed UTF-8 becomes U+FFFD
  EXPECT_EQ(lg->GetText(12345), "");                              // missing
}

// GetLgID parses key 1 as decimal, so 1050 = 0x41A gives "041a". The hex text has four digits and
// is lower case unless true is passed.
TEST_F(TXLgTest, GetLgIDAndHex) {
  EXPECT_EQ(GlobalLg().GetLgID(), 0u);
  EXPECT_EQ(LgIDHex(), "0000");
  XStringStream words(WriteWordTable({{1, "1050"}}));
  GlobalLg().LoadWords(words, true);
  EXPECT_EQ(GlobalLg().GetLgID(), 1050u);
  EXPECT_EQ(LgIDHex(), "041a");
  EXPECT_EQ(LgIDToHex(9), "0009");
  EXPECT_EQ(LgIDToHex(0x41A, true), "041A");

  XOwned<TXLg> lg(XCreate<TXLg>());
  // Leading letters, empty text, a minus sign, a value above 32 bits and a leading space each make
  // GetLgID answer 0.
  for (const char* text : {"x9", "", "-1", "99999999999", " 9"}) {
    SCOPED_TRACE(text);
    lg->Clear();
    XStringStream other(WriteWordTable({{1, text}}));
    lg->LoadWords(other, true);
    EXPECT_EQ(lg->GetLgID(), 0u);
  }
}

TEST_F(TXLgTest, LoadWordsAppendsFromThePositionUnlessRewound) {
  XOwned<TXLg> lg(XCreate<TXLg>());
  XStringStream words(WriteWordTable({{5, "a"}, {6, "b"}}));
  // Positions the stream at key 6's line, so LoadWords(false) reads only that word.
  words.SetPosition(static_cast<std::int64_t>(words.DataString().find("00000006")));
  lg->LoadWords(words, false);
  EXPECT_EQ(lg->Words().Count(), 1);
  EXPECT_EQ(lg->GetText(6), "b");
  // Rewinding reads both lines, added to the one already held: 1 + 2 = 3.
  lg->LoadWords(words, true);
  EXPECT_EQ(lg->Words().Count(), 3);  // appended, not replaced
  lg->Clear();
  EXPECT_EQ(lg->Words().Count(), 0);
  EXPECT_TRUE(lg->NotifyOnLoad());
}

// Counts handler calls and is reset before the checks.
int g_calls = 0;
void CountCall(void*) { ++g_calls; }

// Only GlobalLg calls the registered handlers after loading, and only while NotifyOnLoad is true.
// The handler is unregistered at the end so it cannot count in other tests.
TEST_F(TXLgTest, OnlyTheGlobalLanguageNotifies) {
  RegisterLanguageHandler(&CountCall, nullptr);
  g_calls = 0;
  XStringStream words(WriteWordTable({{1, "9"}}));
  XOwned<TXLg> lg(XCreate<TXLg>());
  lg->LoadWords(words, true);
  EXPECT_EQ(g_calls, 0);
  GlobalLg().LoadWords(words, true);
  EXPECT_EQ(g_calls, 1);
  GlobalLg().SetNotifyOnLoad(false);
  GlobalLg().LoadWords(words, true);
  EXPECT_EQ(g_calls, 1);
  GlobalLg().SetNotifyOnLoad(true);

  // Assign copies the words, items and flag, and the global one notifies.
  lg->SetNotifyOnLoad(false);
  XStringStream item("bytes");
  ASSERT_NE(lg->AddItem(".png", item, "logo"), nullptr);
  // Assign into the global object notifies once, and afterwards NotifyOnLoad is false because the
  // flag is copied from lg.
  GlobalLg().Assign(lg.get());
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(GlobalLg().GetLgID(), 9u);
  EXPECT_EQ(GlobalLg().Words().Count(), 1);
  ASSERT_EQ(GlobalLg().Items().Count(), 1);
  EXPECT_EQ(GlobalLg().Items()[0]->Name(), "logo");
  EXPECT_EQ(GlobalLg().Items()[0]->Data()->DataClass(), ".png");
  EXPECT_FALSE(GlobalLg().NotifyOnLoad());
  GlobalLg().SetNotifyOnLoad(true);
  UnregisterLanguageHandler(&CountCall, nullptr);
}

// A stream that cannot be read.
class BrokenStream : public XMemoryStream {
 public:
  // Ten bytes give the stream a size, while Read always returns 0.
  BrokenStream() : XMemoryStream(std::vector<std::uint8_t>(10, 1)) {}
  std::int64_t Read(void*, std::int64_t) override { return 0; }
};

// Add returns nullptr and keeps nothing when the data cannot be read. On success it returns the
// item, which FindName finds by the given name.
TEST_F(TXLgTest, AnItemWhoseDataCannotBeLoadedIsDropped) {
  TXBCollection items;
  BrokenStream broken;
  EXPECT_EQ(items.Add(".bin", broken, "broken"), nullptr);
  EXPECT_EQ(items.Count(), 0);
  XStringStream good("abc");
  TXBI* item = items.Add(".bin", good, "good");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetDisplayName(), "good");
  EXPECT_EQ(items.FindName("good"), item);
}

}  // namespace
}  // namespace kestrom
