// The setup program's message dialog: command frames of language-captioned buttons, and the modal dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "core/message_dialog.h"

class QLabel;
class QPushButton;

namespace kestrom {

class TXImageCollection;

// A row of push buttons for one XCommandFrame: captions are language words that follow every language switch,
// results are the buttons' tags. Buttons are 75 x 23 at 96 dpi, 6 from the top; at first the rightmost starts
// 81 from the right edge and each further one 81 further left. After the captions are set (at creation and on
// every language switch) the buttons are measured: width = max(Scaled(75), widest caption + Scaled(20)); unless
// the first button already has that width, all get it and are placed again from the right, the rightmost
// ending Scaled(8) from the right edge and each next one Scaled(7) further left.
//
// The default button is the first whose tag is `default_result` (else the first); keyboard order runs from it
// to the last and wraps to those before it. Clicking a button calls `clicked` with its tag (never below 0).
// Thread-safety: main thread only.
class XCommandFrameWidget : public QWidget {
 public:
  XCommandFrameWidget(XCommandFrame frame, int default_result, std::function<void(int)> clicked, QWidget* parent);
  ~XCommandFrameWidget() override;

  XCommandFrame Frame() const { return frame_; }
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }
  QPushButton* DefaultButton() const { return default_button_; }
  // The button Esc presses, or null when Esc presses none.
  QPushButton* EscapeButton() const;
  // The width the buttons need, with the margins of the rule above.
  int NeededWidth() const;

  // The language hook: captions from the current language, then the width rule. Public for the dialog, which
  // resizes itself after it.
  void SetCaptions();
  // Places the buttons for the frame's current size (anchored right and bottom). Also done on every resize;
  // the dialog calls it after giving a frame that is not shown yet its size.
  void PlaceButtons();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  XCommandFrame frame_;
  std::function<void(int)> clicked_;
  std::vector<QPushButton*> buttons_;
  QPushButton* default_button_ = nullptr;
  int button_width_ = 0;  // 0 until the width rule changed the buttons: the first placement holds
};

// The modal message dialog of one request: a dialog-bordered, always-on-top window captioned with the
// request's caption (the application title when empty), an icon at (16, 16) (32 x 32; the style's icon for the
// five icon ids, the application's icon for 0x7F00, a named image of the images box otherwise), the message
// wrapped at half the screen's width right of it ("MessageLabel"), and a bottom panel with a two-pixel line and
// the command frame. Sizes at 96 dpi, scaled by the screen's dpi:
//
//   panel height  = 2 x 6 + 23 + 2
//   client width  = max(message width + icon width + 16, the frame's needed width) + 2 x 16, and at least the
//                   caption's width plus two title-bar buttons
//   client height = panel height + max(message height, icon height) + 2 x 16
//
// centred on the screen. Esc presses the frame's Esc button (none: nothing happens); the title bar's close
// does the same, and in a one-button dialog presses that button. A language switch while it is open
// re-captions the buttons and fits the dialog again.
// Thread-safety: main thread only.
class XMessageDialog : public QDialog {
 public:
  // `default_caption` is the caption when the request has none (the application title).
  XMessageDialog(const XMessageDialogRequest& request, const QString& default_caption, const TXImageCollection* images,
                 QWidget* parent = nullptr);
  ~XMessageDialog() override;

  XCommandFrameWidget* CommandFrame() const { return frame_; }
  QLabel* MessageLabel() const { return message_; }
  // Whether an icon is shown.
  bool HasIcon() const;

  // The largest width the message may take: half the screen's width.
  static int MessageWidthLimit(const QWidget* widget);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FitToContents();
  void OnLanguageChanged();

  QString caption_;
  QLabel* icon_;
  QLabel* message_;
  QWidget* panel_;
  QWidget* line_;
  XCommandFrameWidget* frame_;
};

// IXMessageDialogs on screen: every message is an XMessageDialog, shown modally over the program's windows
// (which are disabled meanwhile and get the focus back afterwards); text input is a Qt input dialog with the
// program's words on its buttons. `application_title` captions dialogs whose request has no caption; `images`
// is the images box for named icons (may be null).
// Thread-safety: its operations run on the main thread (ShowMessageDialog sees to that).
class XQtMessageDialogs : public IXMessageDialogs {
 public:
  explicit XQtMessageDialogs(std::string application_title, const TXImageCollection* images = nullptr)
      : application_title_(std::move(application_title)), images_(images) {}

  int ShowMessage(const XMessageDialogRequest& request) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;

 private:
  std::string application_title_;
  const TXImageCollection* images_;
};

}  // namespace kestrom
