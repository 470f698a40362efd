// XStartViewWidget: the start page: how to go on, and the summary of the settings before installing.
#pragma once

#include "ui/panel_view_widget.h"

class QLabel;
class QTextEdit;

namespace kestrom {

class TXInstallStartFrm;

// The start page. In the content area, at 96 dpi: Label9 (12, 16), Label5 (12, 38), Label10 (12, 60) and
// SettingsRE (4, 84, 597 x 218): the view's summary, read-only, in the program's font at 9 points, on the
// button-face colour, with the bulleted lines as an indented list. Labels that must wrap push what follows
// down (the summary gives up the height).
// Thread-safety: main thread only.
class XStartViewWidget : public XPanelViewWidget {
 public:
  XStartViewWidget(TXInstallStartFrm& view, const XViewContext& context, QWidget* parent);

  void Refresh() override;
  QTextEdit* Summary() const { return summary_; }

 private:
  void LayoutContent();
  void FillSummary();

  TXInstallStartFrm& view_;
  QLabel* label9_;
  QLabel* label5_;
  QLabel* label10_;
  QTextEdit* summary_;
};

}  // namespace kestrom
