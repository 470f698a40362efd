// What the window, the views and the dialogs share: scaling by the screen's dpi, fonts, colours and images.
#pragma once

#include <initializer_list>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QPixmap>

#include "install/model/design_object.h"

class QPalette;
class QWidget;

namespace kestrom {

class TXImageCollection;

// The screen a widget shows on, as the layouts need it. Sizes in the layouts are given at 96 dpi; Qt draws
// every logical pixel with DevicePixelRatio device pixels, so a layout scales its sizes by LogicalDpi / 96 only
// (Scaled), and the effective resolution is LogicalDpi x DevicePixelRatio.
struct XScreenScale {
  double LogicalDpi = 96;
  double DevicePixelRatio = 1;

  // The scale of the screen `widget` shows on (the primary screen for null or a widget not yet placed).
  static XScreenScale Of(const QWidget* widget);
  // n at 96 dpi in logical pixels: n x LogicalDpi / 96, rounded half away from zero.
  int Scaled(int n) const;
  // The effective resolution, rounded.
  int EffectiveDpi() const;
  // Whether the views show "logo_x2" in place of "logo": whenever the effective resolution is not 96 dpi.
  bool UsesDoubleLogo() const { return EffectiveDpi() != 96; }
};

// Gives `widget` the geometry (left, top, width, height) given at 96 dpi, scaled by `scale`.
void PlaceScaled(QWidget* widget, const XScreenScale& scale, int left, int top, int width, int height);

// The program's font: the system's sans-serif family, `pixel_height` pixels high at 96 dpi (the layouts' font
// heights; scaled like every size by the primary screen's dpi), bold or not. The whole program uses this one
// family so that every machine renders the same.
QFont UiFont(int pixel_height, bool bold = false);

// The program's look for the running QApplication: the Fusion style (the same on every desktop) and the program's
// font, 11 pixels high at 96 dpi. Main thread.
void ApplyProgramLook();

// `color` as Qt draws it: a system colour (high byte 0xFF, low byte the system colour's number) from
// `palette`, else 0x00BBGGRR.
QColor ToQColor(TColor color, const QPalette& palette);

// The image `name` of `images`, decoded; a null pixmap when there is no such image or it does not decode. An
// image that PrefetchImages is decoding is taken from there (waiting for it if need be), once. Main thread.
QPixmap ImagePixmap(const TXImageCollection* images, std::string_view name);

// Starts decoding the images `names` of `images` on another thread, so that the start-up's other work (Qt's
// fonts, the wizard) runs meanwhile on the other core; ImagePixmap picks the results up. Call it once the
// QApplication exists (decoding uses Qt's image readers, which the application sets up). `images` must outlive
// the decoding. Main thread.
void PrefetchImages(const TXImageCollection* images, std::initializer_list<std::string_view> names);

// The views' logo for the screen `scale` describes: "logo_x2" drawn at half its size when UsesDoubleLogo,
// else "logo"; falls back to the other one when the chosen image is missing.
QPixmap LogoPixmap(const TXImageCollection* images, const XScreenScale& scale);

}  // namespace kestrom
