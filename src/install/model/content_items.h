// Items that carry package content rather than actions: texts (TXUITextItem) and components (TXUIComponentItem).
#pragma once

#include <cstdint>
#include <string>

#include "install/model/custom_item.h"

namespace kestrom {

// A named text of the package for one language, found by TXInstall::FindText (text file items and pages use
// it). Own published properties: Text, TextName. Section isText after a reset. Executing it does nothing.
class TXUITextItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUITextItem, TXUICustomItem)

  TXUITextItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUITextItem>& p) {
    p.String("Text", &TXUITextItem::Text);
    p.String("TextName", &TXUITextItem::TextName);
  }

  std::string Text;
  std::string TextName;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// A selectable component shown on the components page under its application (AppIdx); Idx is the bit it sets
// in SelectedComponents. Own published properties: Title, Description, Required (false), AppIdx (0), Idx (0).
// Section isComponent after a reset. Executing it does nothing.
class TXUIComponentItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUIComponentItem, TXUICustomItem)

  TXUIComponentItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIComponentItem>& p) {
    p.String("Title", &TXUIComponentItem::Title);
    p.String("Description", &TXUIComponentItem::Description);
    p.Boolean("Required", &TXUIComponentItem::Required).WithDefault(0);
    p.Integer("AppIdx", &TXUIComponentItem::AppIdx).WithDefault(0);
    p.Integer("Idx", &TXUIComponentItem::Idx).WithDefault(0);
  }

  std::string Title;
  std::string Description;
  bool Required = false;
  std::uint8_t AppIdx = 0;
  std::uint8_t Idx = 0;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

}  // namespace kestrom
