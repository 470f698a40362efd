// Registers the install package and item classes by name.
#include "install/model/model_classes.h"

#include "install/model/custom_ui.h"
#include "install/model/install.h"
#include "install/model/items.h"
#include "persistence/object_document.h"

namespace kestrom {

// Every class that a package, an uninstall log or an item list may name in storage needs a call
// here, so each new item class needs one added.
void RegisterInstallModelClasses() {
  RegisterPersistenceClasses();

  // The package's parts come before TXCustomUI, TXInstall and TXUndo; each call registers exactly
  // one class.
  XRegisterClass<TXImageObject>();
  XRegisterClass<TXUIDesignObject>();
  XRegisterClass<TXStringItem>();
  XRegisterClass<TXStringCollection>();
  XRegisterClass<TXUIAppItem>();
  XRegisterClass<TXUIAppCollection>();
  XRegisterClass<TXCustomUI>();
  XRegisterClass<TXInstall>();
  XRegisterClass<TXUndo>();

  // Base classes such as TXUICustomItem, TXUICustomFileItem and TXUICustomRegItem are registered
  // alongside their concrete descendants.
  XRegisterClass<TXUICustomItem>();
  XRegisterClass<TXUITextItem>();
  XRegisterClass<TXUIComponentItem>();
  XRegisterClass<TXUIFolderItem>();
  XRegisterClass<TXUIDelFolderItem>();
  XRegisterClass<TXUICustomFileItem>();
  XRegisterClass<TXUIFileItem>();
  XRegisterClass<TXUITextFileItem>();
  XRegisterClass<TXUICopyFileItem>();
  XRegisterClass<TXUIDelFileItem>();
  XRegisterClass<TXUICustomFilesItem>();
  XRegisterClass<TXUICopyFilesItem>();
  XRegisterClass<TXUIDelFilesItem>();
  XRegisterClass<TXUIRenameFileItem>();
  XRegisterClass<TXUIRenameFilesItem>();
  XRegisterClass<TXUICustomGroupItem>();
  XRegisterClass<TXUIGroupItem>();
  XRegisterClass<TXUIDelGroupItem>();
  XRegisterClass<TXUIIconItem>();
  XRegisterClass<TXUIDelIconItem>();
  XRegisterClass<TXUICustomXIniItem>();
  XRegisterClass<TXUIXIniItem>();
  XRegisterClass<TXUIDelXIniItem>();
  XRegisterClass<TXUICustomRegItem>();
  XRegisterClass<TXUIRegKeyItem>();
  XRegisterClass<TXUIDelRegKeyItem>();
  XRegisterClass<TXUICustomRegValItem>();
  XRegisterClass<TXUIRegValItem>();
  XRegisterClass<TXUIDelRegValItem>();
  XRegisterClass<TXUIExecuteItem>();
  XRegisterClass<TXUISysParametersItem>();
  XRegisterClass<TXUISysProfilesItem>();
  XRegisterClass<TXUIMessageItem>();
  XRegisterClass<TXUICustomSearchVersionItem>();
  XRegisterClass<TXUIFolderSearchVersionItem>();
  XRegisterClass<TXUIRegSearchVersionItem>();
}

}  // namespace kestrom
