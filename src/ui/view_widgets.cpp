// CreateViewWidget: the page view's class chooses its widget.
#include "ui/view_widgets.h"

#include "ui/components_view_widget.h"
#include "ui/folder_view_widget.h"
#include "ui/icons_view_widget.h"
#include "ui/picture_view_widget.h"
#include "ui/start_view_widget.h"
#include "wizard/views/install_views.h"

namespace kestrom {

// The casts are tried in order and the first match wins. The new widget is owned by `parent`
// through Qt's parent chain. A frame matching no case yields null, which callers must handle.
XViewWidget* CreateViewWidget(TXCustomFrame& view, const XViewContext& context, QWidget* parent) {
  if (auto* components = dynamic_cast<TXInstallComponentsFrm*>(&view)) {
    return new XComponentsViewWidget(*components, context, parent);
  }
  if (auto* folder = dynamic_cast<TXInstallFolderFrm*>(&view)) return new XFolderViewWidget(*folder, context, parent);
  if (auto* icons = dynamic_cast<TXInstallIconsFrm*>(&view)) return new XIconsViewWidget(*icons, context, parent);
  if (auto* start = dynamic_cast<TXInstallStartFrm*>(&view)) return new XStartViewWidget(*start, context, parent);
  if (dynamic_cast<TXInstallWelcomeFrm*>(&view) != nullptr || dynamic_cast<TXInstallWorkingFrm*>(&view) != nullptr ||
      dynamic_cast<TXInstallFinishFrm*>(&view) != nullptr) {
    // The static_cast relies on these three view classes deriving from TXCustomInstallFrame.
    return new XPictureViewWidget(static_cast<TXCustomInstallFrame&>(view), context, parent);
  }
  return nullptr;
}

}  // namespace kestrom
