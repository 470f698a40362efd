// Version search items: where TXInstall's searches look for an installed copy of the product.
#pragma once

#include <string>

#include "install/model/custom_item.h"
#include "platform/registry.h"

namespace kestrom {

// Base of the search items: the file FileName (expanded) whose version must lie in [FromVersion, ToVersion]
// under Options, and what a match means (Find). Own published properties: FileName, FromVersion, ToVersion,
// Find (optfOld), Options (optcVersion). The display text is empty; executing does nothing (the searches of
// TXInstall read these items).
class TXUICustomSearchVersionItem : public TXUICustomItem {
 public:
  KX_UI_ITEM(TXUICustomSearchVersionItem, TXUICustomItem)

  TXUICustomSearchVersionItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUICustomSearchVersionItem>& p);

  std::string FileName;
  std::string FromVersion;
  std::string ToVersion;
  TXUISearchOptions Find = optfOld;
  TXUISearchCheckOptions Options = optcVersion;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

// A search for the file FileName itself. Section isSearch after a reset.
class TXUIFolderSearchVersionItem : public TXUICustomSearchVersionItem {
 public:
  KX_UI_ITEM(TXUIFolderSearchVersionItem, TXUICustomSearchVersionItem)

  TXUIFolderSearchVersionItem() = default;

 protected:
  void DoClear() override;
};

// A search for FileName in the folder of the file named by the registry value ValueName of KeyName (an
// installed uninstaller's command line). Own published properties: RootID (HKEY_CURRENT_USER), KeyName,
// ValueName, both expanded. Section isSearch after a reset.
class TXUIRegSearchVersionItem : public TXUICustomSearchVersionItem {
 public:
  KX_UI_ITEM(TXUIRegSearchVersionItem, TXUICustomSearchVersionItem)

  TXUIRegSearchVersionItem() = default;

  static void DescribeProperties(XPropertyBuilder<TXUIRegSearchVersionItem>& p) {
    p.Integer("RootID", &TXUIRegSearchVersionItem::RootID).WithDefault(HKEY_CURRENT_USER);
    p.String("KeyName", &TXUIRegSearchVersionItem::KeyName);
    p.String("ValueName", &TXUIRegSearchVersionItem::ValueName);
  }

  HKEY RootID = HKEY_CURRENT_USER;
  std::string KeyName;
  std::string ValueName;

  void ExpandMacros() override;

 protected:
  bool AssignFrom(Persistent* source) override;
  void DoClear() override;
};

}  // namespace kestrom
