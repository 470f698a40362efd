// XPictureViewWidget: the picture layout and its refresh from the welcome, working and finish views.
#include "ui/picture_view_widget.h"

#include <QLabel>
#include <QProgressBar>

#include "ui/effect_label.h"
#include "wizard/views/install_views.h"

namespace kestrom {

namespace {

// The white texts' shadow: dark enough to lift them off any part of the picture.
const QColor kShadowColor(0, 0, 0, 150);

}  // namespace

XPictureViewWidget::XPictureViewWidget(TXCustomInstallFrame& view, const XViewContext& context, QWidget* parent)
    : XViewWidget(view, context, parent),
      logo_(new QLabel(this)),
      main_title_(new XEffectLabel(this)),
      main_subtitle_(new XEffectLabel(this)),
      working_title_(new XEffectLabel(this)),
      finish_title_(new XEffectLabel(this)),
      progress_bar_(new QProgressBar(this)) {
  const XScreenScale scale = Scale();
  logo_->setObjectName("LogoImage");
  logo_->setScaledContents(true);
  logo_->setPixmap(LogoPixmap(context.Images, scale));
  // Nothing here fills the page's background, so these widgets sit directly over the window's
  // picture.
  Place(logo_, 24, 165, 48, 48);

  main_title_->setObjectName("MainTitle");
  main_title_->setFont(UiFont(21, true));
  main_title_->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  main_title_->SetWordWrap(true);
  Place(main_title_, 86, 165, 200, 48);

  main_subtitle_->setObjectName("MainSubTitle");
  main_subtitle_->setFont(UiFont(15, true));
  main_subtitle_->SetWordWrap(true);
  Place(main_subtitle_, 86, 220, 200, 113);

  working_title_->setObjectName("WorkingTitle");
  working_title_->setFont(UiFont(13));
  working_title_->SetColor(Qt::white);
  working_title_->SetShadow(kShadowColor, 1);
  working_title_->SetWordWrap(true);
  Place(working_title_, 340, 220, 246, 80);

  finish_title_->setObjectName("FinishTitle");
  finish_title_->setFont(UiFont(13));
  finish_title_->SetColor(Qt::white);
  finish_title_->SetShadow(kShadowColor, 1);
  finish_title_->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  finish_title_->SetWordWrap(true);
  Place(finish_title_, 340, 165, 247, 48);

  progress_bar_->setObjectName("MainProgressBar");
  progress_bar_->setRange(0, TXInstallWorkingFrm::kProgressMax);
  progress_bar_->setTextVisible(false);
  Place(progress_bar_, 340, 178, 240, 21);

  // The view's type is fixed for the widget's lifetime, so which labels exist is decided once
  // here; Refresh only changes their contents.
  const bool working = dynamic_cast<TXInstallWorkingFrm*>(&view) != nullptr;
  const bool finish = dynamic_cast<TXInstallFinishFrm*>(&view) != nullptr;
  // Welcome views show only the logo and main title.
  main_subtitle_->setVisible(working || finish);
  working_title_->setVisible(working);
  progress_bar_->setVisible(working);
  finish_title_->setVisible(finish);
  // Fills the texts right away, so the page never shows empty labels.
  RunRefresh();
}

void XPictureViewWidget::Refresh() {
  // The same view type decides the branch as in the constructor, so each branch writes only labels
  // that are visible for that view.
  if (auto* welcome = dynamic_cast<TXInstallWelcomeFrm*>(&View())) {
    main_title_->SetText(ToQString(welcome->MainTitle));
  } else if (auto* working = dynamic_cast<TXInstallWorkingFrm*>(&View())) {
    main_title_->SetText(ToQString(working->MainTitle));
    main_subtitle_->SetText(ToQString(working->MainSubTitle));
    working_title_->SetText(ToQString(working->WorkingTitle));
    // The working view can hide or show the progress bar at runtime, overriding the visibility set
    // in the constructor.
    progress_bar_->setVisible(working->ProgressBarVisible);
    if (working->Marquee) {
      // A range of 0..0 makes Qt draw a busy (marquee) indicator instead of a position.
      progress_bar_->setRange(0, 0);
    } else {
      // The full range is set again on each refresh, so a bar that was in marquee mode goes back
      // to showing the position.
      progress_bar_->setRange(0, TXInstallWorkingFrm::kProgressMax);
      progress_bar_->setValue(working->Position);
    }
    // Screen readers announce the bar with the current working text.
    progress_bar_->setAccessibleName(working_title_->Text());
  } else if (auto* finish = dynamic_cast<TXInstallFinishFrm*>(&View())) {
    main_title_->SetText(ToQString(finish->MainTitle));
    main_subtitle_->SetText(ToQString(finish->MainSubTitle));
    // Finish views have no progress bar; only their three texts are refreshed.
    finish_title_->SetText(ToQString(finish->FinishTitle));
  }
}

}  // namespace kestrom
