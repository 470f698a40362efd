// XIconsViewWidget: the icons page: the menu folder for the shortcuts and the desktop shortcut choice.
#pragma once

#include "ui/panel_view_widget.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace kestrom {

class TXInstallIconsFrm;

// The icons page. In the content area, at 96 dpi: Label1 (12, 16), Label2 (12, 38), Label3 (12, 71),
// StartMenuFolderEdit (128, 68, 465 wide), Label4 (12, 97), ExistingFoldersList (128, 96, 465 x 157, sorted),
// CreateShortcutChk (128, 266, 345 wide). The instruction lines wrap to the content width when they must.
// Typing, clicking a list entry and ticking the box go to the view.
// Thread-safety: main thread only.
class XIconsViewWidget : public XPanelViewWidget {
 public:
  XIconsViewWidget(TXInstallIconsFrm& view, const XViewContext& context, QWidget* parent);

  void Refresh() override;

 private:
  void LayoutContent();

  TXInstallIconsFrm& view_;
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLabel* label4_;
  QLineEdit* folder_edit_;
  QListWidget* folders_list_;
  QCheckBox* shortcut_box_;
};

}  // namespace kestrom
