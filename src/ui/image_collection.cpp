// TXImageCollection: adding and finding named PNG streams.
#include "ui/image_collection.h"

#include <utility>

namespace kestrom {

// The stream is built before the search, so an existing name has its stream replaced in place and
// keeps its position in images_. The old stream is destroyed, so a pointer that Find returned
// earlier for that name no longer points to a live stream.
void TXImageCollection::Add(std::string name, std::vector<std::uint8_t> png) {
  auto stream = std::make_unique<XMemoryStream>(std::move(png));
  for (XNamedImage& image : images_) {
    if (image.Name == name) {
      image.Stream = std::move(stream);
      return;
    }
  }
  images_.push_back({std::move(name), std::move(stream)});
}

// This is a linear search in insertion order, and names must match exactly.
XMemoryStream* TXImageCollection::Find(std::string_view name) const {
  for (const XNamedImage& image : images_) {
    if (image.Name == name) return image.Stream.get();
  }
  return nullptr;
}

std::span<const std::uint8_t> TXImageCollection::Bytes(std::string_view name) const {
  const XMemoryStream* stream = Find(name);
  if (stream == nullptr) return {};
  return {stream->Bytes().data(), stream->Bytes().size()};
}

}  // namespace kestrom
