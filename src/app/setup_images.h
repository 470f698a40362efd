// The setup window's built-in images: the PNGs rendered from src/app/images at build time.
#pragma once

#include "ui/image_collection.h"

namespace kestrom {

// The setup window's images, built from src/app/images at build time: "icon" (32 x 32), "bg" (624 x 410),
// "logo" (48 x 48) and "logo_x2" (96 x 96), each a PNG stream. Filled once, on first use. Main thread only.
const TXImageCollection& BuiltInImages();

}  // namespace kestrom
