// XViewWidget: the base of the Qt widgets that show the wizard's page views and forward what the user does.
#pragma once

#include <string>

#include <QString>
#include <QWidget>

#include "core/notification.h"
#include "ui/ui_metrics.h"

class QLabel;

namespace kestrom {

class TXCustomInstallFrame;
class TXImageCollection;
class TXInstallWizardEngine;

// What every view widget needs besides its view: the engine (colours) and the images (the logo).
struct XViewContext {
  TXInstallWizardEngine* Engine = nullptr;
  const TXImageCollection* Images = nullptr;
};

// One page view on screen, hidden when made: its maker shows it when its view is visible. The widget observes
// its view: it is shown and hidden with it (TXShownAspect, TXHiddenAspect) and re-reads it whenever the view announces
// a change (TXViewChangedAspect). What the user does goes to the view's own operations (ticking a row, typing a
// folder), which change the view and so come back here through Refresh.
//
// The view must outlive the widget: destroy the window's widgets before the wizard's views (the destructor
// removes the widget's registrations from the view).
// Thread-safety: main thread only.
class XViewWidget : public QWidget {
 public:
  XViewWidget(TXCustomInstallFrame& view, const XViewContext& context, QWidget* parent);
  ~XViewWidget() override;
  XViewWidget(const XViewWidget&) = delete;
  XViewWidget& operator=(const XViewWidget&) = delete;

  TXCustomInstallFrame& View() const { return view_; }

  // Reads the whole view into the widgets. Called after construction, on every announced change and whenever
  // the view is shown.
  virtual void Refresh() = 0;

 protected:
  const XViewContext& Context() const { return context_; }
  XScreenScale Scale() const { return XScreenScale::Of(this); }
  // Places `widget` at (left, top, width, height) given at 96 dpi.
  void Place(QWidget* widget, int left, int top, int width, int height) const;
  // Places the word-wrapping `label` at `left`, `width` wide (logical pixels), at `top` (given at 96 dpi) or,
  // when that is higher up, Scaled(4) below `below` (the bottom edge of what stands above it, 0 for nothing),
  // as high as its text needs; answers the row below it. Labels that need more lines push what follows down.
  int PlaceWrapped(QLabel* label, int left, int top, int width, int below) const;
  // True while Refresh runs: widget signals that it causes are not the user's and must not reach the view.
  bool Refreshing() const { return refreshing_; }
  // Refresh, guarded (Refreshing is true meanwhile; a change announced during it does not refresh again).
  // Derived constructors call it once their widgets exist.
  void RunRefresh();

 private:
  void OnViewChanged(IXNotification& notification);
  void OnShown(IXNotification& notification);
  void OnHidden(IXNotification& notification);

  TXCustomInstallFrame& view_;
  XViewContext context_;
  bool refreshing_ = false;
};

// UTF-8 of the models as Qt text, and back.
inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// Gives `widget` (a label, an edit, a button) the model's `text` when it shows another: an edit keeps its
// cursor while the user types, and nothing is laid out again for nothing.
template <class TWidget>
void SetTextIfChanged(TWidget* widget, const std::string& text) {
  const QString shown = ToQString(text);
  if (widget->text() != shown) widget->setText(shown);
}

}  // namespace kestrom
