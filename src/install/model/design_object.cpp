// The window design: its owned image, copying and resetting.
#include "install/model/design_object.h"

namespace kestrom {

void TXUIDesignObject::InitDefaults() {
  TXPersistent::InitDefaults();
  // top_image_ is created only here. AssignFrom and DoClear dereference it without a null check.
  top_image_ = XMakeOwned<TXImageObject>();
}

bool TXUIDesignObject::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIDesignObject*>(source); from != nullptr && from != this) {
    top_color1_ = from->top_color1_;
    top_color2_ = from->top_color2_;
    font_color_ = from->font_color_;
    shadow_color_ = from->shadow_color_;
    // The source image is copied into this design's own image object; the two designs never share
    // one.
    top_image_->Assign(from->top_image_.get());
  }
  return TXPersistent::AssignFrom(source);
}

void TXUIDesignObject::DoClear() {
  TXPersistent::DoClear();
  top_color1_ = 0;
  top_color2_ = 0;
  font_color_ = 0;
  shadow_color_ = 0;
  // Clear resets the image object but keeps it, so TopImage() stays valid after a reset.
  top_image_->Clear();
}

}  // namespace kestrom
