// XCommandFrameWidget, XMessageDialog and XQtMessageDialogs: buttons, measuring, layout and the modal run.
#include "ui/message_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "lang/command_frames.h"
#include "lang/language_handlers.h"
#include "lang/lg.h"
#include "lang/word_ids.h"
#include "ui/image_collection.h"
#include "ui/ui_metrics.h"
#include "ui/view_widget.h"

namespace kestrom {

namespace {

// The command frame's sizes at 96 dpi.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// With the 75 wide buttons this leaves 6 pixels between neighbours: in a 451 wide frame the
// rightmost starts at 370 and the next at 289.
constexpr int kFirstStep = 81;  // the first placement: each button's left edge this much further left
constexpr int kFrameWidth = 451;
constexpr int kFrameHeight = 35;
constexpr int kButtonBottomGap = 6;   // buttons are anchored to the bottom, this far above it
constexpr int kMeasuredRightGap = 8;  // after the width rule: the rightmost button's distance to the right edge
constexpr int kMeasuredSpacing = 7;   // and the gap between buttons
constexpr int kCaptionPadding = 20;   // a caption's room inside its button

// The dialog's sizes at 96 dpi.
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kLineHeight = 2;

// A named image takes precedence over the icon id; if the name gives a null pixmap the result is
// an empty icon, which the dialog then hides rather than falling back to a standard icon.
QIcon DialogIcon(const XMessageDialogRequest& request, const TXImageCollection* images) {
  if (!request.IconImage.empty()) {
    const QPixmap named = ImagePixmap(images, request.IconImage);
    return named.isNull() ? QIcon() : QIcon(named);
  }
  QStyle* style = QApplication::style();
  switch (request.Icon) {
    case kIconError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case kIconQuestion: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case kIconWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case kIconInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    // The application's window icon if one is set, otherwise the style's desktop icon; ids outside
    // the listed cases give no icon.
    case kIconApplication: {
      const QIcon application = QApplication::windowIcon();
      return application.isNull() ? style->standardIcon(QStyle::SP_DesktopIcon) : application;
    }
    default: return QIcon();
  }
}

// The widget's own screen, else the primary screen; the result can still be null when no screen
// exists.
const QScreen* ScreenOf(const QWidget* widget) {
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

// ---- XCommandFrameWidget ----

XCommandFrameWidget::XCommandFrameWidget(XCommandFrame frame, int default_result, std::function<void(int)> clicked,
                                         QWidget* parent)
    : QWidget(parent), frame_(frame), clicked_(std::move(clicked)) {
  setObjectName("CommandFrame");
  const XScreenScale scale = XScreenScale::Of(parent);
  resize(scale.Scaled(kFrameWidth), scale.Scaled(kFrameHeight));
  const std::span<const XCommandButton> buttons = CommandFrameButtons(frame);
  for (const XCommandButton& button : buttons) {
    auto* push = new QPushButton(this);
    push->setAutoDefault(true);
    const int result = button.Result;
    // Each button captures its own tag, and negative tags reach the callback as 0.
    QObject::connect(push, &QPushButton::clicked, this, [this, result] {
      if (clicked_) clicked_(std::max(result, 0));
    });
    buttons_.push_back(push);
  }
  std::size_t start = 0;
  // Finds the first button whose tag matches; with no match `start` stays 0, so the first button
  // becomes the default.
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i].Result == default_result) {
      start = i;
      break;
    }
  }
  default_button_ = buttons_.empty() ? nullptr : buttons_[start];
  if (default_button_ != nullptr) default_button_->setDefault(true);
  // Keyboard order: from the default button to the last, then the ones before it.
  for (std::size_t step = 1; step < buttons_.size(); ++step) {
    // Chains each button to the next in cyclic order starting at `start`. For three buttons with
    // start 1 this links 1 to 2, then 2 to 0.
    QWidget::setTabOrder(buttons_[(start + step - 1) % buttons_.size()], buttons_[(start + step) % buttons_.size()]);
  }
  PlaceButtons();
  RegisterLanguageMethod<&XCommandFrameWidget::SetCaptions>(this);
}

