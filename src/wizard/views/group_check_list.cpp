// TXGroupCheckList: adding rows and the tick rule of required rows.
#include "wizard/views/group_check_list.h"

#include <cassert>

namespace kestrom {

// The row is stored ticked whenever it is required, even if `checked` is false, so a required row
// starts in the state the setters keep. The answer is the new last index: the first group gives 0.
std::int32_t TXGroupCheckList::AddGroup(std::string caption, bool checked, bool required, XCheckListData data) {
  XCheckListGroup group;
  group.Row = XCheckListRow{std::move(caption), checked || required, required, std::move(data)};
  groups_.push_back(std::move(group));
  return GroupCount() - 1;
}

std::int32_t TXGroupCheckList::AddItem(std::int32_t group, std::string caption, bool checked, bool required,
                                       XCheckListData data) {
  // Item indices are counted per group, so the first item of every group is 0.
  assert(group >= 0 && group < GroupCount() && "AddItem: no such group");
  std::vector<XCheckListRow>& items = groups_[static_cast<std::size_t>(group)].Items;
  items.push_back(XCheckListRow{std::move(caption), checked || required, required, std::move(data)});
  return static_cast<std::int32_t>(items.size()) - 1;
}

// A group index outside 0..GroupCount()-1 answers false and changes nothing.
bool TXGroupCheckList::SetGroupChecked(std::int32_t group, bool checked) {
  if (group < 0 || group >= GroupCount()) return false;
  return SetChecked(groups_[static_cast<std::size_t>(group)].Row, checked);
}

bool TXGroupCheckList::SetItemChecked(std::int32_t group, std::int32_t item, bool checked) {
  if (group < 0 || group >= GroupCount()) return false;
  std::vector<XCheckListRow>& items = groups_[static_cast<std::size_t>(group)].Items;
  if (item < 0 || item >= static_cast<std::int32_t>(items.size())) return false;
  return SetChecked(items[static_cast<std::size_t>(item)], checked);
}

// Only unticking a required row is refused. Ticking is always allowed, and setting a row to the
// state it already has still answers true.
bool TXGroupCheckList::SetChecked(XCheckListRow& row, bool checked) {
  if (row.Required && !checked) return false;
  row.Checked = checked;
  return true;
}

}  // namespace kestrom
