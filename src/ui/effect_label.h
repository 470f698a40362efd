// XEffectLabel: a transparent text label drawn with an optional one-colour shadow, as the views' titles are.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace kestrom {

// A label that paints its text over whatever lies behind it (it fills no background), optionally with a
// shadow: the same text in ShadowColor, ShadowDistance pixels right of and below the text. Alignment and word
// wrap as QLabel's. Its accessible name is its text.
// Thread-safety: main thread only.
class XEffectLabel : public QWidget {
 public:
  explicit XEffectLabel(QWidget* parent = nullptr);

  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  void SetColor(const QColor& color);
  void SetShadow(const QColor& color, int distance);
  // Qt::Alignment flags; Qt::AlignLeft | Qt::AlignTop by default.
  void SetAlignment(Qt::Alignment alignment);
  void SetWordWrap(bool wrap);
  bool WordWrap() const { return word_wrap_; }
  const QColor& Color() const { return color_; }
  const QColor& ShadowColor() const { return shadow_color_; }
  int ShadowDistance() const { return shadow_distance_; }

  // The height the text needs at `width` (wrapped when WordWrap), shadow included.
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return word_wrap_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int TextFlags() const;

  QString text_;
  QColor color_ = Qt::black;
  QColor shadow_color_;
  int shadow_distance_ = 0;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
  bool word_wrap_ = false;
};

}  // namespace kestrom
