// Words files: parsing, writing, checking against the program's word table, and conversion to and from packs.
#include "lang/pack_source.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "core/ascii_text.h"
#include "core/digit_alphabet.h"
#include "lang/word_format.h"
#include "lang/word_ids.h"
#include "platform/case_fold.h"
#include "platform/locale.h"

namespace kestrom {
namespace {

std::optional<std::uint32_t> ParseDecimal(std::string_view text) {
  // Allowing at most 10 characters keeps the 64-bit value from overflowing before the 32-bit
  // check. "4294967296" is rejected, and so is "00000000001" (11 characters).
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Exactly 8 hexadecimal digits, either case.
std::optional<std::uint32_t> ParseHexKey(std::string_view text) {
  // Each digit shifts the value left by 4 bits, so "8100BEF5" builds 0x8100BEF5. Unlike
  // ParseWordTable, this accepts exactly 8 digits and no fewer.
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::string HexKey(std::uint32_t key) {
  char text[9];
  // "%08X" writes 8 upper-case digits, so key 1 becomes "00000001".
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(key));
  return text;
}

// The name a words file uses for `key`: the table's name, else the key in hexadecimal.
std::string KeyName(std::uint32_t key) {
  if (const XWordInfo* word = FindWord(key)) return std::string(word->Name);
  return HexKey(key);
}

// The header properties a words file may set.
enum class XProperty {
  kName,
  kLgID,
  kIso,
  kEnglishName,
  kAppID,
  kAppVer,
  kRevision,
  kAuthor,
  kContact,
  kComments,
  kData
};

// A Required property is written by WriteLanguagePackSource even when empty; the others are
// written only when they have text.
struct XPropertyName {
  std::string_view Name;
  XProperty Property;
  bool Required;
};

// This table's order is the order of the @ lines written. FindProperty matches names exactly,
// letter case included.
constexpr XPropertyName kProperties[] = {
    {"Name", XProperty::kName, true},
    {"LgID", XProperty::kLgID, true},
    {"Iso", XProperty::kIso, true},
    {"EnglishName", XProperty::kEnglishName, false},
    {"AppID", XProperty::kAppID, true},
    {"AppVer", XProperty::kAppVer, true},
    {"Revision", XProperty::kRevision, false},
    {"Author", XProperty::kAuthor, false},
    {"Contact", XProperty::kContact, false},
    {"Comments", XProperty::kComments, false},
    {"Data", XProperty::kData, false},
};

const XPropertyName* FindProperty(std::string_view name) {
  for (const XPropertyName& property : kProperties) {
    if (property.Name == name) return &property;
  }
  return nullptr;
}

// Sets a header property from its (unescaped) text; false with `error` set when the value does not fit.
bool SetProperty(XLanguagePackSource& source, XProperty property, const std::string& value, std::string& error) {
  // A numeric property goes through ParseDecimal. On failure the field keeps its previous value
  // and error quotes the text.
  const auto number = [&value, &error](std::uint32_t& field) {
    const std::optional<std::uint32_t> parsed = ParseDecimal(value);
    if (!parsed) {
      error = "\"" + value + "\" is not a decimal number";
      return false;
    }
    field = *parsed;
    return true;
  };
  switch (property) {
    case XProperty::kName: source.Name = value; return true;
    case XProperty::kLgID: return number(source.LgID);
    case XProperty::kIso: source.Iso = value; return true;
    case XProperty::kEnglishName: source.EnglishName = value; return true;
    case XProperty::kAppID: return number(source.AppID);
    case XProperty::kAppVer: return number(source.AppVer);
    case XProperty::kRevision: source.Revision = value; return true;
    case XProperty::kAuthor: source.Author = value; return true;
    case XProperty::kContact: source.Contact = value; return true;
    case XProperty::kComments: source.Comments = value; return true;
    case XProperty::kData: source.Data = value; return true;
  }
  // This is reached only with a value outside the enumeration.
  return false;
}

std::string PropertyText(const XLanguagePackSource& source, XProperty property) {
  switch (property) {
    case XProperty::kName: return source.Name;
    case XProperty::kLgID: return std::to_string(source.LgID);
    case XProperty::kIso: return source.Iso;
    case XProperty::kEnglishName: return source.EnglishName;
    case XProperty::kAppID: return std::to_string(source.AppID);
    case XProperty::kAppVer: return std::to_string(source.AppVer);
    case XProperty::kRevision: return source.Revision;
    case XProperty::kAuthor: return source.Author;
    case XProperty::kContact: return source.Contact;
    case XProperty::kComments: return source.Comments;
    case XProperty::kData: return source.Data;
  }
  return {};
}

}  // namespace

// The text is escaped so UnescapeWordText can rebuild it. CR LF becomes \n, a backslash \\, a tab
// \t, and a space only at the very start or end \s, so trimming the line keeps it. Other control
// bytes and DEL become \xHH, as does each byte that starts no valid UTF-8 sequence. Valid
// sequences are copied whole.
std::string EscapeWordText(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    // A lone CR or LF is not treated as a pair and ends up as \x0D or \x0A below.
    if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      out += "\\n";
      pos += 2;
      continue;
    }
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == ' ' && (pos == 0 || pos + 1 == text.size())) {
      out += "\\s";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += hex;
    } else {
      // Utf8SequenceLength answers 0 for a byte that starts no valid sequence. Such bytes are
      // escaped one at a time, so the output stays valid UTF-8, which ParseLanguagePackSource
      // demands of every line.
      const std::size_t length = platform::Utf8SequenceLength(text, pos);
      if (length == 0) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += hex;
        ++pos;
      } else {
        out.append(text.substr(pos, length));
        pos += length;
      }
      // This branch has already advanced pos, so it skips the shared ++pos below.
      continue;
    }
    ++pos;
  }
  return out;
}

