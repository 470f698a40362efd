// XPictureViewWidget: the welcome, download, installing and finish pages: texts and progress over the picture.
#pragma once

#include "ui/view_widget.h"

class QLabel;
class QProgressBar;

namespace kestrom {

class XEffectLabel;

// The picture layout: the view draws no background of its own, so the window's background picture shows
// through. Places at 96 dpi (scaled by the screen's dpi):
//
//   LogoImage         24, 165,  48 x  48   the logo for the screen's resolution
//   MainTitle         86, 165, 200 x  48   bold 21 px, black, centred vertically
//   MainSubTitle      86, 220, 200 x 113   bold 15 px, black, wrapped        (working and finish views)
//   MainProgressBar  340, 178, 240 x  21   0..1000, marquee when asked       (working views)
//   WorkingTitle     340, 220, 246 x  80   13 px, white, wrapped, shadow 1   (working views)
//   FinishTitle      340, 165, 247 x  48   13 px, white, centred vertically, wrapped, shadow 1 (finish view)
//
// Serves TXInstallWelcomeFrm, TXInstallWorkingFrm's two views and TXInstallFinishFrm; the labels a view does
// not have stay hidden. Thread-safety: main thread only.
class XPictureViewWidget : public XViewWidget {
 public:
  XPictureViewWidget(TXCustomInstallFrame& view, const XViewContext& context, QWidget* parent);

  void Refresh() override;

 private:
  QLabel* logo_;
  XEffectLabel* main_title_;
  XEffectLabel* main_subtitle_;
  XEffectLabel* working_title_;
  XEffectLabel* finish_title_;
  QProgressBar* progress_bar_;
};

}  // namespace kestrom
