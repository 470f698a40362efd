// The word table, its text form and lookup, binary items, and the global TXLg.
#include "lang/lg.h"

#include <cassert>
#include <cstdio>

#include "core/digit_alphabet.h"
#include "core/window_system.h"
#include "lang/language_handlers.h"
#include "lang/utf8_text.h"

namespace kestrom {
namespace {

// Main-thread objects assert it in debug builds, once a window system says which thread that is.
void AssertMainThread() {
  // Before a window system exists, any thread passes this check. Release builds skip it entirely.
  assert((!HasWindowSystem() || WindowSystem().IsMainThread()) && "the global TXLg is main-thread only");
}

// A word key: 1 to 8 hexadecimal digits, either case (the name prefixed with "$" read as a number).
bool ParseWordKey(std::string_view name, std::uint32_t& key) {
  // Allowing at most 8 hex digits keeps the value within 32 bits, so it cannot overflow. For
  // example, "1A" gives 0x1A, which is 26.
  if (name.empty() || name.size() > 8) return false;
  std::uint32_t value = 0;
  for (const char c : name) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  key = value;
  return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

}  // namespace

// ---- TXBCollection ----

TXBI* TXBCollection::Add(const std::string& data_class, XStream& stream, const std::string& name) {
  // The item is appended before loading. If the load fails or throws an Exception, the item is
  // deleted again and the result is null.
  TXBI* item = Add();
  item->SetName(name);
  bool loaded = false;
  try {
    loaded = item->Data()->LoadData(data_class, stream);
  } catch (const Exception&) {
    loaded = false;
  }
  if (!loaded) {
    Delete(item->Index());
    return nullptr;
  }
  return item;
}

// ---- TXW and the word table text ----

const std::string* TXW::Find(std::uint32_t key) const {
  // This is a linear search: the first pair with the key wins.
  for (const XWordPair& pair : pairs_) {
    if (pair.Key == key) return &pair.Value;
  }
  return nullptr;
}

void ParseWordTable(std::string_view text, TXW& words) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    // A CRLF pair counts as one line break, and so does a lone CR or LF. "1=a\r\n2=b" therefore
    // yields two lines.
    if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;

    const std::size_t equals = line.find('=');
    // Lines without '=' are skipped. The value is everything after the first '=' and stays in its
    // stored form until GetText decodes it.
    if (equals == std::string_view::npos) continue;
    std::uint32_t key = 0;
    // Key 0 is rejected along with unparsable keys.
    if (!ParseWordKey(line.substr(0, equals), key) || key == 0) continue;
    words.Add(key, std::string(line.substr(equals + 1)));
  }
}

std::string WriteWordTable(const std::vector<XWordPair>& decoded_pairs) {
  std::string text;
  for (const XWordPair& pair : decoded_pairs) {
    char key[9];
    // The key is written as 8 uppercase hex digits, so 1 becomes "00000001", which ParseWordKey
    // reads back.
    std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(pair.Key));
    text += key;
    text += '=';
    text += EncodeDigitPairs(pair.Value);
    text += "\r\n";
  }
  return text;
}

std::string DecodeWordValue(std::uint32_t key, std::string_view stored) {
  std::string text = ToUtf8Text(DecodeDigitPairs(stored));
  // For keys with bit 31 clear, the literal "#13#10" becomes CRLF. Keys with bit 31 set keep it as
  // text.
  if ((key & 0x80000000u) == 0) text = ReplaceAll(std::move(text), "#13#10", "\r\n");
  return text;
}

// ---- TXLg ----

void TXLg::LoadWords(XStream& stream, bool rewind) {
  // Without rewind, the text runs from the current position to the end. The second resize trims it
  // when Read returns fewer bytes.
  if (rewind) stream.SetPosition(0);
  const std::int64_t remaining = stream.Size() - stream.Position();
  std::string text;
  if (remaining > 0) {
    text.resize(static_cast<std::size_t>(remaining));
    text.resize(static_cast<std::size_t>(stream.Read(text.data(), remaining)));
  }
  // The parsed pairs are added to words_ without clearing it first.
  ParseWordTable(text, words_);
  // Only the global TXLg notifies, and only while notify_on_load_ is set.
  if (notify_on_load_ && IsGlobal()) NotifyLanguageChange();
}

std::string TXLg::GetText(std::uint32_t key) const {
  const std::string* stored = words_.Find(key);
  if (stored == nullptr) return {};
  return DecodeWordValue(key, *stored);
}

std::uint32_t TXLg::GetLgID() const {
  const std::string text = GetText(1);
  // Word 1 holds the decimal language id, for example "1050" gives 1050. Empty text, more than 10
  // characters, a non-digit or a value above 32 bits gives 0, so "4294967296" gives 0.
  if (text.empty() || text.size() > 10) return 0;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

TXBI* TXLg::AddItem(const std::string& data_class, XStream& stream, const std::string& name) {
  return items_.Add(data_class, stream, name);
}

bool TXLg::IsGlobal() const { return this == &GlobalLg(); }

bool TXLg::AssignFrom(Persistent* source) {
  if (!TXPersistent::AssignFrom(source)) return false;
  auto* from = dynamic_cast<TXLg*>(source);
  // A source that is not a TXLg succeeds after the base class assignment, and nothing else is
  // copied.
  if (from == nullptr) return true;
  if (from != this) {
    words_ = from->words_;
    items_.Assign(&from->items_);
    notify_on_load_ = from->notify_on_load_;
  }
  // The global TXLg notifies even when it is assigned from itself, where nothing was copied.
  if (IsGlobal()) {
    AssertMainThread();
    NotifyLanguageChange();
  }
  return true;
}

void TXLg::DoClear() {
  TXPersistent::DoClear();
  words_.Clear();
  items_.ClearItems();
}

TXLg& GlobalLg() {
  // The global TXLg is created on the first call.
  static const XOwned<TXLg> global(XCreate<TXLg>());
  return *global;
}

std::string LgIDToHex(std::uint32_t lg_id, bool upper_case) {
  char text[16];
  // The id is printed with at least four zero-padded hex digits: 1050 gives "041A" or "041a". A
  // 16-byte buffer holds any 32-bit id.
  std::snprintf(text, sizeof text, upper_case ? "%04X" : "%04x", static_cast<unsigned>(lg_id));
  return text;
}

// Without a language id in the table, GetLgID gives 0, which prints as "0000".
std::string LgIDHex() { return LgIDToHex(GlobalLg().GetLgID()); }

}  // namespace kestrom