// The text is cleared first, and on an error it keeps what was decoded so far. \n yields CR LF,
// matching EscapeWordText. \xHH yields one raw byte, so "\xC3\xA9" rebuilds a two-byte UTF-8
// character.
bool UnescapeWordText(std::string_view escaped, std::string& text, std::string& error) {
  text.clear();
  for (std::size_t pos = 0; pos < escaped.size(); ++pos) {
    const char c = escaped[pos];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++pos >= escaped.size()) {
      error = "a backslash ends the text (write \\\\ for one)";
      return false;
    }
    switch (escaped[pos]) {
      case 'n': text += "\r\n"; break;
      case 't': text += '\t'; break;
      case 's': text += ' '; break;
      case '\\': text += '\\'; break;
      case 'x': {
        // Each digit's position is bounds-checked, so a trailing "\x4" reports an error instead of
        // reading past the end.
        const int high = pos + 1 < escaped.size() ? HexDigitValue(escaped[pos + 1]) : -1;
        const int low = pos + 2 < escaped.size() ? HexDigitValue(escaped[pos + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        text += static_cast<char>(high * 16 + low);
        // This skips the first digit; the loop's ++pos then steps past the second.
        pos += 2;
        break;
      }
      default:
        error = std::string("unknown escape \\") + escaped[pos] + " (known: \\n \\t \\s \\\\ \\xHH)";
        return false;
    }
  }
  return true;
}

// source is reset, but errors is only appended to, so success is judged against its size on entry.
// Every line is examined: a bad line is reported and skipped, and parsing goes on, so all problems
// are collected in one pass.
bool ParseLanguagePackSource(std::string_view text, XLanguagePackSource& source, std::vector<std::string>& errors) {
  source = {};
  const std::size_t first_error = errors.size();
  std::map<std::string_view, int> properties_seen;  // property name -> line
  std::map<std::uint32_t, int> keys_seen;           // word key -> line
  int line_number = 0;
  // Looping while pos <= size means a last line without a newline is still read. Text ending in
  // "\n", or empty text, yields one more empty line, which is skipped.
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    // Dropping a trailing CR makes CR LF files read like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fail = [&errors, line_number](const std::string& message) {
      errors.push_back("line " + std::to_string(line_number) + ": " + message);
    };
    // The raw line is checked before trimming or looking for comments, so even a comment line with
    // bad bytes fails.
    if (!platform::IsValidUtf8(line)) {
      fail("not UTF-8 text (use \\xHH for single bytes)");
      continue;
    }
    line = TrimAsciiBlanks(line);
    // A line is a comment only when its first non-blank character is #; a # after the name is part
    // of the text.
    if (line.empty() || line.front() == '#') continue;
    // Only the first = splits the line, so the text may itself contain =.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      fail("expected NAME = TEXT");
      continue;
    }
    const std::string_view name = TrimAsciiBlanks(line.substr(0, equals));
    std::string value;
    std::string error;
    if (!UnescapeWordText(TrimAsciiBlanks(line.substr(equals + 1)), value, error)) {
      fail(error);
      continue;
    }
    if (!name.empty() && name.front() == '@') {
      const XPropertyName* property = FindProperty(name.substr(1));
      if (property == nullptr) {
        fail("unknown property " + std::string(name) +
             " (known: @Name @LgID @Iso @EnglishName @AppID @AppVer @Revision @Author @Contact @Comments @Data)");
        continue;
      }
      // The map keys are the table's own string_views, which outlive the map; name points into
      // text.
      if (const auto seen = properties_seen.find(property->Name); seen != properties_seen.end()) {
        fail(std::string(name) + " given twice (first on line " + std::to_string(seen->second) + ")");
        continue;
      }
      properties_seen[property->Name] = line_number;
      // A property whose value fails to parse is still recorded as seen, so a later line for it is
      // reported as a duplicate.
      if (!SetProperty(source, property->Property, value, error)) fail(std::string(name) + ": " + error);
      continue;
    }
    std::uint32_t key = 0;
    // The program's word names are tried first; only when none matches is the name read as an
    // 8-digit hexadecimal key.
    if (const XWordInfo* word = FindWordByName(name)) {
      key = word->Id;
    } else if (const std::optional<std::uint32_t> hex = ParseHexKey(name)) {
      key = *hex;
    } else {
      fail("\"" + std::string(name) +
           "\" is neither a word of the program (src/lang/word_ids.h) nor a key of 8 "
           "hexadecimal digits");
      continue;
    }
    if (key == 0) {
      fail("key 0 is not a word key");
      continue;
    }
    // Keys 1 to 3 are written by BuildLanguageProject from @LgID, @Iso and @EnglishName, so a word
    // line for them would duplicate those entries.
    if (key <= kWordKeyEnglishName) {
      fail("key " + HexKey(key) + " is written from @LgID, @Iso and @EnglishName, not as a word");
      continue;
    }
    // Duplicates are tracked by key, so a word given once by name and once by its hexadecimal key
    // is caught too.
    if (const auto seen = keys_seen.find(key); seen != keys_seen.end()) {
      fail(KeyName(key) + " given twice (first on line " + std::to_string(seen->second) + ")");
      continue;
    }
    keys_seen[key] = line_number;
    source.Words.push_back({key, std::move(value)});
  }
  return errors.size() == first_error;
}

