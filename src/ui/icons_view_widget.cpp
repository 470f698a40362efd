// XIconsViewWidget: the instruction labels, the menu folder edit, the existing folders and the desktop box.
#include "ui/icons_view_widget.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "wizard/views/icons_frame.h"

namespace kestrom {

XIconsViewWidget::XIconsViewWidget(TXInstallIconsFrm& view, const XViewContext& context, QWidget* parent)
    : XPanelViewWidget(view, context, parent),
      view_(view),
      label1_(new QLabel(Content())),
      label2_(new QLabel(Content())),
      label3_(new QLabel(Content())),
      label4_(new QLabel(Content())),
      folder_edit_(new QLineEdit(Content())),
      folders_list_(new QListWidget(Content())),
      shortcut_box_(new QCheckBox(Content())) {
  label1_->setObjectName("Label1");
  label2_->setObjectName("Label2");
  label3_->setObjectName("Label3");
  label4_->setObjectName("Label4");
  // Plain text keeps captions from the view from being read as rich text.
  for (QLabel* label : {label1_, label2_, label3_, label4_}) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
  }
  // The buddies let the labels' mnemonics move focus to the edit and the list.
  label3_->setBuddy(folder_edit_);
  label4_->setBuddy(folders_list_);
  folder_edit_->setObjectName("StartMenuFolderEdit");
  folders_list_->setObjectName("ExistingFoldersList");
  shortcut_box_->setObjectName("CreateShortcutChk");

  // textEdited fires only for user edits, not for the setText done by Refresh.
  QObject::connect(folder_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!Refreshing()) view_.SetStartMenuFolderEdit(ToUtf8(text));
  });
  // currentRowChanged covers keyboard moves, and row -1 (a cleared list) is skipped. itemClicked
  // also covers a click on the row that is already current, which changes no row. A click on a new
  // row emits both signals.
  QObject::connect(folders_list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!Refreshing() && row >= 0) view_.ExistingFoldersListClick(row);
  });
  QObject::connect(folders_list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!Refreshing()) view_.ExistingFoldersListClick(folders_list_->row(item));
  });
  QObject::connect(shortcut_box_, &QCheckBox::toggled, this, [this](bool checked) {
    if (!Refreshing()) view_.SetCreateShortcutChecked(checked);
  });
  // This fills every control from the view once, before the first show.
  RunRefresh();
}

void XIconsViewWidget::LayoutContent() {
  const XScreenScale scale = Scale();
  const int right_edge = Content()->width() - scale.Scaled(12);
  const int left = scale.Scaled(12);
  // Each wrapped label's bottom feeds the next placement, so a taller instruction text pushes the
  // controls below it down.
  int bottom = PlaceWrapped(label1_, left, 16, right_edge - left, 0);
  bottom = PlaceWrapped(label2_, left, 38, right_edge - left, bottom);
  const int edit_left = scale.Scaled(128);
  const int edit_height = qMax(folder_edit_->sizeHint().height(), scale.Scaled(21));
  // The edit sits at s(68), or s(8) below the instruction labels when they reach lower. At 96 dpi,
  // labels ending at 75 put the edit at 83.
  const int edit_top = qMax(scale.Scaled(68), bottom + scale.Scaled(8));
  folder_edit_->setGeometry(edit_left, edit_top, scale.Scaled(465), edit_height);
  // The short labels sit left of their controls, centred on the edit's line, as wide as the room there.
  const int short_width = edit_left - scale.Scaled(12) - scale.Scaled(4);
  // The label is centred on the edit's line. A label taller than the edit extends above the edit's
  // top.
  label3_->setGeometry(scale.Scaled(12), edit_top + (edit_height - label3_->heightForWidth(short_width)) / 2,
                       short_width, label3_->heightForWidth(short_width));
  // The list sits at s(96), or s(7) below the edit when the edit has been pushed down.
  const int list_top = qMax(scale.Scaled(96), edit_top + edit_height + scale.Scaled(7));
  label4_->setGeometry(scale.Scaled(12), list_top + scale.Scaled(1), short_width, label4_->heightForWidth(short_width));
  const int box_height = shortcut_box_->sizeHint().height();
  // The check box is anchored to the content area's bottom, not to the list.
  const int box_top = Content()->height() - qMax(box_height, scale.Scaled(17)) - scale.Scaled(19);
  // At 96 dpi, in a content area 302 high with a 17-high box, box_top is 302 - 17 - 19 = 266.
  // list_height is min(157, 266 - 13 - 96) = 157. A smaller area shrinks the list instead of
  // moving the box.
  const int list_height = qMin(scale.Scaled(157), box_top - scale.Scaled(13) - list_top);
  folders_list_->setGeometry(edit_left, list_top, scale.Scaled(465), list_height);
  // When the list is pushed down, the box moves below it, keeping the s(13) gap.
  shortcut_box_->setGeometry(edit_left, qMax(box_top, list_top + list_height + scale.Scaled(13)),
                             qMax(scale.Scaled(345), shortcut_box_->sizeHint().width()), box_height);
}

void XIconsViewWidget::Refresh() {
  SetMainTitle(view_.MainTitle);
  SetTextIfChanged(label1_, view_.Label1);
  SetTextIfChanged(label2_, view_.Label2);
  SetTextIfChanged(label3_, view_.Label3);
  SetTextIfChanged(label4_, view_.Label4);
  folder_edit_->setAccessibleName(ToQString(view_.Label3));
  folders_list_->setAccessibleName(ToQString(view_.Label4));
  SetTextIfChanged(folder_edit_, view_.StartMenuFolderEdit);

  QStringList folders;
  for (const std::string& folder : view_.ExistingFoldersList) folders << ToQString(folder);
  QStringList shown;
  for (int i = 0; i < folders_list_->count(); ++i) shown << folders_list_->item(i)->text();
  // Items are replaced only when the texts differ, so an unchanged list keeps its scroll position.
  if (shown != folders) {
    folders_list_->clear();
    folders_list_->addItems(folders);
  }
  // An index of -1 from the view clears the selection.
  if (folders_list_->currentRow() != view_.ExistingFoldersIndex)
    folders_list_->setCurrentRow(view_.ExistingFoldersIndex);

  SetTextIfChanged(shortcut_box_, view_.CreateShortcutCaption);
  shortcut_box_->setVisible(view_.CreateShortcutVisible);
  shortcut_box_->setChecked(view_.CreateShortcutChecked);
  // Layout comes last because the new texts and the box's visibility change the heights.
  LayoutContent();
}

}  // namespace kestrom
