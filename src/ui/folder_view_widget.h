// XFolderViewWidget: the folder page: the install folder, typed or picked in a folder tree.
#pragma once

#include "ui/panel_view_widget.h"

class QLabel;
class QLineEdit;
class QTreeView;

namespace kestrom {

class TXInstallFolderFrm;
class XFolderTreeModel;

// The folder page. In the content area: FolderAppLabel (12, 16; wrapped to 589 wide), DestFolderEdit (12, 40,
// 589 wide) and DestFolderTree (12, 72, 589 x 230). A label that needs more than one line pushes the edit and
// the tree down (the tree gives up the height), so no text is ever cut. Typing in the edit and picking a
// folder in the tree go to the view; the folder the view selects (TreeSelectedPath) is selected and shown in
// the tree.
// Thread-safety: main thread only.
class XFolderViewWidget : public XPanelViewWidget {
 public:
  XFolderViewWidget(TXInstallFolderFrm& view, const XViewContext& context, QWidget* parent);

  void Refresh() override;
  QTreeView* Tree() const { return tree_; }
  XFolderTreeModel* TreeModel() const { return tree_model_; }

 private:
  void LayoutContent();
  void SelectInTree(const QString& path);

  TXInstallFolderFrm& view_;
  QLabel* folder_label_;
  QLineEdit* folder_edit_;
  QTreeView* tree_;
  XFolderTreeModel* tree_model_;
  QString shown_tree_path_;
};

}  // namespace kestrom