// EnglishName, when empty, is looked up from LgID, and it is not required. Name and Iso must be
// non-empty, and LgID, AppID and AppVer non-zero. An empty result means every required property is
// present.
std::vector<std::string> CompleteLanguagePackSource(XLanguagePackSource& source) {
  if (source.EnglishName.empty()) {
    if (const XLanguageInfo* info = FindLanguage(source.LgID)) source.EnglishName = std::string(info->EnglishName);
  }
  std::vector<std::string> problems;
  const auto require = [&problems](bool present, std::string_view property) {
    if (!present) problems.push_back("the pack needs @" + std::string(property) + " (or its command-line option)");
  };
  require(!source.Name.empty(), "Name");
  require(source.LgID != 0, "LgID");
  require(!source.Iso.empty(), "Iso");
  require(source.AppID != 0, "AppID");
  require(source.AppVer != 0, "AppVer");
  return problems;
}

std::string WriteLanguagePackSource(const XLanguagePackSource& source, std::string_view title) {
  std::string out;
  if (!title.empty()) {
    out += "# ";
    out += title;
    out += '\n';
  }
  // width is the longest @property name, counting its @, or word name, so every = lines up.
  // "@EnglishName" is 12 characters, so shorter names are padded to at least 12.
  std::size_t width = 0;
  for (const XPropertyName& property : kProperties) width = std::max(width, property.Name.size() + 1);
  for (const XWordPair& word : source.Words) width = std::max(width, KeyName(word.Key).size());
  const auto line = [&out, width](std::string_view prefix, std::string_view name, std::string_view text) {
    out += prefix;
    out += name;
    // The padding cannot go negative, because width was measured on each of these names with its
    // prefix.
    out.append(width - prefix.size() - name.size(), ' ');
    out += " = ";
    out += EscapeWordText(text);
    out += '\n';
  };
  for (const XPropertyName& property : kProperties) {
    const std::string text = PropertyText(source, property.Property);
    // A required property is written even when empty, so the file shows it; numeric ones always
    // print, 0 included.
    if (property.Required || !text.empty()) line("@", property.Name, text);
  }
  // Word lines follow in the order of source.Words.
  for (const XWordPair& word : source.Words) line({}, KeyName(word.Key), word.Value);
  return out;
}

