// XMainWindowWidget: geometry, the command row, painting, keys and closing, bound to the window model.
#include "ui/main_window_widget.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "core/aspects.h"
#include "core/observable.h"
#include "ui/image_collection.h"
#include "ui/view_widgets.h"
#include "wizard/install_frame.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/main_window.h"

namespace kestrom {

namespace {

using TXMainWindowChangedAspect = TXDataChangedAspect<TXInstallMainFrm>;

// The layout place is in 96 dpi units, and PlaceScaled converts it with the screen's scale.
void Place(QWidget* widget, const XScreenScale& scale, const XCommandRowPlace& place) {
  PlaceScaled(widget, scale, place.Left, place.Top, place.Width, place.Height);
}

// The accessible name is read after SetTextIfChanged, so it matches the text the button now shows.
void ApplyButton(QPushButton* button, const XWindowButton& model) {
  SetTextIfChanged(button, model.Caption);
  button->setAccessibleName(button->text());
  button->setEnabled(model.Enabled);
  button->setVisible(model.Visible);
}

// Sets a combo box's items and selection without telling the user's handlers.
void ApplyItems(QComboBox* box, const QStringList& items, int index) {
  QStringList shown;
  for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  // The blocker silences all of the box's signals until the function returns, including
  // currentIndexChanged from clear and addItems.
  const QSignalBlocker blocker(box);
  if (shown != items) {
    box->clear();
    box->addItems(items);
  }
  // An index past the end selects nothing. For example, with 3 items an index of 3 becomes -1.
  box->setCurrentIndex(index < items.size() ? index : -1);
  box->setAccessibleName(box->currentText());
}

}  // namespace

// CustomizeWindowHint with an explicit hint list leaves the title bar without a maximize button.
XMainWindowWidget::XMainWindowWidget(TXInstallMainFrm& model, const TXImageCollection* images)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      model_(model),
      images_(images),
      page_area_(new QWidget(this)),
      command_panel_(new QWidget(this)),
      back_button_(new QPushButton(command_panel_)),
      next_button_(new QPushButton(command_panel_)),
      cancel_button_(new QPushButton(command_panel_)),
      mode_box_(new QComboBox(command_panel_)),
      locale_box_(new QComboBox(command_panel_)) {
  setObjectName("TXInstallMainFrm");
  const XScreenScale scale = XScreenScale::Of(nullptr);
  setFixedSize(scale.Scaled(kMainWindowClientWidth), scale.Scaled(kMainWindowClientHeight));
  // paintEvent covers every pixel, either with the pixmap or with fillRect, so Qt may skip erasing
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);

  // At 96 dpi this is the client height minus the command row, 410 - 32 = 378.
  const int view_height = kMainWindowClientHeight - kCommandPanelHeight;
  page_area_->setObjectName("PageArea");
  page_area_->setGeometry(0, 0, scale.Scaled(kMainWindowClientWidth), scale.Scaled(view_height));
  command_panel_->setObjectName("CommandPanel");
  command_panel_->setGeometry(0, scale.Scaled(view_height), scale.Scaled(kMainWindowClientWidth),
                              scale.Scaled(kCommandPanelHeight));

  back_button_->setObjectName("BackBtn");
  next_button_->setObjectName("NextBtn");
  cancel_button_->setObjectName("CancelBtn");
  mode_box_->setObjectName("ModeBox");
  locale_box_->setObjectName("LocaleBox");
  Place(back_button_, scale, kBackBtnPlace);
  Place(next_button_, scale, kNextBtnPlace);
  Place(cancel_button_, scale, kCancelBtnPlace);
  Place(mode_box_, scale, kModeBoxPlace);
  Place(locale_box_, scale, kLocaleBoxPlace);
  mode_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  locale_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Enter presses a focused button; elsewhere the window passes it to the model (Next while it is the default).
  for (QPushButton* button : {back_button_, next_button_, cancel_button_}) button->setAutoDefault(true);
  next_button_->setDefault(true);
  QObject::connect(back_button_, &QPushButton::clicked, this, [this] { model_.ClickBack(); });
  QObject::connect(next_button_, &QPushButton::clicked, this, [this] { model_.ClickNext(); });
  QObject::connect(cancel_button_, &QPushButton::clicked, this, [this] { model_.ClickCancel(); });
  // activated fires only for the user's picks. The refreshing_ guard also skips any pick made
  // while Refresh runs.
  QObject::connect(mode_box_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_) model_.SelectMode(index);
  });
  QObject::connect(locale_box_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_) model_.SelectLanguage(index);
  });

  // The background is decoded once here. ScaledBackground resamples it for the window's size.
  background_ = ImagePixmap(images_, model_.BackgroundImageName);
  const QPixmap icon = ImagePixmap(images_, model_.IconImageName);
  if (!icon.isNull()) setWindowIcon(QIcon(icon));

  // A page's widgets are made when the page is first shown: the start-up builds only the first page's.
  for (const XOwned<TXCustomFrame>& view : model_.Views()) {
    // Each view is observed for being shown, so widgets for later pages are made on demand in
    // OnViewShown.
    view->GetObservable().Observe<TXShownAspect>(XHandler::Of<&XMainWindowWidget::OnViewShown>(this));
    if (view->GetVisible()) WidgetFor(*view);
  }
  model_.Observable().Observe<TXMainWindowChangedAspect>(XHandler::Of<&XMainWindowWidget::OnModelChanged>(this));
  // Refresh and OrderTabs set the command row, the title and the keyboard order before the first
  // show.
  Refresh();
  OrderTabs();
}

