// XGroupCheckListWidget: rows of check boxes and labels, the geometry rule and the user's clicks.
#include "ui/group_check_list_widget.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>

#include "ui/ui_metrics.h"
#include "ui/view_widget.h"
#include "wizard/views/group_check_list.h"

namespace kestrom {

XGroupCheckListWidget::XGroupCheckListWidget(XToggled toggled, QWidget* parent)
    : QWidget(parent), toggled_(std::move(toggled)) {
  setObjectName("ComponentsList");
  // With no rows yet, this sizes the empty widget to 2 x s(4) high, so it has its final height for
  // an empty list before the first Show.
  LayoutRows();
}

void XGroupCheckListWidget::Show(const TXGroupCheckList& list) {
  // The list is flattened the same way Rebuild flattens it: each group's own row first (item -1),
  // then its items. For example, a group 0 with two items gives (0,-1), (0,0), (0,1). Any
  // difference in group, item or caption at a position means the rows must be rebuilt.
  bool same = true;
  std::size_t index = 0;
  for (int g = 0; g < list.GroupCount(); ++g) {
    const XCheckListGroup& group = list.Groups()[static_cast<std::size_t>(g)];
    for (int i = -1; i < static_cast<int>(group.Items.size()); ++i) {
      const XCheckListRow& row = i < 0 ? group.Row : group.Items[static_cast<std::size_t>(i)];
      if (index >= rows_.size() || rows_[index].Group != g || rows_[index].Item != i ||
          rows_[index].Label->text() != ToQString(row.Caption)) {
        same = false;
      }
      ++index;
    }
  }
  // The count check catches the case where rows_ holds more rows than the list, such as a removed
  // group, which the loop alone cannot see.
  if (!same || index != rows_.size()) Rebuild(list);

  // setChecked emits toggled, and showing_ keeps those signals from reaching toggled_. The model's
  // own ticks are therefore never reported back as user clicks.
  showing_ = true;
  for (const XRow& row : rows_) {
    const XCheckListGroup& group = list.Groups()[static_cast<std::size_t>(row.Group)];
    const XCheckListRow& model = row.Item < 0 ? group.Row : group.Items[static_cast<std::size_t>(row.Item)];
    row.Box->setChecked(model.Checked);
  }
  showing_ = false;
}

void XGroupCheckListWidget::Rebuild(const TXGroupCheckList& list) {
  // Deleting the child widgets also removes them from this widget. Pointers from an earlier RowBox
  // or RowLabel call are invalid after a rebuild.
  for (XRow& row : rows_) {
    delete row.Box;
    delete row.Label;
  }
  rows_.clear();
  for (int g = 0; g < list.GroupCount(); ++g) {
    const XCheckListGroup& group = list.Groups()[static_cast<std::size_t>(g)];
    for (int i = -1; i < static_cast<int>(group.Items.size()); ++i) {
      const XCheckListRow& model = i < 0 ? group.Row : group.Items[static_cast<std::size_t>(i)];
      XRow row{g, i, new QCheckBox(this), new QLabel(ToQString(model.Caption), this)};
      row.Box->setAccessibleName(ToQString(model.Caption));
      row.Label->setWordWrap(true);
      row.Label->setTextFormat(Qt::PlainText);
      // The filter lets a click on the label toggle the box, in eventFilter below.
      row.Label->installEventFilter(this);
      row.Label->setBuddy(row.Box);
      // g and i are captured by value, so each box reports its own row even after rows_ is
      // reallocated.
      QObject::connect(row.Box, &QCheckBox::toggled, this, [this, g, i](bool checked) {
        if (!showing_ && toggled_) toggled_(g, i, checked);
      });
      // Children added to a widget that is already visible stay hidden until shown explicitly.
      row.Box->show();
      row.Label->show();
      rows_.push_back(row);
    }
  }
  // Keyboard order follows the rows.
  for (std::size_t r = 1; r < rows_.size(); ++r) QWidget::setTabOrder(rows_[r - 1].Box, rows_[r].Box);
  // New rows change the label heights and the widget's height, so the rows are placed again.
  LayoutRows();
}

void XGroupCheckListWidget::LayoutRows() {
  const XScreenScale scale = XScreenScale::Of(this);
  int top = scale.Scaled(4);
  for (XRow& row : rows_) {
    const QSize box = row.Box->sizeHint();
    const int box_left = scale.Scaled(row.Item < 0 ? 8 : 16);
    const int label_left = box_left + box.width() + scale.Scaled(4);
    // Example at 96 dpi, an item row whose box is 16 wide in a widget 300 wide: box_left is 16,
    // label_left is 16 + 16 + 4 = 36, and the width is 300 - 8 - 36 = 256. qMax keeps the width at
    // least 1 when the widget is narrower than the margins.
    const int label_width = qMax(1, width() - scale.Scaled(8) - label_left);
    const int label_height = row.Label->heightForWidth(label_width);
    row.Box->setGeometry(box_left, top, box.width(), box.height());
    // A 14-high label beside a 16-high box starts at top + 1. A taller label starts at the box's
    // top.
    const int label_top = label_height < box.height() ? top + (box.height() - label_height) / 2 : top;
    row.Label->setGeometry(label_left, label_top, label_width, label_height);
    top += scale.Scaled(8) + label_height;
  }
  const int height = rows_.empty() ? 2 * scale.Scaled(4) : top + scale.Scaled(4);
  // resize calls resizeEvent, which lays out again. The equality guard stops that second pass from
  // resizing once more.
  if (this->height() != height) resize(width(), height);
}

// The label wrap heights depend on the width, so every resize places the rows again.
void XGroupCheckListWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutRows();
}

bool XGroupCheckListWidget::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button release on a label whose box is enabled toggles the box. Returning true
  // consumes the event. Toggling emits toggled, so the click reaches toggled_ like a click on the
  // box.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    for (const XRow& row : rows_) {
      if (row.Label == watched && row.Box->isEnabled()) {
        row.Box->setFocus(Qt::MouseFocusReason);
        row.Box->toggle();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// This is a linear search over rows_. The pointer it returns is valid until the next Rebuild.
const XGroupCheckListWidget::XRow* XGroupCheckListWidget::FindRow(int group, int item) const {
  for (const XRow& row : rows_) {
    if (row.Group == group && row.Item == item) return &row;
  }
  return nullptr;
}

QCheckBox* XGroupCheckListWidget::RowBox(int group, int item) const {
  const XRow* row = FindRow(group, item);
  return row != nullptr ? row->Box : nullptr;
}

QLabel* XGroupCheckListWidget::RowLabel(int group, int item) const {
  const XRow* row = FindRow(group, item);
  return row != nullptr ? row->Label : nullptr;
}

}  // namespace kestrom
