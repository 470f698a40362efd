// XPanelViewWidget: the base of the components, folder, icons and start pages: a top panel and a content area.
#pragma once

#include "ui/view_widget.h"

class QLabel;

namespace kestrom {

class XEffectLabel;

// The panel layout: an opaque page in the engine's panel colour, so the window's picture does not show. Inside
// a padding of 8 on every side, TopPanel (608 x 60) holds LogoImage (12, 4, 48 x 48) and MainTitle (74, 4,
// 511 x 48; bold 21 px, black, centred vertically, with a 1-pixel shadow in the panel colour); Content() is
// the area below it, which the concrete page fills. Places at 96 dpi, scaled by the screen's dpi.
// Thread-safety: main thread only.
class XPanelViewWidget : public XViewWidget {
 public:
  XPanelViewWidget(TXCustomInstallFrame& view, const XViewContext& context, QWidget* parent);

 protected:
  // The area below the top panel, (8, 68) to the padding's bottom.
  QWidget* Content() const { return content_; }
  void SetMainTitle(const std::string& title);

 private:
  QWidget* top_panel_;
  QLabel* logo_;
  XEffectLabel* main_title_;
  QWidget* content_;
};

}  // namespace kestrom
