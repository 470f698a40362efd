// XViewWidget: following the view's visibility and changes.
#include "ui/view_widget.h"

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

void XViewWidget::RunRefresh() {
  // A refresh that causes a change announcement refreshes once, not recursively.
  if (refreshing_) return;
  refreshing_ = true;
  Refresh();
  refreshing_ = false;
}

}  // namespace kestrom
