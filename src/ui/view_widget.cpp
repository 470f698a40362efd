// XViewWidget: following the view's visibility and changes.
#include "ui/view_widget.h"

#include <algorithm>

#include <QLabel>

#include "core/aspects.h"
#include "core/observable.h"
#include "wizard/views/view_common.h"

namespace kestrom {

XViewWidget::XViewWidget(TXCustomInstallFrame& view, const XViewContext& context, QWidget* parent)
    : QWidget(parent), view_(view), context_(context) {
  IXObservable& observable = view_.GetObservable();
  observable.Observe<TXViewChangedAspect>(XHandler::Of<&XViewWidget::OnViewChanged>(this));
  observable.Observe<TXShownAspect>(XHandler::Of<&XViewWidget::OnShown>(this));
  observable.Observe<TXHiddenAspect>(XHandler::Of<&XViewWidget::OnHidden>(this));
  hide();  // until whoever made it shows it as its view is, once its own widgets exist
}

XViewWidget::~XViewWidget() {
  IXObservable& observable = view_.GetObservable();
  observable.RemoveObserver(XHandler::Of<&XViewWidget::OnViewChanged>(this));
  observable.RemoveObserver(XHandler::Of<&XViewWidget::OnShown>(this));
  observable.RemoveObserver(XHandler::Of<&XViewWidget::OnHidden>(this));
}

void XViewWidget::OnViewChanged(IXNotification& /*notification*/) { RunRefresh(); }

void XViewWidget::OnShown(IXNotification& /*notification*/) {
  RunRefresh();
  show();
  raise();
}

void XViewWidget::OnHidden(IXNotification& /*notification*/) { hide(); }

void XViewWidget::Place(QWidget* widget, int left, int top, int width, int height) const {
  PlaceScaled(widget, Scale(), left, top, width, height);
}

int XViewWidget::PlaceWrapped(QLabel* label, int left, int top, int width, int below) const {
  const XScreenScale scale = Scale();
  const int y = std::max(scale.Scaled(top), below + scale.Scaled(4));
  label->setGeometry(left, y, width, label->heightForWidth(width));
  return label->geometry().bottom() + 1;
}

void XViewWidget::RunRefresh() {
  // A refresh that causes a change announcement refreshes once, not recursively.
  if (refreshing_) return;
  refreshing_ = true;
  Refresh();
  refreshing_ = false;
}

}  // namespace kestrom
