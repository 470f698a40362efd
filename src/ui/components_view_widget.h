// XComponentsViewWidget: the components page: the applications and components to tick.
#pragma once

#include "ui/panel_view_widget.h"

class QScrollArea;

namespace kestrom {

class TXInstallComponentsFrm;
class XGroupCheckListWidget;

// The components page: ScrollBox1 (the content area less 12 left, 16 top and 12 right, no border) holds
// ComponentsList, 430 wide, which scrolls when the rows need more height than the page has.
// Thread-safety: main thread only.
class XComponentsViewWidget : public XPanelViewWidget {
 public:
  XComponentsViewWidget(TXInstallComponentsFrm& view, const XViewContext& context, QWidget* parent);

  void Refresh() override;
  XGroupCheckListWidget* List() const { return list_; }

 private:
  TXInstallComponentsFrm& view_;
  QScrollArea* scroll_box_;
  XGroupCheckListWidget* list_;
};

}  // namespace kestrom
