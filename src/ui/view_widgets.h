// The widget for each kind of page view.
#pragma once

#include "ui/view_widget.h"

namespace kestrom {

class TXCustomFrame;

// A new widget showing `view` inside `parent`, of the kind the view needs: the picture layout for the welcome,
// download, installing and finish views, the page's own widget for the components, folder, icons and start
// views. Null for a frame that is not a setup page view. The widget is owned by `parent`.
XViewWidget* CreateViewWidget(TXCustomFrame& view, const XViewContext& context, QWidget* parent);

}  // namespace kestrom
