// XPanelViewWidget: the top panel with logo and title, and the content area below it.
#include "ui/panel_view_widget.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "ui/effect_label.h"
#include "wizard/install_wizard_engine.h"
#include "wizard/main_window.h"

namespace kestrom {

namespace {

constexpr int kPadding = 8;
constexpr int kTopPanelHeight = 60;
// The view's height is the main window's client height minus the command panel's height.
constexpr int kViewHeight = kMainWindowClientHeight - kCommandPanelHeight;

}  // namespace

XPanelViewWidget::XPanelViewWidget(TXCustomInstallFrame& view, const XViewContext& context, QWidget* parent)
    : XViewWidget(view, context, parent),
      top_panel_(new QWidget(this)),
      logo_(new QLabel(top_panel_)),
      main_title_(new XEffectLabel(top_panel_)),
      content_(new QWidget(this)) {
  const XScreenScale scale = Scale();
  const QColor panel_color =
      ToQColor(context.Engine != nullptr ? context.Engine->PanelColor : kColorButtonFace, palette());
  QPalette page_palette = palette();
  page_palette.setColor(QPalette::Window, panel_color);
  setPalette(page_palette);
  // Filling the background with the panel colour makes the page opaque over the window's picture.
  setAutoFillBackground(true);

  top_panel_->setObjectName("TopPanel");
  Place(top_panel_, kPadding, kPadding, kMainWindowClientWidth - 2 * kPadding, kTopPanelHeight);
  logo_->setObjectName("LogoImage");
  logo_->setScaledContents(true);
  logo_->setPixmap(LogoPixmap(context.Images, scale));
  // Coordinates are relative to the top panel, not to the page.
  Place(logo_, 12, 4, 48, 48);
  main_title_->setObjectName("MainTitle");
  main_title_->setFont(UiFont(21, true));
  main_title_->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The title's shadow uses the panel colour, so it blends into the background instead of
  // darkening it.
  main_title_->SetShadow(panel_color, 1);
  Place(main_title_, 74, 4, 511, 48);
  // A line under the top panel sets the page's title apart from its content.
  auto* line = new QFrame(this);
  line->setObjectName("TopPanelLine");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  // The line covers the last 2 pixels of the top panel, at y = 8 + 60 - 2 = 66.
  Place(line, kPadding, kPadding + kTopPanelHeight - 2, kMainWindowClientWidth - 2 * kPadding, 2);

  content_->setObjectName("ContentPanel");
  // The content starts right below the top panel at y = 68. It ends at the bottom padding, so its
  // height is the view height minus 16 for both paddings and 60 for the top panel.
  Place(content_, kPadding, kPadding + kTopPanelHeight, kMainWindowClientWidth - 2 * kPadding,
        kViewHeight - 2 * kPadding - kTopPanelHeight);
}

void XPanelViewWidget::SetMainTitle(const std::string& title) { main_title_->SetText(ToQString(title)); }

}  // namespace kestrom
