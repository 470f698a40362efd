// Test doubles of the language choosers: a menu and a plain combo box, as the Qt widgets will implement them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "lang/language_chooser.h"

namespace kestrom::testing {

// A menu item whose sub-items are radio items.
class MenuChooserDouble : public XLanguageChooser {
 public:
  struct Item {
    std::string Caption;
    std::uint32_t LgID = 0;
    bool Checked = false;
  };

  XLanguageChooserKind ChooserKind() const override { return XLanguageChooserKind::kMenu; }
  void ClearEntries() override { items.clear(); }
  void AddEntry(const std::string& name, std::uint32_t lg_id, bool checked) override {
    items.push_back({name, lg_id, checked});
  }
  std::int32_t EntryCount() const override { return static_cast<std::int32_t>(items.size()); }
  void MarkEntry(std::int32_t index) override {
    if (fail_marking) throw std::runtime_error("marking failed");
    for (std::size_t i = 0; i < items.size(); ++i) items[i].Checked = static_cast<std::int32_t>(i) == index;
  }
  std::int32_t MarkedEntry() const override {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].Checked) return static_cast<std::int32_t>(i);
    }
    return -1;
  }
  void SetPickHandler(XLanguagePickHandler handler) override { pick = std::move(handler); }

  // The user clicks sub-item `index`.
  void Click(std::int32_t index) {
    if (pick) pick(*this, index);
  }

  std::vector<Item> items;
  XLanguagePickHandler pick;
  bool fail_marking = false;
};

// A plain combo box listing names.
class ComboChooserDouble : public XLanguageChooser {
 public:
  XLanguageChooserKind ChooserKind() const override { return XLanguageChooserKind::kComboBox; }
  void ClearEntries() override {
    names.clear();
    selected = -1;
  }
  void AddEntry(const std::string& name, std::uint32_t, bool) override { names.push_back(name); }
  std::int32_t EntryCount() const override { return static_cast<std::int32_t>(names.size()); }
  void MarkEntry(std::int32_t index) override {
    ++marks;
    selected = index >= 0 && index < EntryCount() ? index : -1;
  }
  std::int32_t MarkedEntry() const override { return selected; }
  void SetPickHandler(XLanguagePickHandler handler) override { pick = std::move(handler); }

  // The user selects entry `index`.
  void Choose(std::int32_t index) {
    selected = index;
    if (pick) pick(*this, index);
  }

  std::vector<std::string> names;
  std::int32_t selected = -1;
  int marks = 0;
  XLanguagePickHandler pick;
};

}  // namespace kestrom::testing