XMainWindowWidget::~XMainWindowWidget() {
  // The same handlers are removed, so neither the model nor the views call into the destroyed
  // widget.
  model_.Observable().RemoveObserver(XHandler::Of<&XMainWindowWidget::OnModelChanged>(this));
  for (const XOwned<TXCustomFrame>& view : model_.Views()) {
    view->GetObservable().RemoveObserver(XHandler::Of<&XMainWindowWidget::OnViewShown>(this));
  }
  // The view widgets go now, while their views still exist.
  for (XViewWidget* widget : view_widgets_) delete widget;
  view_widgets_.clear();
}

XViewWidget* XMainWindowWidget::CurrentViewWidget() const {
  for (XViewWidget* widget : view_widgets_) {
    // This returns the first widget whose view is visible, in first-shown order.
    if (widget->View().GetVisible()) return widget;
  }
  return nullptr;
}

void XMainWindowWidget::OnModelChanged(IXNotification& /*notification*/) { Refresh(); }

XViewWidget* XMainWindowWidget::WidgetFor(TXCustomFrame& view) {
  for (XViewWidget* widget : view_widgets_) {
    // The search compares view identity. CreateViewWidget may return null, and then nothing is
    // stored, so the next call tries again.
    if (&widget->View() == &view) return widget;
  }
  XViewWidget* widget = CreateViewWidget(view, XViewContext{model_.Engine(), images_}, page_area_);
  if (widget == nullptr) return nullptr;
  // A new widget fills the page area and starts visible only if its view already is.
  widget->setGeometry(page_area_->rect());
  widget->setVisible(view.GetVisible());
  view_widgets_.push_back(widget);
  return widget;
}

void XMainWindowWidget::OnViewShown(IXNotification& notification) {
  // A widget made now shows its view as it is (it was not yet listening when the view was shown).
  if (auto* view = dynamic_cast<TXCustomFrame*>(notification.GetSender())) {
    if (XViewWidget* widget = WidgetFor(*view)) {
      widget->show();
      // raise stacks the page above the pages shown earlier in the shared page area.
      widget->raise();
    }
  }
  OrderTabs();
  // With page_changed true, focus moves to a command button even if a control still holds it.
  EnsureFocus(true);
}

void XMainWindowWidget::Refresh() {
  // A call made while a Refresh is running returns at once.
  if (refreshing_) return;
  refreshing_ = true;
  const QString caption = ToQString(model_.Caption);
  if (windowTitle() != caption) setWindowTitle(caption);
  ApplyButton(back_button_, model_.BackBtn);
  ApplyButton(next_button_, model_.NextBtn);
  ApplyButton(cancel_button_, model_.CancelBtn);

  QStringList modes;
  for (const std::string& item : model_.ModeBox.Items) modes << ToQString(item);
  ApplyItems(mode_box_, modes, model_.ModeBox.ItemIndex);
  mode_box_->setVisible(model_.ModeBox.Visible);
  QStringList languages;
  for (const TXLocaleComboBox::XEntry& entry : model_.LocaleBox.Entries()) languages << ToQString(entry.Text);
  ApplyItems(locale_box_, languages, model_.LocaleBox.SelectedIndex());
  locale_box_->setVisible(model_.LocaleBox.Visible);
  FitBoxes();

  // The background choice or colour may have changed, so the window is repainted.
  update();
  refreshing_ = false;
  // Once closed, the window hides and focus is left alone.
  if (model_.Closed) {
    hide();
    return;
  }
  EnsureFocus(false);
}