// Each entry of the program's word table is matched to the first pair with its key; extra keys in
// the source are not reported. A word expecting 2 inserted texts whose value has one %s is
// reported, as is a word expecting none whose value has a specifier.
std::vector<std::string> CheckProgramWords(const XLanguagePackSource& source) {
  std::vector<std::string> problems;
  for (const XWordInfo& word : kWordTable) {
    const std::string label = std::string(word.Name) + " (" + HexKey(word.Id) + ")";
    const XWordPair* found = nullptr;
    for (const XWordPair& pair : source.Words) {
      if (pair.Key == word.Id) {
        found = &pair;
        break;
      }
    }
    if (found == nullptr) {
      problems.push_back(label + " is missing");
      continue;
    }
    if (found->Value.empty()) {
      problems.push_back(label + " is empty");
      continue;
    }
    // CountFormatArguments answers nothing for malformed specifiers. For a word expecting no
    // arguments, such a value goes unreported.
    const std::optional<int> arguments = CountFormatArguments(found->Value);
    if (word.FormatArguments > 0) {
      if (!arguments) {
        problems.push_back(label + ": malformed format specifiers; the program inserts " +
                           std::to_string(word.FormatArguments) + " text(s) with %s");
      } else if (*arguments != word.FormatArguments) {
        problems.push_back(label + " takes " + std::to_string(*arguments) + " argument(s); the program inserts " +
                           std::to_string(word.FormatArguments));
      }
    } else if (arguments && *arguments > 0) {
      problems.push_back(label + " contains a format specifier, but the program inserts nothing here");
    }
  }
  return problems;
}

// The project is cleared before its header is set. The word table gets key 1 (LgID in decimal) and
// key 2 (Iso, even if empty), key 3 only when EnglishName is set, and then the words in source
// order. WriteWordTable encodes the values, the text replaces the Words bytes, and the stream is
// rewound.
void BuildLanguageProject(const XLanguagePackSource& source, TXLgProject& project) {
  project.Clear();
  project.SetName(source.Name);
  project.SetLgID(source.LgID);
  project.SetAppID(source.AppID);
  project.SetAppVer(source.AppVer);
  project.SetRevision(source.Revision);
  project.SetAuthor(source.Author);
  project.SetContact(source.Contact);
  project.SetComments(source.Comments);
  project.SetData(source.Data);
  std::vector<XWordPair> pairs;
  pairs.push_back({kWordKeyLgID, std::to_string(source.LgID)});
  pairs.push_back({kWordKeyIso, source.Iso});
  if (!source.EnglishName.empty()) pairs.push_back({kWordKeyEnglishName, source.EnglishName});
  pairs.insert(pairs.end(), source.Words.begin(), source.Words.end());
  const std::string text = WriteWordTable(pairs);
  project.Words().Bytes().assign(text.begin(), text.end());
  project.Words().SetPosition(0);
}

// The header fields are copied, the Words bytes are parsed and each value decoded, and notes
// collect what a words file cannot express.
XLanguagePackSource ReadLanguageProject(TXLgProject& project, std::vector<std::string>& notes) {
  XLanguagePackSource source;
  source.Name = project.Name();
  source.LgID = project.LgID();
  source.AppID = project.AppID();
  source.AppVer = project.AppVer();
  source.Revision = project.Revision();
  source.Author = project.Author();
  source.Contact = project.Contact();
  source.Comments = project.Comments();
  source.Data = project.Data();

  const std::vector<std::uint8_t>& bytes = project.Words().Bytes();
  TXW words;
  ParseWordTable(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), words);
  bool iso_seen = false;
  bool english_name_seen = false;
  for (const XWordPair& pair : words.Pairs()) {
    std::string text = DecodeDigitPairs(pair.Value);
    if ((pair.Key & 0x80000000u) == 0) {
      // As GetText gives it.
      for (std::size_t pos = 0; (pos = text.find("#13#10", pos)) != std::string::npos; pos += 2) {
        text.replace(pos, 6, "\r\n");
      }
    }
    // Key 1 is never kept, since the words file takes LgID from the header. A header of 1050 with
    // key 1 holding "9" only adds a note.
    if (pair.Key == kWordKeyLgID) {
      if (text != std::to_string(source.LgID)) {
        notes.push_back("key 00000001 holds \"" + EscapeWordText(text) + "\", not the header's language id " +
                        std::to_string(source.LgID));
      }
    } else if (pair.Key == kWordKeyIso && !iso_seen) {
      source.Iso = std::move(text);
      iso_seen = true;
    } else if (pair.Key == kWordKeyEnglishName && !english_name_seen) {
      source.EnglishName = std::move(text);
      english_name_seen = true;
    } else if (pair.Key <= kWordKeyEnglishName) {
      notes.push_back("key " + HexKey(pair.Key) + " occurs again; only its first line counts");
    } else {
      source.Words.push_back({pair.Key, std::move(text)});
    }
  }
  // Binary items are only listed by name, data class and byte count. A words file carries none, so
  // building a project from it leaves Items empty.
  for (std::int32_t i = 0; i < project.Items().Count(); ++i) {
    const TXBI* item = project.Items()[i];
    notes.push_back("binary item \"" + item->Name() + "\": " + item->Data()->DataClass() + ", " +
                    std::to_string(item->Data()->DataStream().Bytes().size()) + " bytes (not part of a words file)");
  }
  return source;
}

}  // namespace kestrom
