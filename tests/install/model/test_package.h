// A small real install package for the damage tests: built in memory and saved with the install filer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/model/file_items.h"
#include "install/model/folder_items.h"
#include "install/model/install.h"
#include "install/model/install_filer.h"
#include "install/model/registry_items.h"
#include "persistence/filer.h"

namespace kestrom::testing {

// An application, a folder, three files (one 20,000 bytes, one short, one empty), a registry value and a top
// image.
inline XOwned<TXInstall> MakeTestPackage() {
  XOwned<TXInstall> package(XCreate<TXInstall>());
  package->SetLgID(9);
  package->MainAppItem();
  const std::vector<std::uint8_t> image = {0x89, 'P', 'N', 'G', 1, 2, 3};
  package->Design().TopImage().DataStream().WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
  auto* folder = XCreate<TXUIFolderItem>();
  folder->FolderName = "<install>";
  package->Items().Add(folder);
  std::vector<std::uint8_t> patterned(20000);
  for (std::size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  const std::vector<std::vector<std::uint8_t>> contents = {patterned, {'r', 'e', 'a', 'd', 'm', 'e'}, {}};
  const char* names[] = {"<install>orvel.bin", "<install>readme.txt", "<install>empty.txt"};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto* file = XCreate<TXUIFileItem>();
    file->FileName = names[i];
    file->Data().DataStream().WriteBuffer(contents[i].data(), static_cast<std::int64_t>(contents[i].size()));
    package->Items().Add(file);
  }
  auto* value = XCreate<TXUIRegValItem>();
  value->KeyName = "Software\\Orvel";
  value->ValueName = "Folder";
  value->Value = "<install>";
  package->Items().Add(value);
  return package;
}

// The bytes the install filer saves for `package`; empty when saving failed.
inline std::vector<std::uint8_t> SavePackage(TXInstall& package) {
  XOwned<TXInstallFiler> filer(XCreate<TXInstallFiler>());
  filer->Prepare(&package, 0, TXFilerOptions{});
  XMemoryStream stream;
  if (!filer->SaveToStream(stream, nullptr, false)) return {};
  return stream.Bytes();
}

}  // namespace kestrom::testing
