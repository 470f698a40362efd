// Tests of words files (parsing, escapes, writing back, the program check) and of word formatting.
#include "lang/pack_source.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/word_format.h"
#include "lang/word_ids.h"

namespace kestrom {
namespace {

constexpr const char* kHeader = "@Name = Deutsch\n@LgID = 7\n@Iso = de\n@AppID = 111\n@AppVer = 510\n";

// A count is the number of distinct arguments, or nullopt for any other conversion, a lone %, an
// unused index or a width over the limit. A plain %s takes the index after the last one used, so
// in "%1:s %s" it takes 2 and leaves 0 unused.
TEST(WordFormatTest, CountsArguments) {
  struct Case {
    const char* format;
    std::optional<int> count;
  };
  const Case cases[] = {
      {"plain", 0},
      {"100%% sure", 0},
      {"%s", 1},
      {"%s and %s", 2},
      {"%0:s then %0:s", 1},
      {"%1:s before %0:s", 2},
      {"%1:s %s", std::nullopt},  // argument 0 is never used
      {"%-10s|%5s|%.3s", 3},
      {"%d", std::nullopt},
      {"50% off", std::nullopt},
      {"ends with %", std::nullopt},
      {"%99999s", std::nullopt},
      {"%S", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(CountFormatArguments(c.format), c.count);
  }
}

// Width and precision count characters, not bytes: "čž" is four bytes but two characters, so %-4s
// adds two spaces and %1:.1s keeps only "č".
TEST(WordFormatTest, Formats) {
  const std::vector<std::string> args = {"a", "čž", "xyz"};
  struct Case {
    const char* format;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"%s-%s-%s", "a-čž-xyz"},
      {"%2:s %0:s %s", "xyz a čž"},
      {"[%4s][%-4s]", "[   a][čž  ]"},
      {"[%.1s]", "[a]"},
      {"%1:.1s", "č"},
      {"100%%", "100%"},
      {"%s %s %s %s", std::nullopt},  // a fourth argument is not there
      {"%x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatWord(c.format, args), c.result);
  }
}

// Comment and blank lines are skipped, and names and values are trimmed around '='. \n becomes CR
// LF, \s a space and \xHH one byte. Hex key names are accepted as words, and an empty value is
// allowed.
TEST(WordsFileTest, ParsesHeaderWordsAndEscapes) {
  const std::string text = std::string("# comment\r\n\r\n") + kHeader +
                           "@Author = Ana \\\\ Marko\n"
                           "OkButton = OK\n"
                           "  CancelButton\t=  Abbrechen  \n"
                           "RenameQuestion = Zeile eins\\nZeile zwei\\s\n"
                           "8300ABCD = \\sfremd\\t\\x41\n"
                           "RequiredSuffix =\n";
  XLanguagePackSource source;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseLanguagePackSource(text, source, errors)) << ::testing::PrintToString(errors);
  EXPECT_TRUE(CompleteLanguagePackSource(source).empty());
  EXPECT_EQ(source.Name, "Deutsch");
  EXPECT_EQ(source.LgID, 7u);
  EXPECT_EQ(source.Iso, "de");
  EXPECT_EQ(source.EnglishName, "German");  // from the platform's table
  EXPECT_EQ(source.Author, "Ana \\ Marko");
  const std::vector<XWordPair> expected = {
      {kWordOkButton, "OK"},     {kWordCancelButton, "Abbrechen"}, {kWordRenameQuestion, "Zeile eins\r\nZeile zwei "},
      {0x8300ABCD, " fremd\tA"}, {kWordRequiredSuffix, ""},
  };
  EXPECT_EQ(source.Words, expected);
}

// Parsing keeps going after an error and reports each problem as "line N ...", one per faulty
// line.
TEST(WordsFileTest, ReportsEveryProblemWithItsLine) {
  const std::string text = std::string(kHeader) +
                           "OkButon = OK\n"  // 6: unknown name
                           "OkButton = OK\n"
                           "OkButton = OK again\n"     // 8: twice
                           "00000002 = de\n"           // 9: key 2 as a word
                           "00000000 = zero\n"         // 10: key 0
                           "CancelButton = bad \\q\n"  // 11: unknown escape
                           "NextButton = \\x4\n"       // 12: short \x
                           "no equals sign\n"          // 13
                           "@Colour = blue\n"          // 14: unknown property
                           "@Name = Again\n"           // 15: twice
                           "@AppVer = five\n"          // 16 (after @AppVer on line 5: twice)
                           "BackButton = \xC3\n";      // 17: not UTF-8
  XLanguagePackSource source;
  std::vector<std::string> errors;
  EXPECT_FALSE(ParseLanguagePackSource(text, source, errors));
  std::vector<int> lines;
  for (const std::string& error : errors) {
    ASSERT_EQ(error.rfind("line ", 0), 0u) << error;
    lines.push_back(std::stoi(error.substr(5)));
  }
  EXPECT_EQ(lines, (std::vector<int>{6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
}

// With only a word, all five header properties are reported as missing. The English name comes
// from the LgID only when the platform table knows it, so 4242 leaves it empty.
TEST(WordsFileTest, MissingHeaderPropertiesAreReported) {
  XLanguagePackSource source;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseLanguagePackSource("OkButton = OK\n", source, errors));
  EXPECT_EQ(CompleteLanguagePackSource(source).size(), 5u);
  source.LgID = 4242;  // not in the platform's table: no English name
  source.Name = "X";
  source.Iso = "xx";
  source.AppID = 1;
  source.AppVer = 2;
  EXPECT_TRUE(CompleteLanguagePackSource(source).empty());
  EXPECT_EQ(source.EnglishName, "");
}

// Escaped text never holds CR or LF, so each word fits on one line. Bytes that are not UTF-8 also
// come back unchanged.
TEST(WordsFileTest, EscapesRoundTrip) {
  const std::string texts[] = {
      "plain",
      " leading and trailing ",
      "line\r\nbreak",
      "tab\there",
      "back\\slash",
      "lone\nLF\rCR",
      "bad \xFF byte \xC4",
      "čćžšđ ČĆŽŠĐ",
      "",
      "%s 100%%",
      " ",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string escaped = EscapeWordText(text);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    EXPECT_EQ(escaped.find('\r'), std::string::npos);
    std::string back;
    std::string error;
    ASSERT_TRUE(UnescapeWordText(escaped, back, error)) << error;
    EXPECT_EQ(back, text);
  }
}

// The writer starts with "# " and the title, and comments containing CR LF survive a parse back.
TEST(WordsFileTest, WrittenSourceParsesBackToTheSame) {
  XLanguagePackSource source;
  source.Name = "Hrvatski";
  source.LgID = 1050;
  source.Iso = "hr";
  source.EnglishName = "Croatian";
  source.AppID = 111;
  source.AppVer = 510;
  source.Comments = "two\r\nlines";
  source.Words = {{kWordOkButton, "U redu"}, {0x8300ABCD, " x "}, {kWordRenameQuestion, "a\r\n"}};
  const std::string text = WriteLanguagePackSource(source, "title");
  EXPECT_EQ(text.rfind("# title\n", 0), 0u);
  XLanguagePackSource back;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseLanguagePackSource(text, back, errors)) << ::testing::PrintToString(errors);
  EXPECT_EQ(back.Name, source.Name);
  EXPECT_EQ(back.LgID, source.LgID);
  EXPECT_EQ(back.EnglishName, source.EnglishName);
  EXPECT_EQ(back.Comments, source.Comments);
  EXPECT_EQ(back.Words, source.Words);
}

// Builds a source where each program word has exactly the arguments it needs, so the check is
// empty. Each problem names the word and its hex key, and problems are listed in word table order.
TEST(WordsFileTest, ProgramCheckFindsMissingEmptyAndWrongArguments) {
  XLanguagePackSource source;
  for (const XWordInfo& word : kWordTable) {
    std::string text = "text";
    for (int i = 0; i < word.FormatArguments; ++i) text += " %s";
    source.Words.push_back({word.Id, text});
  }
  EXPECT_TRUE(CheckProgramWords(source).empty());
  for (XWordPair& pair : source.Words) {
    if (pair.Key == kWordOkButton) pair.Value.clear();
    if (pair.Key == kWordNewFileDetails) pair.Value = "only %s";         // needs 2
    if (pair.Key == kWordCancelButton) pair.Value = "Cancel %s";         // needs none
    if (pair.Key == kWordInstallErrorMessage) pair.Value = "50% of %s";  // malformed
  }
  source.Words.erase(source.Words.begin() + 4);  // CloseButton
  const std::vector<std::string> problems = CheckProgramWords(source);
  ASSERT_EQ(problems.size(), 5u) << ::testing::PrintToString(problems);
  EXPECT_EQ(problems[0], "OkButton (81004792) is empty");
  EXPECT_EQ(problems[1], "CancelButton (8100BEF5) contains a format specifier, but the program inserts nothing here");
  EXPECT_EQ(problems[2], "CloseButton (8100CAD2) is missing");
}

}  // namespace
}  // namespace kestrom
