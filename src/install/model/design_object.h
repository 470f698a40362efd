// The setup window's design carried by a package: top band colours, title colours and the top image.
#pragma once

#include <cstdint>

#include "persistence/stream_object.h"

namespace kestrom {

// A colour as the toolkit stores it: 0x00BBGGRR, or a negative system colour.
using TColor = std::int32_t;

// An image held as a stream object with its picture size: DataClass names the format ("TPngImage").
// Thread-safety: one thread at a time.
class TXImageObject : public TXCustomSizeStreamObject {
 public:
  KX_CLASS(TXImageObject, TXCustomSizeStreamObject)

  TXImageObject() = default;
};

// The colours and top image of the setup window. Published: TopColor1, TopColor2, FontColor, ShadowColor
// (always written; 0 after a reset) and TopImage (owned, created with the object; reset and copied with it).
// Thread-safety: one thread at a time.
class TXUIDesignObject : public TXPersistent {
 public:
  KX_CLASS(TXUIDesignObject, TXPersistent)

  TXUIDesignObject() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIDesignObject>& p) {
    p.Integer("TopColor1", &TXUIDesignObject::top_color1_);
    p.Integer("TopColor2", &TXUIDesignObject::top_color2_);
    p.Integer("FontColor", &TXUIDesignObject::font_color_);
    p.Integer("ShadowColor", &TXUIDesignObject::shadow_color_);
    p.Object("TopImage", &TXUIDesignObject::top_image_);
  }

  TColor TopColor1() const { return top_color1_; }
  void SetTopColor1(TColor value) { top_color1_ = value; }
  TColor TopColor2() const { return top_color2_; }
  void SetTopColor2(TColor value) { top_color2_ = value; }
  TColor FontColor() const { return font_color_; }
  void SetFontColor(TColor value) { font_color_ = value; }
  TColor ShadowColor() const { return shadow_color_; }
  void SetShadowColor(TColor value) { shadow_color_ = value; }
  TXImageObject& TopImage() { return *top_image_; }
  const TXImageObject& TopImage() const { return *top_image_; }

 protected:
  void InitDefaults() override;
  // Copies the colours and the image from another design.
  bool AssignFrom(Persistent* source) override;
  // Colours 0, image cleared.
  void DoClear() override;

 private:
  TColor top_color1_ = 0;
  TColor top_color2_ = 0;
  TColor font_color_ = 0;
  TColor shadow_color_ = 0;
  XOwned<TXImageObject> top_image_;
};

}  // namespace kestrom