void XMainWindowWidget::FitBoxes() {
  // Each box is as wide as its layout place, or wider when its longest item needs it (another language, a wider
  // font); the language box then moves right, keeping the gap between the two.
  const XScreenScale scale = XScreenScale::Of(this);
  // At 96 dpi the gap is 158 - 8 - 144 = 6. A mode box that needs 170 puts the language box at 8 +
  // 170 + 6 = 184. right() is left + width - 1, hence the + 1.
  const int gap = scale.Scaled(kLocaleBoxPlace.Left - kModeBoxPlace.Left - kModeBoxPlace.Width);
  const int mode_width = std::max(scale.Scaled(kModeBoxPlace.Width), mode_box_->sizeHint().width());
  mode_box_->setGeometry(scale.Scaled(kModeBoxPlace.Left), scale.Scaled(kModeBoxPlace.Top), mode_width,
                         scale.Scaled(kModeBoxPlace.Height));
  const int locale_width = std::max(scale.Scaled(kLocaleBoxPlace.Width), locale_box_->sizeHint().width());
  locale_box_->setGeometry(mode_box_->geometry().right() + 1 + gap, scale.Scaled(kLocaleBoxPlace.Top), locale_width,
                           scale.Scaled(kLocaleBoxPlace.Height));
}

void XMainWindowWidget::OrderTabs() {
  std::vector<QWidget*> order;
  if (XViewWidget* current = CurrentViewWidget()) {
    // findChildren also returns nested descendants. Hidden controls stay in the order, and Qt
    // skips them when tabbing.
    for (QWidget* child : current->findChildren<QWidget*>()) {
      if (child->focusPolicy() & Qt::TabFocus) order.push_back(child);
    }
  }
  for (QWidget* widget :
       std::initializer_list<QWidget*>{back_button_, next_button_, cancel_button_, mode_box_, locale_box_}) {
    order.push_back(widget);
  }
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void XMainWindowWidget::EnsureFocus(bool page_changed) {
  QWidget* focused = focusWidget();
  // isHidden, unlike isVisible, ignores the parents, so a button is a candidate even before the
  // window is shown.
  const bool lost = focused == nullptr || !focused->isVisible() || !focused->isEnabled();
  if (!page_changed && !lost) return;
  for (QPushButton* button : {next_button_, cancel_button_, back_button_}) {
    if (!button->isHidden() && button->isEnabled()) {
      button->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

const QPixmap& XMainWindowWidget::ScaledBackground() {
  const qreal ratio = devicePixelRatioF();
  const QSize device_size = (QSizeF(size()) * ratio).toSize();
  // The cache is keyed by the device-pixel size and ratio. For example, 624 x 410 at a ratio of 2
  // is resampled once to 1248 x 820.
  if (scaled_background_.size() != device_size || scaled_background_.devicePixelRatio() != ratio) {
    // Resampled once per size, smoothly: a picture stretched at paint time would be drawn with the fast filter.
    scaled_background_ = background_.scaled(device_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_background_.setDevicePixelRatio(ratio);
  }
  return scaled_background_;
}

void XMainWindowWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // With no background picture, or when the page does not ask for it, the model's colour fills the
  // window.
  if (model_.EraseBackground() && !background_.isNull()) {
    painter.drawPixmap(0, 0, ScaledBackground());
  } else {
    painter.fillRect(rect(), ToQColor(model_.Color, palette()));
  }
}

void XMainWindowWidget::closeEvent(QCloseEvent* event) {
  // A close after the model has closed goes through. Any other close is only a request that the
  // model may refuse.
  if (model_.Closed) {
    event->accept();
    return;
  }
  // The title bar's close asks the current page, like Cancel; when it may close, the model closes and the
  // program ends with the message loop.
  event->ignore();
  model_.RequestClose();
}

void XMainWindowWidget::keyPressEvent(QKeyEvent* event) {
  // A key reaches the window only when the focused control leaves it unhandled. An auto-default
  // push button with focus takes Enter itself.
  switch (event->key()) {
    case Qt::Key_Escape: model_.PressEscape(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: model_.PressEnter(); return;
    default: QWidget::keyPressEvent(event);
  }
}

void XMainWindowWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // centred_ keeps later show events from moving the window back to the centre.
  if (centred_) return;
  centred_ = true;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  // Focus goes to a command button on the first show, whatever control took it first.
  EnsureFocus(true);
}

}  // namespace kestrom
