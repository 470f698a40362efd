// Stream boxes: assignment between boxes goes through their data objects.
#include "persistence/stream_box.h"

namespace kestrom {

bool TXCustomStreamBox::AssignFrom(Persistent* source) {
  if (auto* box = dynamic_cast<TXCustomStreamBox*>(source)) {
    if (box != this && data_ != nullptr && box->data_ != nullptr) data_->Assign(box->data_.get());
  }
  return TXComponent::AssignFrom(source);
}

}  // namespace kestrom
