// XFolderViewWidget: the folder label, edit and tree, kept in step with the folder view.
#include "ui/folder_view_widget.h"

#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include "ui/folder_tree_model.h"
#include "wizard/views/folder_frame.h"

namespace kestrom {

// The model is a child of this widget, so it is deleted with it. It is built from the current
// user's home folder.
XFolderViewWidget::XFolderViewWidget(TXInstallFolderFrm& view, const XViewContext& context, QWidget* parent)
    : XPanelViewWidget(view, context, parent),
      view_(view),
      folder_label_(new QLabel(Content())),
      folder_edit_(new QLineEdit(Content())),
      tree_(new QTreeView(Content())),
      tree_model_(new XFolderTreeModel(QDir::homePath(), this)) {
  folder_label_->setObjectName("FolderAppLabel");
  folder_label_->setWordWrap(true);
  folder_label_->setTextFormat(Qt::PlainText);
  // The label's mnemonic moves focus to the edit.
  folder_label_->setBuddy(folder_edit_);
  folder_edit_->setObjectName("DestFolderEdit");
  tree_->setObjectName("DestFolderTree");
  tree_->setModel(tree_model_);
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The column is as wide as the longest name and does not stretch, so long names scroll
  // horizontally.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_->setAccessibleName(QStringLiteral("Folders"));

  // textEdited fires only for user typing, not for setText. The Refreshing guard also covers
  // changes made during a refresh.
  QObject::connect(folder_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!Refreshing()) view_.SetDestFolderEdit(ToUtf8(text));
  });
  QObject::connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex& current) {
                     if (Refreshing() || !current.isValid()) return;
                     const QString path = tree_model_->PathOf(current);
                     // The path is recorded before notifying the view, so a later Refresh
                     // comparing TreeSelectedPath with it does not select the same folder again.
                     shown_tree_path_ = path;
                     view_.DestFolderTreeChange(ToUtf8(path));
                   });
  RunRefresh();
}

void XFolderViewWidget::LayoutContent() {
  const XScreenScale scale = Scale();
  const int width = scale.Scaled(589);
  const int left = scale.Scaled(12);
  const int below_label = PlaceWrapped(folder_label_, left, 16, width, 0);
  // When below_label is 36 or less, the edit stays at 40. A taller label pushes the edit 4 below
  // it.
  const int edit_top = qMax(scale.Scaled(40), below_label + scale.Scaled(4));
  const int edit_height = qMax(folder_edit_->sizeHint().height(), scale.Scaled(21));
  folder_edit_->setGeometry(left, edit_top, width, edit_height);
  // With the edit at 40 and 21 high, 40+21+8 is 69, so the tree starts at 72. It fills the rest of
  // the content height.
  const int tree_top = qMax(scale.Scaled(72), edit_top + edit_height + scale.Scaled(8));
  tree_->setGeometry(left, tree_top, width, Content()->height() - tree_top);
}

void XFolderViewWidget::Refresh() {
  SetMainTitle(view_.MainTitle);
  SetTextIfChanged(folder_label_, view_.FolderAppLabel);
  // The label's text also serves as the edit's accessible name, so both are set after it.
  folder_label_->setAccessibleName(folder_label_->text());
  folder_edit_->setAccessibleName(folder_label_->text());
  SetTextIfChanged(folder_edit_, view_.DestFolderEdit);
  // Layout follows the label text because its wrapped height decides where the edit and tree go.
  LayoutContent();
  const QString tree_path = ToQString(view_.TreeSelectedPath);
  // The tree is moved only when the view's path differs from what is shown, so the user's own
  // clicks do not move the tree.
  if (tree_path != shown_tree_path_) SelectInTree(tree_path);
}

void XFolderViewWidget::SelectInTree(const QString& path) {
  // The path is recorded even when it is not found, so an unreachable path is not looked up again
  // on every Refresh.
  shown_tree_path_ = path;
  if (path.isEmpty()) {
    tree_->clearSelection();
    return;
  }
  const QModelIndex index = tree_model_->IndexOf(path);
  if (!index.isValid()) return;
  // Ancestors are expanded so that the selected row is visible.
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) tree_->expand(parent);
  // This emits currentChanged. The handler above ignores it while Refreshing() holds.
  tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

}  // namespace kestrom