XCommandFrameWidget::~XCommandFrameWidget() { UnregisterLanguageMethod<&XCommandFrameWidget::SetCaptions>(this); }

QPushButton* XCommandFrameWidget::EscapeButton() const {
  const int index = CommandFrameCancelButton(frame_);
  // An index outside the button list, negative included, means Esc presses nothing.
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void XCommandFrameWidget::SetCaptions() {
  const std::span<const XCommandButton> buttons = CommandFrameButtons(frame_);
  int widest = 0;
  // Indexes the frame's button table with the same positions as `buttons_`, since both come from
  // the same frame in the constructor.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const QString caption = ToQString(LgText(buttons[i].CaptionWord));
    buttons_[i]->setText(caption);
    buttons_[i]->setAccessibleName(caption);
    widest = std::max(widest, buttons_[i]->fontMetrics().horizontalAdvance(caption));
  }
  const XScreenScale scale = XScreenScale::Of(this);
  // The widest caption plus padding, but never narrower than the standard width. At 96 dpi, a
  // widest caption of 40 px gives max(75, 60) = 75 and one of 70 px gives 90.
  const int width = std::max(scale.Scaled(kButtonWidth), widest + scale.Scaled(kCaptionPadding));
  // Buttons that have this width already stay where they are; else all get it, placed from the right.
  const int current = button_width_ != 0 ? button_width_ : scale.Scaled(kButtonWidth);
  // If the rule gives exactly the standard width while `button_width_` is still 0, it stays 0 and
  // the first placement holds. Once it is set, it keeps its last value until the rule gives a
  // different one.
  if (width != current) button_width_ = width;
  PlaceButtons();
}

int XCommandFrameWidget::NeededWidth() const {
  const XScreenScale scale = XScreenScale::Of(this);
  const int n = static_cast<int>(buttons_.size());
  // The first placement steps 81 per button, so three buttons need 243 at 96 dpi.
  if (button_width_ == 0) return n * scale.Scaled(kFirstStep);
  // Three buttons of 90 need 270 + 2 x 7 + 8 = 292 at 96 dpi.
  return n * button_width_ + (n - 1) * scale.Scaled(kMeasuredSpacing) + scale.Scaled(kMeasuredRightGap);
}

void XCommandFrameWidget::PlaceButtons() {
  const XScreenScale scale = XScreenScale::Of(this);
  const int n = static_cast<int>(buttons_.size());
  const int height = scale.Scaled(kButtonHeight);
  // Bottom-anchored: in a 35 high frame at 96 dpi the top is 35 - 23 - 6 = 6.
  const int top = this->height() - height - scale.Scaled(kButtonBottomGap);
  for (int i = 0; i < n; ++i) {
    QPushButton* button = buttons_[static_cast<std::size_t>(i)];
    const int from_right = n - i;  // 1 for the rightmost
    if (button_width_ == 0) {
      button->setGeometry(width() - from_right * scale.Scaled(kFirstStep), top, scale.Scaled(kButtonWidth), height);
    } else {
      // In a 451 wide frame with buttons of 90, the rightmost ends at 443 (left 353) and the next
      // ends 97 further left at 346 (left 256).
      const int right = width() - scale.Scaled(kMeasuredRightGap) -
                        (from_right - 1) * (button_width_ + scale.Scaled(kMeasuredSpacing));
      button->setGeometry(right - button_width_, top, button_width_, height);
    }
  }
}

// Buttons are computed from the frame's current width and height, so every size change must place
// them again.
void XCommandFrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons();  // anchored right and bottom
}

// ---- XMessageDialog ----

