// XStartViewWidget: the three labels and the summary as rich text with a bulleted list.
#include "ui/start_view_widget.h"

#include <QLabel>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>

#include "wizard/views/start_frame.h"

namespace kestrom {

namespace {

// The bullets' indent, in pixels at 96 dpi.
constexpr int kBulletIndent = 20;
// The summary's margin inside its frame, in pixels at 96 dpi.
constexpr int kSummaryMargin = 6;

}  // namespace

// The labels and the summary get Content() as their Qt parent, which then owns them. RunRefresh
// comes last because Refresh reads every one of these pointers.
XStartViewWidget::XStartViewWidget(TXInstallStartFrm& view, const XViewContext& context, QWidget* parent)
    : XPanelViewWidget(view, context, parent),
      view_(view),
      label9_(new QLabel(Content())),
      label5_(new QLabel(Content())),
      label10_(new QLabel(Content())),
      summary_(new QTextEdit(Content())) {
  label9_->setObjectName("Label9");
  label5_->setObjectName("Label5");
  label10_->setObjectName("Label10");
  for (QLabel* label : {label9_, label5_, label10_}) {
    // Plain text format shows the model's text literally, even when it contains markup characters.
    // Word wrap lets PlaceWrapped size each label by heightForWidth.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
  }
  label10_->setBuddy(summary_);
  summary_->setObjectName("SettingsRE");
  summary_->setReadOnly(true);
  summary_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  summary_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Sets the edit's Base role, which is its background, to the palette's Button colour.
  QPalette summary_palette = summary_->palette();
  summary_palette.setColor(QPalette::Base, summary_palette.color(QPalette::Button));
  summary_->setPalette(summary_palette);
  // UiFont supplies the family and style hint. setPointSize then replaces its pixel height with 9
  // points.
  QFont summary_font = UiFont(12);
  summary_font.setPointSize(9);
  summary_->setFont(summary_font);
  summary_->document()->setDefaultFont(summary_font);
  // The margin follows the screen's dpi: at 144 dpi, Scaled(6) gives 9 pixels.
  summary_->document()->setDocumentMargin(Scale().Scaled(kSummaryMargin));
  RunRefresh();
}

void XStartViewWidget::LayoutContent() {
  const XScreenScale scale = Scale();
  // At 144 dpi, left is 18, and width leaves that margin on both sides of the content area.
  const int left = scale.Scaled(12);
  const int width = Content()->width() - 2 * left;
  int bottom = PlaceWrapped(label9_, left, 16, width, 0);
  bottom = PlaceWrapped(label5_, left, 38, width, bottom);
  bottom = PlaceWrapped(label10_, left, 60, width, bottom);
  // The summary starts at its nominal row or 6 below the last label, whichever is lower. At 96
  // dpi, if Label10 wraps and ends at 100, the top is max(84, 106) = 106. The summary's height
  // then fills the rest of the content area.
  const int summary_top = qMax(scale.Scaled(84), bottom + scale.Scaled(6));
  summary_->setGeometry(scale.Scaled(4), summary_top, scale.Scaled(597), Content()->height() - summary_top);
}

// Rebuilds the whole summary from view_.SettingsRE on every refresh. The first line goes into the
// document's initial block, and each later line opens a new block. For the lines A, B•, C•, D: B
// opens a plain block that createList turns into a list. C's insertBlock() inherits the list
// format. D gets a plain block that is then explicitly removed from the list.
void XStartViewWidget::FillSummary() {
  summary_->clear();
  QTextCursor cursor(summary_->document());
  QTextBlockFormat plain;
  bool first = true;
  bool in_list = false;
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  bullets.setIndent(1);
  // A list indent of 1 is Scaled(20) wide, so it is 30 pixels at 144 dpi.
  summary_->document()->setIndentWidth(Scale().Scaled(kBulletIndent));
  for (const XSummaryLine& line : view_.SettingsRE) {
    if (!first) {
      if (line.Bullet && in_list) {
        cursor.insertBlock();
      } else {
        cursor.insertBlock(plain);
      }
    }
    if (line.Bullet && !in_list) {
      cursor.createList(bullets);
      in_list = true;
    } else if (!line.Bullet && in_list) {
      if (QTextList* list = cursor.currentList()) list->remove(cursor.block());
      cursor.setBlockFormat(plain);
      in_list = false;
    }
    cursor.insertText(ToQString(line.Text));
    first = false;
  }
  // Moves the cursor to the start so the summary shows its top rather than the last inserted line.
  summary_->moveCursor(QTextCursor::Start);
}

void XStartViewWidget::Refresh() {
  // The labels are set before setAccessibleName copies Label10's new text. They are also set
  // before LayoutContent measures the wrapped heights.
  SetMainTitle(view_.MainTitle);
  SetTextIfChanged(label9_, view_.Label9);
  SetTextIfChanged(label5_, view_.Label5);
  SetTextIfChanged(label10_, view_.Label10);
  summary_->setAccessibleName(label10_->text());
  FillSummary();
  LayoutContent();
}

}  // namespace kestrom
