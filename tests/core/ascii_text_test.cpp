// Tests of the ASCII case and blank helpers, on the inputs where the copies they replaced disagreed.
#include "core/ascii_text.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrom {
namespace {

TEST(AsciiTextTest, OnlyAsciiLettersCompareWithoutCase) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("HKEY_Current_User", "hkey_current_user"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4")) << "other letters keep their case";
  EXPECT_FALSE(EqualsIgnoringAsciiCase("abc", "abcd"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{")) << "only letters fold: '[' is not '{' + 32";
  EXPECT_EQ(AsciiLowerCase("TXUIFileItem \xC3\x84"), "txuifileitem \xC3\x84");
}

// A blank is every byte from 0 to 32: the ini reader, the language pack reader and the document values once
// took only blanks and tabs (or also line ends), and now take the control characters too.
TEST(AsciiTextTest, BlanksAreTheControlCharactersAndTheSpace) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const Case cases[] = {
      {"  value\t", "value"},
      {"\r\nvalue\r\n", "value"},
      {std::string("\0\x01value\x1F\x0B\x0C", 10), "value"},
      {"\x7Fvalue\x7F", "\x7Fvalue\x7F"},                  // DEL is no blank
      {"\xC2\xA0value\xC2\xA0", "\xC2\xA0value\xC2\xA0"},  // nor is a UTF-8 no-break space
      {"a b", "a b"},
      {" \t\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(TrimAsciiBlanks(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace kestrom