XMessageDialog::XMessageDialog(const XMessageDialogRequest& request, const QString& default_caption,
                               const TXImageCollection* images, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      caption_(request.Caption.empty() ? default_caption : ToQString(request.Caption)),
      icon_(new QLabel(this)),
      message_(new QLabel(this)),
      panel_(new QWidget(this)),
      line_(nullptr),
      frame_(nullptr) {
  setObjectName("MessageDialog");
  setWindowTitle(caption_);
  setAccessibleName(caption_);
  setModal(true);

  const QIcon icon = DialogIcon(request, images);
  icon_->setObjectName("IconImage");
  if (!icon.isNull()) {
    // The icon is requested at the dialog's device pixel ratio, so it stays sharp on high-dpi
    // screens while the label shows it at the scaled size.
    const int size = XScreenScale::Of(parent).Scaled(kIconSize);
    icon_->setPixmap(icon.pixmap(QSize(size, size), devicePixelRatioF()));
    icon_->setScaledContents(true);
  } else {
    // A hidden icon label is what HasIcon reports as no icon, and the layout then gives it no
    // room.
    icon_->hide();
  }
  message_->setObjectName("MessageLabel");
  // Plain text, so the request's message is shown literally and never parsed as rich text.
  message_->setTextFormat(Qt::PlainText);
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setText(ToQString(request.Text));
  message_->setAccessibleName(message_->text());

  panel_->setObjectName("Panel");
  auto* line = new QFrame(panel_);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line_ = line;
  // A button click ends the modal run with the button's tag (never below 0) as the result of exec.
  frame_ = new XCommandFrameWidget(
      request.Frame, request.DefaultResult, [this](int result) { done(result); }, panel_);
  // Keyboard focus starts on the default button, so Enter and Space act on it.
  if (QPushButton* button = frame_->DefaultButton()) button->setFocus(Qt::OtherFocusReason);
  RegisterLanguageMethod<&XMessageDialog::OnLanguageChanged>(this);
}

XMessageDialog::~XMessageDialog() { UnregisterLanguageMethod<&XMessageDialog::OnLanguageChanged>(this); }

bool XMessageDialog::HasIcon() const { return !icon_->isHidden(); }

int XMessageDialog::MessageWidthLimit(const QWidget* widget) {
  const QScreen* screen = ScreenOf(widget);
  // Half the screen's width, at least 1; for example 960 on a 1920 wide screen. Without any screen
  // the limit is 512.
  return screen != nullptr ? std::max(1, screen->geometry().width() / 2) : 512;
}

void XMessageDialog::OnLanguageChanged() {
  // The frame's own handler ran first (it was registered first): its buttons have their new widths.
  FitToContents();
}

void XMessageDialog::FitToContents() {
  const XScreenScale scale = XScreenScale::Of(parentWidget());
  const int margin = scale.Scaled(kMargin);
  const int limit = MessageWidthLimit(parentWidget());
  // Measured in a rectangle of the limit's width and a practically unbounded height, so only the
  // width wraps the text.
  const QRect text = message_->fontMetrics().boundingRect(QRect(0, 0, limit, 1 << 20),
                                                          Qt::TextWordWrap | Qt::TextExpandTabs, message_->text());
  // One pixel more than the measured text width, capped at the limit.
  const int message_width = std::min(limit, text.width() + 1);
  const int message_height = std::max(text.height(), message_->heightForWidth(message_width));
  const int icon_size = HasIcon() ? scale.Scaled(kIconSize) : 0;
  // At 96 dpi: 12 + 23 + 2 = 37. The line's 2 pixels are not scaled.
  const int panel_height = 2 * scale.Scaled(6) + scale.Scaled(kButtonHeight) + kLineHeight;

  // Room for two title-bar buttons, each at least 16, so a long caption is not cut off in the
  // title bar.
  const int title_buttons = 2 * std::max(16, style()->pixelMetric(QStyle::PM_TitleBarButtonSize));
  const int caption_width = fontMetrics().horizontalAdvance(caption_) + title_buttons;
  // For example, a 300 wide message with an icon needs 300 + 32 + 16 = 348, which beats three
  // unmeasured buttons' 243, so the client width is 348 + 32 = 380.
  const int content_width = std::max(message_width + (HasIcon() ? icon_size + margin : 0), frame_->NeededWidth());
  const int client_width = std::max(content_width + 2 * margin, caption_width);
  const int client_height = panel_height + std::max(message_height, icon_size) + 2 * margin;
  // Fixed size, so the user cannot resize the dialog and the computed layout holds until the next
  // fit.
  setFixedSize(client_width, client_height);

  icon_->setGeometry(margin, margin, icon_size, icon_size);
  const int message_left = margin + (HasIcon() ? icon_size + margin : 0);
  int message_top = margin;
  // A message shorter than the icon is centred against it: a 16 high message gets top 16 + (32 -
  // 16) / 2 = 24.
  if (HasIcon() && message_height < scale.Scaled(kIconSize)) message_top = margin + (icon_size - message_height) / 2;
  message_->setGeometry(message_left, message_top, message_width, message_height);

  panel_->setGeometry(0, client_height - panel_height, client_width, panel_height);
  line_->setGeometry(0, 0, client_width, kLineHeight);
  // At 96 dpi the frame is 35 - 6 = 29 high and sits at the panel's bottom, 8 below its top.
  const int frame_height = scale.Scaled(kFrameHeight) - scale.Scaled(6);
  frame_->setGeometry(0, panel_height - frame_height, client_width, frame_height);
  // Called directly because a frame that is not shown yet may not get the resize event that would
  // otherwise place its buttons.
  frame_->PlaceButtons();

  if (const QScreen* screen = ScreenOf(parentWidget())) {
    QRect placed = geometry();
    // Centred on the available area of the parent's screen (or the primary screen), which excludes
    // areas such as taskbars.
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
  }
}

void XMessageDialog::reject() {
  // Esc presses the frame's Esc button; a frame without one ignores Esc.
  if (QPushButton* button = frame_->EscapeButton()) button->click();
}

void XMessageDialog::closeEvent(QCloseEvent* event) {
  // The close is always refused; the dialog ends only through a button's click, which calls done.
  event->ignore();
  if (QPushButton* button = frame_->EscapeButton()) {
    button->click();
  } else if (frame_->Buttons().size() == 1) {
    frame_->Buttons().front()->click();
  }
}

// ---- XQtMessageDialogs ----

int XQtMessageDialogs::ShowMessage(const XMessageDialogRequest& request) {
  // A guarded pointer becomes null if that window is destroyed while the dialog runs, so the
  // reactivation below is skipped.
  QPointer<QWidget> previously_active = QApplication::activeWindow();
  XMessageDialog dialog(request, ToQString(application_title_), images_, previously_active);
  dialog.setWindowModality(Qt::ApplicationModal);
  const int result = dialog.exec();
  if (previously_active != nullptr && previously_active->isVisible()) previously_active->activateWindow();
  // Results below 0 are returned as 0.
  return std::max(result, 0);
}

bool XQtMessageDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  QPointer<QWidget> previously_active = QApplication::activeWindow();
  QInputDialog dialog(previously_active);
  dialog.setWindowTitle(ToQString(caption.empty() ? application_title_ : caption));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(ToQString(value));
  dialog.setOkButtonText(ToQString(LgText(kWordOkButton)));
  dialog.setCancelButtonText(ToQString(LgText(kWordCancelButton)));
  dialog.setWindowModality(Qt::ApplicationModal);
  // `value` is changed only when the dialog is accepted; on cancel it keeps what the caller passed
  // in.
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  if (confirmed) value = ToUtf8(dialog.textValue());
  if (previously_active != nullptr && previously_active->isVisible()) previously_active->activateWindow();
  return confirmed;
}

}  // namespace kestrom
