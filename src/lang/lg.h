// The current language: the word table TXW, binary items (TXBI, TXBCollection) and the global TXLg with GetText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/persistent.h"
#include "core/stream.h"
#include "persistence/stream_item.h"

namespace kestrom {

// A named binary item of a language: its name is its display name; its bytes and DataClass are in its Data.
class TXBI : public TXStreamItem {
 public:
  KX_CLASS(TXBI, TXStreamItem)

  explicit TXBI(Collection* collection) : TXStreamItem(collection) {}
};

// The binary items of a language.
// Thread-safety: one thread at a time.
class TXBCollection : public TXStreamCollection<TXBI> {
 public:
  TXBCollection() = default;

  using TXStreamCollection<TXBI>::Add;
  // Appends an item called `name` whose data is the whole of `stream` (from its start) under `data_class`.
  // When the stream cannot be read the item is removed again and the result is null.
  TXBI* Add(const std::string& data_class, XStream& stream, const std::string& name);
};

// One word of a word table: its key and its value as stored (digit-pair text, still encoded).
struct XWordPair {
  std::uint32_t Key = 0;
  std::string Value;
  friend bool operator==(const XWordPair&, const XWordPair&) = default;
};

// A word table: (key, value) pairs in load order, not sorted; a key may occur more than once.
// Thread-safety: one thread at a time.
class TXW {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(pairs_.size()); }
  void Add(std::uint32_t key, std::string value) { pairs_.push_back({key, std::move(value)}); }
  void Clear() { pairs_.clear(); }
  const std::vector<XWordPair>& Pairs() const { return pairs_; }
  // The stored value of the first pair with `key`, or null.
  const std::string* Find(std::uint32_t key) const;

 private:
  std::vector<XWordPair> pairs_;
};

// Word table text (a project's Words stream, item 2 of a pack's header 0), one pair per line, lines ended by
// CR LF:
//
//   KEY=VALUE     KEY:   8 upper-case hexadecimal digits (00000001, 8100BEF5)
//                 VALUE: the text's UTF-8 bytes as digit pairs (core/digit_alphabet.h)
//
// Reading (ParseWordTable) accepts lines ended by CR LF, LF or CR; each line is cut at its first "="; a key that
// is not 1 to 8 hexadecimal digits (either case), or is 0, skips the line, as does a line without "=".
void ParseWordTable(std::string_view text, TXW& words);
// The text of `pairs`, values given decoded (plain UTF-8): each encoded as digit pairs.
std::string WriteWordTable(const std::vector<XWordPair>& decoded_pairs);
// The decoded text of a stored value: digit pairs to UTF-8 (malformed UTF-8 replaced by U+FFFD); for a key
// with bit 31 clear, "#13#10" becomes CR LF.
std::string DecodeWordValue(std::uint32_t key, std::string_view stored);

// A language: its word table, its binary items, and whether loading words notifies the language change.
// One global TXLg (GlobalLg) holds the current language; the language manager activates languages into it.
//
//   GlobalLg().GetText(kWordNextButton);   // "Next" while English is active
//
// Thread-safety: main thread only (the global one; other instances: one thread at a time).
class TXLg : public TXPersistent {
 public:
  KX_CLASS(TXLg, TXPersistent)

  TXLg() = default;

  TXW& Words() { return words_; }
  const TXW& Words() const { return words_; }
  TXBCollection& Items() { return items_; }
  const TXBCollection& Items() const { return items_; }
  // True after construction.
  bool NotifyOnLoad() const { return notify_on_load_; }
  void SetNotifyOnLoad(bool value) { notify_on_load_ = value; }

  // Appends the pairs of the word table text read from `stream` (from its start with `rewind`, else from its
  // position) to Words; then, with NotifyOnLoad, the global TXLg notifies the language change.
  void LoadWords(XStream& stream, bool rewind);
  // The decoded text of the first pair with `key`; empty when there is none.
  std::string GetText(std::uint32_t key) const;
  // GetText(1) read as a decimal number; 0 when it is not one.
  std::uint32_t GetLgID() const;
  // Adds a binary item (see TXBCollection::Add).
  TXBI* AddItem(const std::string& data_class, XStream& stream, const std::string& name);

  // Whether this is the global TXLg.
  bool IsGlobal() const;

 protected:
  // From another TXLg: Words := its pairs in order, Items assigned, NotifyOnLoad copied; then the global TXLg
  // notifies the language change.
  bool AssignFrom(Persistent* source) override;
  // Empties Words and Items (NotifyOnLoad stays).
  void DoClear() override;

 private:
  TXW words_;
  TXBCollection items_;
  bool notify_on_load_ = true;
};

// The global TXLg: created on first use, freed at shutdown. Empty until a language is activated.
TXLg& GlobalLg();

// GlobalLg().GetText(key).
inline std::string LgText(std::uint32_t key) { return GlobalLg().GetText(key); }

// The global language's id as (at least) four lower-case hexadecimal digits: "0009", "041a"; "0000" while no
// language is active. The standard request parameter "lg".
std::string LgIDHex();

// An id as four or more lower-case (or upper-case) hexadecimal digits.
std::string LgIDToHex(std::uint32_t lg_id, bool upper_case = false);

}  // namespace kestrom
