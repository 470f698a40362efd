// Language choosers: the toolkit-independent interface of the menus and combo boxes that offer the languages,
// and the model of the locale combo box (TXLocaleComboBox).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lang/locale_id_list.h"
#include "lang/vo_locale.h"

namespace kestrom {

// The three kinds of chooser that TXAppWizard fills.
enum class XLanguageChooserKind {
  kMenu,            // a menu item whose sub-items are radio items, one per language, captioned with its Name
  kComboBox,        // a plain combo box listing the packs' Names
  kLocaleComboBox,  // a TXLocaleComboBox: entries added by AddLocale, captioned in its Format
};

class XLanguageChooser;
// Called when the user picks entry `index` (a menu sub-item's position among its siblings, or the combo box's
// new selected index; -1 when a combo box lost its selection).
using XLanguagePickHandler = std::function<void(XLanguageChooser& sender, std::int32_t index)>;

// A user-interface control that offers the languages of the application wizard. The toolkit's widgets (a Qt
// menu, combo box or locale combo box) implement it; the wizard fills it with its Shown packs, marks the
// active one and is told when the user picks another. The pick handler is for the user's choices only: the
// wizard's own ClearEntries, AddEntry and MarkEntry calls must not call it.
// Thread-safety: main thread only.
class XLanguageChooser {
 public:
  virtual ~XLanguageChooser() = default;

  virtual XLanguageChooserKind ChooserKind() const = 0;
  // Removes every entry (a menu's sub-items, a combo box's items).
  virtual void ClearEntries() = 0;
  // Appends the entry of a pack: a menu adds a radio sub-item captioned `name`, checked as `checked` says; a
  // plain combo box adds `name`; a locale combo box calls AddLocale(lg_id) (its Format decides the caption).
  virtual void AddEntry(const std::string& name, std::uint32_t lg_id, bool checked) = 0;
  virtual std::int32_t EntryCount() const = 0;
  // Marks entry `index` as the active language: a menu checks that sub-item (and unchecks the others); a combo
  // box selects it (-1: none). An index outside the entries marks nothing.
  virtual void MarkEntry(std::int32_t index) = 0;
  // The marked entry: a menu's checked sub-item, a combo box's selected index; -1 when none.
  virtual std::int32_t MarkedEntry() const = 0;
  // The handler the chooser calls when the user picks an entry; an empty function removes it.
  virtual void SetPickHandler(XLanguagePickHandler handler) = 0;
};

// The toolkit-independent part of the locale combo box: a drop-down list (style fixed to a list) whose entries
// are locale texts in Format, each entry's object being TXVoLocale's locale item of its id. The Qt widget
// derives from it (and from QComboBox), shows Entries() and reports the user's choice with UserPicked; the
// hooks tell it when to redraw.
//
//   TXLocaleComboBox box;                 // Format lgfIso
//   box.SetFormat(lgfNative);
//   box.AddLocale(1050);                  // "hrvatski"
//   box.SelectLgID(1050);
//
// Thread-safety: main thread only.
class TXLocaleComboBox : public XLanguageChooser {
 public:
  struct XEntry {
    std::uint32_t LgID = 0;
    std::string Text;
    TXLocaleItem* Object = nullptr;  // TXVoLocale::Instance()'s item of LgID; null without a TXVoLocale
  };

  TXLocaleComboBox();
  ~TXLocaleComboBox() override;

  // lgfIso after construction. Setting a new format re-captions every entry.
  int Format() const { return format_; }
  void SetFormat(int format);

  // Appends an entry for `lg_id` captioned LocaleText(lg_id, Format) unless an entry has that id already.
  void AddLocale(std::uint32_t lg_id);
  // Removes every entry and the selection.
  void Clear();
  const std::vector<XEntry>& Entries() const { return entries_; }
  // The ids of the entries, in order (kept in step with Entries).
  const TXLocaleIDStringList& LocaleIDs() const { return locale_ids_; }

  std::int32_t SelectedIndex() const { return selected_; }
  // Selects entry `index`; -1 or an index outside the entries clears the selection.
  void SetSelectedIndex(std::int32_t index);
  // The id of the selected entry, or 0 when none is selected.
  std::uint32_t SelectedLgID() const;
  // Clears the selection, then selects the first entry with `lg_id` (none when there is none).
  void SelectLgID(std::uint32_t lg_id);

  // The view reports that the user picked entry `index`: it becomes the selection and the pick handler runs.
  // Only for the user's own choice (Qt's QComboBox::activated), never for a selection set by the program:
  // the wizard marks the entry again while it activates the language.
  void UserPicked(std::int32_t index);

  // XLanguageChooser.
  XLanguageChooserKind ChooserKind() const override { return XLanguageChooserKind::kLocaleComboBox; }
  void ClearEntries() override { Clear(); }
  void AddEntry(const std::string& name, std::uint32_t lg_id, bool checked) override;
  std::int32_t EntryCount() const override { return static_cast<std::int32_t>(entries_.size()); }
  void MarkEntry(std::int32_t index) override { SetSelectedIndex(index); }
  std::int32_t MarkedEntry() const override { return selected_; }
  void SetPickHandler(XLanguagePickHandler handler) override { pick_handler_ = std::move(handler); }

 protected:
  // For the view: the entries (texts) changed, or the selection did. Empty here.
  virtual void EntriesChanged() {}
  virtual void SelectionChanged() {}

 private:
  int format_ = lgfIso;
  std::vector<XEntry> entries_;
  TXLocaleIDStringList locale_ids_;
  std::int32_t selected_ = -1;
  XLanguagePickHandler pick_handler_;
};

}  // namespace kestrom
