// XComponentsViewWidget: the scroll box with the check list, and ticks passed to the view.
#include "ui/components_view_widget.h"

#include <QScrollArea>

#include "ui/group_check_list_widget.h"
#include "wizard/views/components_frame.h"

namespace kestrom {

// The scroll box is a child of Content(), so it sits inside the panel's content area.
XComponentsViewWidget::XComponentsViewWidget(TXInstallComponentsFrm& view, const XViewContext& context, QWidget* parent)
    : XPanelViewWidget(view, context, parent), view_(view), scroll_box_(new QScrollArea(Content())) {
  scroll_box_->setObjectName("ScrollBox1");
  scroll_box_->setFrameShape(QFrame::NoFrame);
  // The list keeps its own size, so the box scrolls vertically when the list is taller than the
  // box.
  scroll_box_->setWidgetResizable(false);
  scroll_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_box_->viewport()->setAutoFillBackground(false);
  const QRect content = Content()->rect();
  const XScreenScale scale = Scale();
  // At a scale where Scaled returns its argument, a 600x400 content area gives a box at (12,16) of
  // 576x384.
  scroll_box_->setGeometry(scale.Scaled(12), scale.Scaled(16), content.width() - 2 * scale.Scaled(12),
                           content.height() - scale.Scaled(16));
  list_ = new XGroupCheckListWidget(
      [this](int group, int item, bool checked) {
        // Ticks set by Refresh through Show are not sent back to the view.
        if (Refreshing()) return;
        // A negative item means the group's own row, the application, was ticked.
        if (item < 0) {
          view_.SetApplicationChecked(group, checked);
        } else {
          view_.SetComponentChecked(group, item, checked);
        }
      },
      nullptr);
  list_->resize(scale.Scaled(430), list_->height());
  scroll_box_->setWidget(list_);
  // Fills the list from the view once the widgets exist.
  RunRefresh();
}

void XComponentsViewWidget::Refresh() {
  SetMainTitle(view_.MainTitle);
  scroll_box_->setAccessibleName(ToQString(view_.MainTitle));
  list_->Show(view_.ComponentsList);
}

}  // namespace kestrom
