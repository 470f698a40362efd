// XMainWindowWidget: the setup program's window on screen, bound to the TXInstallMainFrm model.
#pragma once

#include <vector>

#include <QPixmap>
#include <QWidget>

#include "core/notification.h"
#include "ui/view_widget.h"

class QComboBox;
class QPushButton;

namespace kestrom {

class TXCustomFrame;
class TXImageCollection;
class TXInstallMainFrm;

// The top-level window: a fixed client area of 624 x 410 at 96 dpi (scaled by the screen's dpi), centred on
// the screen, a title bar with system menu, minimize and close buttons; the background picture stretched over
// the client area while the page asks for it (else the window colour); the page views' widgets in the area
// above the command row; and the command row (CommandPanel, 32 high) with, at 96 dpi:
//
//   ModeBox     8, 6, 144 x 21    tab order 3     LocaleBox  158, 6, 100 x 21   tab order 4
//     (each box widens to its longest item, the language box moving right with the mode box)
//   BackBtn   378, 5,  75 x 23    tab order 0     NextBtn    459, 5,  75 x 23   tab order 1 (default button)
//   CancelBtn 542, 5,  75 x 23    tab order 2 (Esc)
//
// Everything it shows comes from the model: it re-reads the model whenever the model announces a change
// (TXDataChangedAspect<TXInstallMainFrm>). What the user does goes to the model: the buttons' clicks, the mode
// and language picks, Esc (PressEscape), Enter (PressEnter, unless a focused push button takes it), and the
// title bar's close, which is a close request the current page may refuse. Once the model is closed the
// window hides; the program ends with the message loop.
//
// The model and its page views must outlive the widget (destroy the widget before XSetupProgram::Shutdown).
// Thread-safety: main thread only.
class XMainWindowWidget : public QWidget {
 public:
  XMainWindowWidget(TXInstallMainFrm& model, const TXImageCollection* images);
  ~XMainWindowWidget() override;
  XMainWindowWidget(const XMainWindowWidget&) = delete;
  XMainWindowWidget& operator=(const XMainWindowWidget&) = delete;

  TXInstallMainFrm& Model() const { return model_; }
  QPushButton* BackButton() const { return back_button_; }
  QPushButton* NextButton() const { return next_button_; }
  QPushButton* CancelButton() const { return cancel_button_; }
  QComboBox* ModeBox() const { return mode_box_; }
  QComboBox* LocaleBox() const { return locale_box_; }
  QWidget* CommandPanel() const { return command_panel_; }
  // The widgets of the model's page views that have been shown so far, in the order they were first shown.
  const std::vector<XViewWidget*>& ViewWidgets() const { return view_widgets_; }
  // The widget of the page view shown now, or null.
  XViewWidget* CurrentViewWidget() const;

  // Re-reads the whole model.
  void Refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnModelChanged(IXNotification& notification);
  // The widget of `view`, made (for a page view) when there is none yet; null for a frame without one.
  XViewWidget* WidgetFor(TXCustomFrame& view);
  void OnViewShown(IXNotification& notification);
  // The mode and language boxes at their places, widened to their longest items.
  void FitBoxes();
  // Keyboard order: the current page's controls, then Back, Next, Cancel, the mode box and the language box.
  void OrderTabs();
  // Puts the focus on Next, else Cancel, when no visible control of the window has it.
  void EnsureFocus(bool page_changed);
  const QPixmap& ScaledBackground();

  TXInstallMainFrm& model_;
  const TXImageCollection* images_;
  QWidget* page_area_;
  QWidget* command_panel_;
  QPushButton* back_button_;
  QPushButton* next_button_;
  QPushButton* cancel_button_;
  QComboBox* mode_box_;
  QComboBox* locale_box_;
  std::vector<XViewWidget*> view_widgets_;
  QPixmap background_;
  QPixmap scaled_background_;
  bool refreshing_ = false;
  bool centred_ = false;
};

}  // namespace kestrom
