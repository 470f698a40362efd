// Shared helpers of the install model tests: class registration, a clean install state, property access by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/published.h"
#include "install/model/custom_item.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"

namespace kestrom::testing {

// Registers the model's classes and gives every test a freshly reset install state in English.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterInstallModelClasses();
    ResetInstallState();
    InstallState().InstallLgID = 9;
  }
  void TearDown() override { ResetInstallState(); }
};

// Every item class name, from TXUICustomItem to TXUIRegSearchVersionItem.
inline const std::vector<std::string>& ItemClassNames() {
  // Packed by hand, as clang-format 14 gives each name its own line.
  // clang-format off
  static const std::vector<std::string> names = {
      "TXUICustomItem", "TXUITextItem", "TXUIComponentItem", "TXUIFolderItem", "TXUIDelFolderItem",
      "TXUICustomFileItem", "TXUIFileItem", "TXUITextFileItem", "TXUICopyFileItem", "TXUIDelFileItem",
      "TXUICustomFilesItem", "TXUICopyFilesItem", "TXUIDelFilesItem", "TXUIRenameFileItem", "TXUIRenameFilesItem",
      "TXUICustomGroupItem", "TXUIGroupItem", "TXUIDelGroupItem", "TXUIIconItem", "TXUIDelIconItem",
      "TXUICustomXIniItem", "TXUIXIniItem", "TXUIDelXIniItem", "TXUICustomRegItem", "TXUIRegKeyItem",
      "TXUIDelRegKeyItem", "TXUICustomRegValItem", "TXUIRegValItem", "TXUIDelRegValItem", "TXUIExecuteItem",
      "TXUISysParametersItem", "TXUISysProfilesItem", "TXUIMessageItem", "TXUICustomSearchVersionItem",
      "TXUIFolderSearchVersionItem", "TXUIRegSearchVersionItem"};
  // clang-format on
  return names;
}

// A new item of the registered class `name`; fails the test when there is none.
inline XOwned<TXUICustomItem> NewItem(const std::string& name) {
  RootObject* made = XClassRegistry::Create(name);
  auto* item = dynamic_cast<TXUICustomItem*>(made);
  if (item == nullptr) {
    XFree(made);
    ADD_FAILURE() << name << " is not a registered item class";
    return nullptr;
  }
  return XOwned<TXUICustomItem>(item);
}

// The published property `name` of `item`; fails the test when there is none.
inline const XPropertyInfo& Property(const TXUICustomItem& item, const std::string& name) {
  const XPropertyInfo* info = item.PublishedProperties().Find(name);
  if (info == nullptr) {
    ADD_FAILURE() << item.ClassName() << " has no property " << name;
    static const XPropertyInfo none;
    return none;
  }
  return *info;
}

inline std::int64_t OrdinalOf(const TXUICustomItem& item, const std::string& name) {
  const XPropertyInfo& info = Property(item, name);
  return info.GetOrdinal ? info.GetOrdinal(item) : -1;
}

inline std::string StringOf(const TXUICustomItem& item, const std::string& name) {
  const XPropertyInfo& info = Property(item, name);
  return info.GetString ? info.GetString(item) : std::string("<no such string>");
}

inline void SetString(TXUICustomItem& item, const std::string& name, const std::string& value) {
  const XPropertyInfo& info = Property(item, name);
  if (info.SetString) info.SetString(item, value);
}

}  // namespace kestrom::testing
