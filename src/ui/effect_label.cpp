// XEffectLabel: text with a shadow over a transparent background.
#include "ui/effect_label.h"

#include <QPainter>

namespace kestrom {

XEffectLabel::XEffectLabel(QWidget* parent) : QWidget(parent) {
  // Nothing is filled behind the text, so the parent's background shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

void XEffectLabel::SetText(const QString& text) {
  // Same text: skips the relayout and repaint.
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  // The size hint and height-for-width depend on the text.
  updateGeometry();
  update();
}

void XEffectLabel::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void XEffectLabel::SetShadow(const QColor& color, int distance) {
  shadow_color_ = color;
  shadow_distance_ = distance;
  update();
}

void XEffectLabel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void XEffectLabel::SetWordWrap(bool wrap) {
  word_wrap_ = wrap;
  updateGeometry();
  update();
}

int XEffectLabel::TextFlags() const {
  // The alignment flags are combined with word wrap when it is on, and tabs are always expanded.
  return static_cast<int>(alignment_) | (word_wrap_ ? Qt::TextWordWrap : 0) | Qt::TextExpandTabs;
}

int XEffectLabel::heightForWidth(int width) const {
  // The shadow takes shadow_distance_ pixels of width and height. With width 200 and distance 2,
  // the text is laid out in 198 pixels and 2 is added to its height. qMax keeps the width at least
  // 1.
  const int text_width = qMax(1, width - shadow_distance_);
  return fontMetrics().boundingRect(QRect(0, 0, text_width, 100000), TextFlags(), text_).height() + shadow_distance_;
}

QSize XEffectLabel::sizeHint() const {
  // Wrap is removed here, so the hint is the unwrapped extent; explicit line breaks still count.
  const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), TextFlags() & ~Qt::TextWordWrap, text_);
  return QSize(bounds.width() + shadow_distance_, bounds.height() + shadow_distance_);
}

void XEffectLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setFont(font());
  // The text area is shrunk by the shadow distance, so the shifted shadow copy stays inside the
  // widget.
  const QRect area = rect().adjusted(0, 0, -shadow_distance_, -shadow_distance_);
  // The shadow is drawn first so the text covers it. A zero distance or a default, invalid colour
  // draws no shadow.
  if (shadow_distance_ > 0 && shadow_color_.isValid()) {
    painter.setPen(shadow_color_);
    painter.drawText(area.translated(shadow_distance_, shadow_distance_), TextFlags(), text_);
  }
  painter.setPen(color_);
  painter.drawText(area, TextFlags(), text_);
}

}  // namespace kestrom
