// TXGroupCheckList: the components view's list of application rows, each with its component rows, and their ticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom {

// What a row stands for, copied from the application or component it was made from, so that the list never
// points into a package that a new run has replaced.
struct XCheckListData {
  std::uint8_t AppIdx = 0;  // the application's AppIdx, or the component's
  std::uint8_t Idx = 0;     // the component's Idx (0 for an application row)
  std::string Title;        // the application's or component's Title, without decorations
};

// One row: a check box and its caption. A required row stays ticked.
struct XCheckListRow {
  std::string Caption;
  bool Checked = true;
  bool Required = false;
  XCheckListData Data;
};

// A group row (an application) and its item rows (its components), in the order they were added.
struct XCheckListGroup {
  XCheckListRow Row;
  std::vector<XCheckListRow> Items;
};

// The rows of a grouped check list, as a model: the window draws one check box and label per row (groups
// indented less than items) and forwards clicks to SetGroupChecked and SetItemChecked. A row added as
// required cannot be unticked: the setters refuse, and the row stays ticked.
// Thread-safety: main thread only.
class TXGroupCheckList {
 public:
  const std::vector<XCheckListGroup>& Groups() const { return groups_; }
  std::int32_t GroupCount() const { return static_cast<std::int32_t>(groups_.size()); }

  void Clear() { groups_.clear(); }
  // Appends a group row; answers its index.
  std::int32_t AddGroup(std::string caption, bool checked, bool required, XCheckListData data);
  // Appends an item row to group `group` (which must exist); answers its index within the group.
  std::int32_t AddItem(std::int32_t group, std::string caption, bool checked, bool required, XCheckListData data);

  // Ticks or unticks a row. False, changing nothing, when the row does not exist or unticking a required row
  // was asked; true when the row now has the asked state.
  bool SetGroupChecked(std::int32_t group, bool checked);
  bool SetItemChecked(std::int32_t group, std::int32_t item, bool checked);

 private:
  static bool SetChecked(XCheckListRow& row, bool checked);

  std::vector<XCheckListGroup> groups_;
};

}  // namespace kestrom
