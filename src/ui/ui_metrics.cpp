// Screen scale, the program's font, system colours and decoded images.
#include "ui/ui_metrics.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>

#include "ui/image_collection.h"

namespace kestrom {

namespace {

// The height of the program's font, in pixels at 96 dpi.
constexpr int kProgramFontPixelHeight = 11;

}  // namespace

XScreenScale XScreenScale::Of(const QWidget* widget) {
  // A null widget, or one with no screen yet, falls back to the primary screen. With no screen at
  // all, the defaults of 96 dpi and ratio 1 stay.
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  XScreenScale scale;
  if (screen != nullptr) {
    // A non-positive reading from the screen is replaced by the default value.
    scale.LogicalDpi = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96;
    scale.DevicePixelRatio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1;
  }
  return scale;
}

// Rounds half away from zero. At 120 dpi, Scaled(6) is 7.5, which rounds to 8. At 144 dpi,
// Scaled(12) is 18.
int XScreenScale::Scaled(int n) const { return static_cast<int>(std::lround(n * LogicalDpi / 96.0)); }

// At 96 logical dpi with a ratio of 2, the result is 192, so UsesDoubleLogo is true.
int XScreenScale::EffectiveDpi() const { return static_cast<int>(std::lround(LogicalDpi * DevicePixelRatio)); }

void PlaceScaled(QWidget* widget, const XScreenScale& scale, int left, int top, int width, int height) {
  widget->setGeometry(scale.Scaled(left), scale.Scaled(top), scale.Scaled(width), scale.Scaled(height));
}

QFont UiFont(int pixel_height, bool bold) {
  QFont font(QStringLiteral("sans-serif"));
  font.setStyleHint(QFont::SansSerif);
  // The size always comes from the primary screen, whichever screen the font is later used on.
  font.setPixelSize(XScreenScale::Of(nullptr).Scaled(pixel_height));
  font.setBold(bold);
  return font;
}

void ApplyProgramLook() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(UiFont(kProgramFontPixelHeight));
}

QColor ToQColor(TColor color, const QPalette& palette) {
  const auto value = static_cast<std::uint32_t>(color);
  // A value whose high byte is all ones names a system colour. Its low byte picks the palette
  // role, and any number not listed, like 15, gives Window.
  if ((value & 0xFF000000u) == 0xFF000000u) {
    switch (value & 0xFFu) {
      case 5:  // window
        return palette.color(QPalette::Base);
      case 8:   // window text
      case 18:  // button text
        return palette.color(QPalette::WindowText);
      case 13:  // highlight
        return palette.color(QPalette::Highlight);
      case 14:  // highlighted text
        return palette.color(QPalette::HighlightedText);
      case 15:  // button face
      default: return palette.color(QPalette::Window);
    }
  }
  // Otherwise the bytes are read low to high as red, green, blue. For example, 0x00336699 gives
  // red 0x99, green 0x66 and blue 0x33.
  return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                static_cast<int>((value >> 16) & 0xFFu));
}

namespace {

// Gives a null image for a null collection or missing bytes. QImage::fromData also gives a null
// image when the PNG does not decode.
QImage DecodePng(const TXImageCollection* images, std::string_view name) {
  if (images == nullptr) return QImage();
  const std::span<const std::uint8_t> bytes = images->Bytes(name);
  if (bytes.empty()) return QImage();
  return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
}

// Images being decoded by PrefetchImages, by collection and name. Main thread only.
struct XPrefetched {
  const TXImageCollection* Images;
  std::string Name;
  std::future<QImage> Decoded;
};
// A function-local static, so the list is created on first use.
std::vector<XPrefetched>& Prefetched() {
  static std::vector<XPrefetched> prefetched;
  return prefetched;
}

}  // namespace

// An entry matches only on the same collection pointer and name. get() blocks until the background
// decode finishes. The entry is then erased, so a second request for the same image decodes it
// again on this thread. The function returns right after the erase, which invalidates the
// iterator.
QPixmap ImagePixmap(const TXImageCollection* images, std::string_view name) {
  std::vector<XPrefetched>& prefetched = Prefetched();
  for (auto entry = prefetched.begin(); entry != prefetched.end(); ++entry) {
    if (entry->Images == images && entry->Name == name) {
      const QImage image = entry->Decoded.get();
      prefetched.erase(entry);
      return QPixmap::fromImage(image);
    }
  }
  return QPixmap::fromImage(DecodePng(images, name));
}

// Each name gets its own std::async task. The lambda copies the name into a std::string so the
// task does not depend on the caller's string_view. A name listed twice queues two entries, and
// each is taken once.
void PrefetchImages(const TXImageCollection* images, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    Prefetched().push_back(
        {images, std::string(name),
         std::async(std::launch::async, [images, copied = std::string(name)] { return DecodePng(images, copied); })});
  }
}

// If the chosen image is missing, the other one is used. For a doubled screen, "logo" keeps ratio
// 1. Otherwise, "logo_x2" gets ratio 2 so it draws at half its pixel size.
QPixmap LogoPixmap(const TXImageCollection* images, const XScreenScale& scale) {
  const bool doubled = scale.UsesDoubleLogo();
  QPixmap logo = ImagePixmap(images, doubled ? kLogoImageX2 : kLogoImage);
  if (logo.isNull()) {
    logo = ImagePixmap(images, doubled ? kLogoImage : kLogoImageX2);
    if (!logo.isNull() && !doubled) logo.setDevicePixelRatio(2.0);
  } else if (doubled) {
    logo.setDevicePixelRatio(2.0);
  }
  return logo;
}

}  // namespace kestrom
