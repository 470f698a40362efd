// TXImageCollection: the setup window's named images ("icon", "bg", "logo", "logo_x2"), each a PNG stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/stream.h"

namespace kestrom {

// The names of the images the window and the views show.
inline constexpr std::string_view kIconImage = "icon";       // the window's icon, 32 x 32
inline constexpr std::string_view kBackgroundImage = "bg";   // the window's background, 624 x 410
inline constexpr std::string_view kLogoImage = "logo";       // the views' logo at 96 dpi, 48 x 48
inline constexpr std::string_view kLogoImageX2 = "logo_x2";  // the views' logo at any other dpi, 96 x 96

// An image box: images by name, each kept as the stream of its PNG file. The engine holds one (its Images) for
// the window and the views, which decode what they show; the collection itself knows nothing of pixels.
//
//   TXImageCollection images;
//   images.Add("logo", png_bytes);
//   if (XMemoryStream* logo = images.Find("logo")) { logo->Seek(0, XSeekOrigin::kBeginning); ... }
//
// Names compare exactly. Thread-safety: filled before the window exists and read on the main thread only.
class TXImageCollection {
 public:
  // Adds `png` under `name`, replacing an image of that name.
  void Add(std::string name, std::vector<std::uint8_t> png);
  // The image's stream (its position is the reader's to rewind), or null when there is no such image.
  XMemoryStream* Find(std::string_view name) const;
  // The image's bytes, empty when there is no such image.
  std::span<const std::uint8_t> Bytes(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  std::size_t Count() const { return images_.size(); }

 private:
  struct XNamedImage {
    std::string Name;
    std::unique_ptr<XMemoryStream> Stream;
  };
  std::vector<XNamedImage> images_;
};

}  // namespace kestrom
