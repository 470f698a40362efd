// The setup window's built-in images over the PNG byte arrays generated at build time (images.cmake).
#include "app/setup_images.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom {
namespace internal {
// Defined in the generated icon_32_png.cpp, bg_png.cpp, logo_48_png.cpp and logo_96_png.cpp (embed_pack.cmake).
extern const unsigned char kIconPngBytes[];
extern const std::size_t kIconPngSize;
extern const unsigned char kBackgroundPngBytes[];
extern const std::size_t kBackgroundPngSize;
extern const unsigned char kLogoPngBytes[];
extern const std::size_t kLogoPngSize;
extern const unsigned char kLogoX2PngBytes[];
extern const std::size_t kLogoX2PngSize;
}  // namespace internal

namespace {

struct XEmbeddedImage {
  std::string_view Name;
  const unsigned char* Bytes;
  std::size_t Size;
};

TXImageCollection MakeBuiltInImages() {
  const std::array<XEmbeddedImage, 4> embedded = {{
      {kIconImage, internal::kIconPngBytes, internal::kIconPngSize},
      {kBackgroundImage, internal::kBackgroundPngBytes, internal::kBackgroundPngSize},
      {kLogoImage, internal::kLogoPngBytes, internal::kLogoPngSize},
      {kLogoImageX2, internal::kLogoX2PngBytes, internal::kLogoX2PngSize},
  }};
  TXImageCollection images;
  for (const XEmbeddedImage& image : embedded) {
    images.Add(std::string(image.Name), std::vector<std::uint8_t>(image.Bytes, image.Bytes + image.Size));
  }
  return images;
}

}  // namespace

const TXImageCollection& BuiltInImages() {
  static const TXImageCollection images = MakeBuiltInImages();
  return images;
}

}  // namespace kestrom
