// Version search items: published properties, copying, resetting and expansion.
#include "install/model/search_items.h"

#include "install/model/item_internal.h"

namespace kestrom {

// The defaults given to Find and Options are the same values DoClear resets them to, so change
// both places together; the three strings carry no default.
void TXUICustomSearchVersionItem::DescribeProperties(XPropertyBuilder<TXUICustomSearchVersionItem>& p) {
  p.String("FileName", &TXUICustomSearchVersionItem::FileName);
  p.String("FromVersion", &TXUICustomSearchVersionItem::FromVersion);
  p.String("ToVersion", &TXUICustomSearchVersionItem::ToVersion);
  p.Enum("Find", XEnumTypeOf<TXUISearchOptions>(), &TXUICustomSearchVersionItem::Find).WithDefault(optfOld);
  p.Enum("Options", XEnumTypeOf<TXUISearchCheckOptions>(), &TXUICustomSearchVersionItem::Options)
      .WithDefault(optcVersion);
}

// Only FileName is expanded after the base fields; FromVersion and ToVersion are kept as typed.
void TXUICustomSearchVersionItem::ExpandMacros() {
  TXUICustomItem::ExpandMacros();
  internal::ExpandField(FileName);
}

bool TXUICustomSearchVersionItem::AssignFrom(Persistent* source) {
  // Own fields are copied only when the source is this class or a descendant; any other source
  // still goes to the base copy, whose result is returned.
  if (auto* from = dynamic_cast<TXUICustomSearchVersionItem*>(source)) {
    FileName = from->FileName;
    FromVersion = from->FromVersion;
    ToVersion = from->ToVersion;
    Find = from->Find;
    Options = from->Options;
  }
  return TXUICustomItem::AssignFrom(source);
}

void TXUICustomSearchVersionItem::DoClear() {
  TXUICustomItem::DoClear();
  FileName.clear();
  FromVersion.clear();
  ToVersion.clear();
  Find = optfOld;
  Options = optcVersion;
}

void TXUIFolderSearchVersionItem::DoClear() {
  TXUICustomSearchVersionItem::DoClear();
  // Set after the base reset, so isSearch is the value left.
  Section = isSearch;
}

void TXUIRegSearchVersionItem::ExpandMacros() {
  TXUICustomSearchVersionItem::ExpandMacros();
  internal::ExpandField(KeyName);
  internal::ExpandField(ValueName);
}

// Root, key and value name are copied from a registry search source before the base copies the
// search fields.
bool TXUIRegSearchVersionItem::AssignFrom(Persistent* source) {
  if (auto* from = dynamic_cast<TXUIRegSearchVersionItem*>(source)) {
    RootID = from->RootID;
    KeyName = from->KeyName;
    ValueName = from->ValueName;
  }
  return TXUICustomSearchVersionItem::AssignFrom(source);
}

void TXUIRegSearchVersionItem::DoClear() {
  TXUICustomSearchVersionItem::DoClear();
  Section = isSearch;
  // HKEY_CURRENT_USER, the same value DescribeProperties gives as RootID's default.
  RootID = HKEY_CURRENT_USER;
  KeyName.clear();
  ValueName.clear();
}

}  // namespace kestrom
