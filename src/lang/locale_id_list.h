// TXLocaleIDStringList: a list of locale ids written as decimal strings, with a default language id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrom {

// A list of locale ids, one per line in decimal: the language manager's LocaleFilter, the ids a
// locale combo box shows, and the languages of an install package (its LgIDs, published there as a
// string list). Every change calls OnChange, when set. Copying copies the lines and DefaultLgID, not OnChange.
//
//   list.Add("1050");
//   list.LocaleID(0);   // 1050; a line that is not a decimal number reads as 9
//
// Thread-safety: one thread at a time.
class TXLocaleIDStringList {
 public:
  static constexpr std::uint32_t kDefaultLgID = 9;

  TXLocaleIDStringList() = default;
  TXLocaleIDStringList(const TXLocaleIDStringList& other)
      : lines_(other.lines_), default_lg_id_(other.default_lg_id_) {}
  // Copies the lines and DefaultLgID; calls OnChange.
  TXLocaleIDStringList& operator=(const TXLocaleIDStringList& other);

  int Count() const { return static_cast<int>(lines_.size()); }
  // The line at `index`; raises EArgumentOutOfRangeException outside 0 .. Count - 1.
  const std::string& operator[](int index) const;
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines);
  void Add(std::string line);
  void Clear();

  // The line at `index` read as a decimal number (no sign, no blanks, at most 32 bits); 9 when it is not one.
  // Raises EArgumentOutOfRangeException outside 0 .. Count - 1.
  std::uint32_t LocaleID(int index) const;

  // 9 after construction; setting it calls OnChange.
  std::uint32_t DefaultLgID() const { return default_lg_id_; }
  void SetDefaultLgID(std::uint32_t lg_id);

  std::function<void()> OnChange;

 private:
  void Changed() const {
    if (OnChange) OnChange();
  }

  std::vector<std::string> lines_;
  std::uint32_t default_lg_id_ = kDefaultLgID;
};

}  // namespace kestrom
