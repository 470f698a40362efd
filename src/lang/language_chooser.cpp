// The locale combo box's entries, format and selection.
#include "lang/language_chooser.h"

#include <string>

namespace kestrom {

TXLocaleComboBox::TXLocaleComboBox() = default;
TXLocaleComboBox::~TXLocaleComboBox() = default;

void TXLocaleComboBox::SetFormat(int format) {
  // Setting the same format returns early, so no entry is re-captioned and the hook does not fire.
  if (format == format_) return;
  format_ = format;
  // Only each entry's text is recomputed. Its LgID and Object stay as they were.
  for (XEntry& entry : entries_) entry.Text = TXVoLocale::LocaleText(entry.LgID, format_);
  EntriesChanged();
}

void TXLocaleComboBox::AddLocale(std::uint32_t lg_id) {
  for (const XEntry& entry : entries_) {
    // A duplicate id returns here and fires no hook. AddEntry routes here too, so a locale combo
    // box takes its captions from Format and never from the pack's name.
    if (entry.LgID == lg_id) return;
  }
  TXVoLocale* locale = TXVoLocale::Instance();
  entries_.push_back(
      {lg_id, TXVoLocale::LocaleText(lg_id, format_), locale != nullptr ? locale->LocaleItem(lg_id) : nullptr});
  // The id is stored as decimal text, so 1050 becomes "1050", in the same position as its entry.
  locale_ids_.Add(std::to_string(lg_id));
  EntriesChanged();
}

void TXLocaleComboBox::Clear() {
  entries_.clear();
  locale_ids_.Clear();
  selected_ = -1;
  EntriesChanged();
  // Both hooks fire every time, even when the box was already empty and had nothing selected.
  SelectionChanged();
}

void TXLocaleComboBox::SetSelectedIndex(std::int32_t index) {
  // An out-of-range index becomes -1 before the comparison. With 3 entries and no selection, index
  // 5 does nothing.
  if (index < 0 || index >= EntryCount()) index = -1;
  if (index == selected_) return;
  selected_ = index;
  SelectionChanged();
}

std::uint32_t TXLocaleComboBox::SelectedLgID() const {
  return selected_ >= 0 ? entries_[static_cast<std::size_t>(selected_)].LgID : 0;
}

void TXLocaleComboBox::SelectLgID(std::uint32_t lg_id) {
  // The selection is cleared first, so an id that no entry has leaves nothing selected.
  SetSelectedIndex(-1);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].LgID == lg_id) {
      SetSelectedIndex(static_cast<std::int32_t>(i));
      return;
    }
  }
}

void TXLocaleComboBox::UserPicked(std::int32_t index) {
  SetSelectedIndex(index);
  // The handler gets the selection after it has been normalized, so an out-of-range pick reports
  // -1. It also runs when the pick leaves the selection unchanged.
  if (pick_handler_) pick_handler_(*this, selected_);
}

void TXLocaleComboBox::AddEntry(const std::string&, std::uint32_t lg_id, bool) { AddLocale(lg_id); }

}  // namespace kestrom
