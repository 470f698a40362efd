// XGroupCheckListWidget: the components page's grouped check list, laid out row by row.
#pragma once

#include <functional>
#include <vector>

#include <QWidget>

class QCheckBox;
class QLabel;

namespace kestrom {

class TXGroupCheckList;

// Shows a TXGroupCheckList: one row per application (a group) followed by rows for its components (items),
// each a check box without caption and a word-wrapping label. Clicking a row's box or label asks
// `toggled(group, item, checked)` (item -1 for the group row); the owner passes that to the model and the
// model's answer comes back through Show, so a required row that the user unticks is ticked again.
//
// Layout, with s(n) = n x dpi / 96: the first row starts at s(4); a group's box sits at s(8) from the left,
// an item's at s(16); the label starts s(4) right of its box and reaches to s(8) before the right edge, and
// is centred vertically against the box when it is lower than the box; each row moves the next one down by
// s(8) plus its label's height; the widget is as high as the next row's top plus s(4) (2 x s(4) when empty).
// The width is the owner's to set; the height follows it.
// Thread-safety: main thread only.
class XGroupCheckListWidget : public QWidget {
 public:
  using XToggled = std::function<void(int group, int item, bool checked)>;

  XGroupCheckListWidget(XToggled toggled, QWidget* parent);

  // Shows `list`: rows are rebuilt when their number or captions changed, else only the ticks are set.
  void Show(const TXGroupCheckList& list);

  // The row's check box and label (item -1 for the group row); null when there is no such row.
  QCheckBox* RowBox(int group, int item) const;
  QLabel* RowLabel(int group, int item) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct XRow {
    int Group = 0;
    int Item = -1;
    QCheckBox* Box = nullptr;
    QLabel* Label = nullptr;
  };

  void Rebuild(const TXGroupCheckList& list);
  void LayoutRows();
  const XRow* FindRow(int group, int item) const;

  XToggled toggled_;
  std::vector<XRow> rows_;
  bool showing_ = false;  // Show sets the boxes: their signals are not the user's
};

}  // namespace kestrom
