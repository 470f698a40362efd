// Text and component items: copying and resetting.
#include "install/model/content_items.h"

namespace kestrom {

// There is no self check here. Copying an item onto itself assigns each string to itself, which
// leaves it unchanged, and the base chain then runs as usual.
bool TXUITextItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUITextItem*>(source)) {
    Text = from->Text;
    TextName = from->TextName;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUITextItem::DoClear() {
  TXUICustomItem::DoClear();
  // The base reset sets Section to isNone, so this must come after it. A reset text item therefore
  // reads back as isText.
  Section = isText;
  Text.clear();
  TextName.clear();
}

bool TXUIComponentItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIComponentItem*>(source)) {
    Title = from->Title;
    Description = from->Description;
    Required = from->Required;
    AppIdx = from->AppIdx;
    Idx = from->Idx;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUIComponentItem::DoClear() {
  TXUICustomItem::DoClear();
  // The same ordering applies as for text items: isComponent overrides the base's isNone only
  // because it is set after TXUICustomItem::DoClear.
  Section = isComponent;
  Title.clear();
  Description.clear();
  Required = false;
  AppIdx = 0;
  Idx = 0;
}

}  // namespace kestrom
