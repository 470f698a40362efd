// Language pack sources: the text files translators write (*.words), turned into packs and read back from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/lg.h"
#include "lang/lg_pack.h"

namespace kestrom {

// A words file is UTF-8 text, one entry per line (LF or CR LF):
//
//   # A comment: lines whose first non-blank character is "#", and blank lines, are skipped.
//   @Name     = Hrvatski          header properties: @Name, @LgID, @Iso, @AppID, @AppVer are needed;
//   @LgID     = 1050              @EnglishName, @Revision, @Author, @Contact, @Comments, @Data are optional
//   @Iso      = hr
//   OkButton  = U redu            a word of the program's table by its name (lang/word_ids.h) ...
//   8100BEF5  = Odustani          ... or by its key, 8 hexadecimal digits (words of other applications)
//
// Around "=" and at both ends blanks are dropped (spaces, tabs and the other control characters). A text may use the
// escapes \n (a line break, stored as CR LF), \t (a tab), \s (a blank, for one at either end), \\ (a backslash) and
// \xHH (the byte HH). Word keys 1, 2 and 3 are written from @LgID (decimal), @Iso and @EnglishName (default: the
// English name of the language in the platform's table); they cannot be given as words.
struct XLanguagePackSource {
  std::string Name;
  std::uint32_t LgID = 0;
  std::string Iso;
  std::string EnglishName;
  std::uint32_t AppID = 0;
  std::uint32_t AppVer = 0;
  std::string Revision;
  std::string Author;
  std::string Contact;
  std::string Comments;
  std::string Data;
  // The words in file order, texts decoded (plain UTF-8, escapes resolved).
  std::vector<XWordPair> Words;
};

// Parses a words file. False with one message per problem in `errors` ("line 12: ..."); the parse goes on
// after a bad line so that all problems are reported at once. Unknown names and properties, keys or
// properties given twice, bad escapes, malformed UTF-8 and keys 1 to 3 given as words are problems. Whether
// the header is complete is CompleteLanguagePackSource's business (a tool may set properties from options).
bool ParseLanguagePackSource(std::string_view text, XLanguagePackSource& source, std::vector<std::string>& errors);

// Completes a parsed source before it is built: an empty EnglishName becomes the English name of LgID in the
// platform's language table (when it has one). Answers the problems that keep it from being a pack: an empty
// Name or Iso, a zero LgID, AppID or AppVer.
std::vector<std::string> CompleteLanguagePackSource(XLanguagePackSource& source);

// The words file of `source`: header properties, then one line per word (names for the program's words, keys
// for others), texts escaped so that parsing gives them back. `title` becomes a first comment line when not
// empty.
std::string WriteLanguagePackSource(const XLanguagePackSource& source, std::string_view title = {});

// The problems of `source` as a pack of this program, one message each: a word of the table that
// is missing or empty, a word whose format specifiers do not take exactly the arguments its role gives.
std::vector<std::string> CheckProgramWords(const XLanguagePackSource& source);

// Fills `project` from `source`: the header properties, and Words := the word table text of keys 1 (LgID in
// decimal), 2 (Iso), 3 (EnglishName, when not empty) and then the words in order.
void BuildLanguageProject(const XLanguagePackSource& source, TXLgProject& project);

// The source of a loaded pack: its header properties, keys 2 and 3, and its other words decoded in order
// (a key 1 that disagrees with the header's LgID is reported in `notes`, as are binary items, which sources
// do not carry).
XLanguagePackSource ReadLanguageProject(TXLgProject& project, std::vector<std::string>& notes);

// Escapes a text for a words file, and back. Unescape answers false for a malformed escape.
std::string EscapeWordText(std::string_view text);
bool UnescapeWordText(std::string_view escaped, std::string& text, std::string& error);

}  // namespace kestrom
