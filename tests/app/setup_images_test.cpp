// Tests of the built-in images: each decodes at its size, and the window's texts stay readable on the background.
#include "app/setup_images.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <gtest/gtest.h>

namespace kestrom {
namespace {

QImage DecodeBuiltIn(std::string_view name) {
  const std::span<const std::uint8_t> png = BuiltInImages().Bytes(name);
  return QImage::fromData(QByteArrayView(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())),
                          "PNG");
}

// The relative luminance of an sRGB colour, as WCAG 2 defines it.
double RelativeLuminance(QRgb rgb) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// The WCAG 2 contrast ratio of two colours, from 1 (none) to 21 (black on white).
double WcagContrast(QRgb a, QRgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SetupImagesTest, HoldsTheFourImagesOnce) {
  const TXImageCollection& images = BuiltInImages();
  EXPECT_EQ(&images, &BuiltInImages());
  EXPECT_EQ(images.Count(), 4u);
  for (std::string_view name : {kIconImage, kBackgroundImage, kLogoImage, kLogoImageX2}) {
    EXPECT_TRUE(images.Has(name)) << name;
  }
}

TEST(SetupImagesTest, EachImageDecodesAtItsSize) {
  struct XCase {
    std::string_view Name;
    int Width;
    int Height;
    bool TransparentCorners;  // false: every pixel opaque
  };
  const XCase cases[] = {
      {kIconImage, 32, 32, true},
      {kBackgroundImage, 624, 410, false},
      {kLogoImage, 48, 48, true},
      {kLogoImageX2, 96, 96, true},
  };
  for (const XCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    const QImage image = DecodeBuiltIn(c.Name);
    ASSERT_FALSE(image.isNull()) << "not a PNG Qt can decode";
    ASSERT_EQ(image.width(), c.Width);
    ASSERT_EQ(image.height(), c.Height);
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (c.TransparentCorners) {
      EXPECT_TRUE(image.hasAlphaChannel());
      for (const QPoint corner :
           {QPoint(0, 0), QPoint(c.Width - 1, 0), QPoint(0, c.Height - 1), QPoint(c.Width - 1, c.Height - 1)}) {
        EXPECT_EQ(qAlpha(argb.pixel(corner)), 0) << "corner " << corner.x() << ", " << corner.y();
      }
    } else {
      int translucent = 0;
      for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) translucent += qAlpha(argb.pixel(x, y)) != 255;
      }
      EXPECT_EQ(translucent, 0) << "pixels that are not opaque";
    }
  }
}

// Every background pixel under each text the picture layout draws must leave that text readable: a WCAG
// contrast ratio of at least 4.5 (level AA for normal text) against the text's colour.
TEST(SetupImagesTest, TextsStayReadableOnTheBackground) {
  struct XCase {
    const char* Text;
    QRect Area;  // in the 624 x 410 client area at 96 dpi
    QRgb Color;
  };
  const XCase cases[] = {
      {"MainTitle", QRect(86, 165, 200, 48), qRgb(0, 0, 0)},
      {"MainSubTitle", QRect(86, 220, 200, 113), qRgb(0, 0, 0)},
      {"WorkingTitle", QRect(340, 220, 246, 80), qRgb(255, 255, 255)},
      {"FinishTitle", QRect(340, 165, 247, 48), qRgb(255, 255, 255)},
  };
  constexpr double kMinimumContrast = 4.5;
  const QImage background = DecodeBuiltIn(kBackgroundImage).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(background.size(), QSize(624, 410));
  for (const XCase& c : cases) {
    SCOPED_TRACE(c.Text);
    ASSERT_TRUE(background.rect().contains(c.Area));
    double worst = 21.0;
    QPoint worst_at;
    for (int y = c.Area.top(); y <= c.Area.bottom(); ++y) {
      for (int x = c.Area.left(); x <= c.Area.right(); ++x) {
        const double ratio = WcagContrast(c.Color, background.pixel(x, y));
        if (ratio < worst) {
          worst = ratio;
          worst_at = QPoint(x, y);
        }
      }
    }
    EXPECT_GE(worst, kMinimumContrast) << "worst pixel (" << worst_at.x() << ", " << worst_at.y() << ") "
                                       << QColor(background.pixel(worst_at)).name().toStdString() << ": ratio "
                                       << worst;
  }
}

TEST(SetupImagesTest, ContrastFormulaMatchesKnownPairs) {
  struct XCase {
    QRgb A;
    QRgb B;
    double Ratio;
  };
  const XCase cases[] = {
      {qRgb(0, 0, 0), qRgb(255, 255, 255), 21.0},
      {qRgb(255, 255, 255), qRgb(255, 255, 255), 1.0},
      {qRgb(255, 255, 255), qRgb(0x76, 0x76, 0x76), 4.54},  // the lightest grey that passes AA on white
      {qRgb(0, 0, 0), qRgb(0xFF, 0, 0), 5.25},
  };
  for (const XCase& c : cases) {
    SCOPED_TRACE(QColor(c.A).name().toStdString() + " on " + QColor(c.B).name().toStdString());
    EXPECT_NEAR(WcagContrast(c.A, c.B), c.Ratio, 0.01);
  }
}

}  // namespace
}  // namespace kestrom
