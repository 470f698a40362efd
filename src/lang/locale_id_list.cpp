// TXLocaleIDStringList: lines, locale ids and the change event.
#include "lang/locale_id_list.h"

#include "core/exceptions.h"

namespace kestrom {

// Changed runs even on self-assignment, so every assignment calls OnChange. OnChange itself is
// never copied.
TXLocaleIDStringList& TXLocaleIDStringList::operator=(const TXLocaleIDStringList& other) {
  if (this != &other) {
    lines_ = other.lines_;
    default_lg_id_ = other.default_lg_id_;
  }
  Changed();
  return *this;
}

const std::string& TXLocaleIDStringList::operator[](int index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException();
  return lines_[static_cast<std::size_t>(index)];
}

void TXLocaleIDStringList::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  Changed();
}

void TXLocaleIDStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  Changed();
}

void TXLocaleIDStringList::Clear() {
  lines_.clear();
  Changed();
}

// The line is read digit by digit into a 64-bit value, with a check after each digit. "4294967295"
// reads as itself, while "4294967296", "", "-1" and " 12" all read as 9. The constant kDefaultLgID
// is returned, not DefaultLgID.
std::uint32_t TXLocaleIDStringList::LocaleID(int index) const {
  const std::string& line = (*this)[index];
  if (line.empty()) return kDefaultLgID;
  std::uint64_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return kDefaultLgID;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return kDefaultLgID;
  }
  return static_cast<std::uint32_t>(value);
}

void TXLocaleIDStringList::SetDefaultLgID(std::uint32_t lg_id) {
  default_lg_id_ = lg_id;
  Changed();
}

}  // namespace kestrom
