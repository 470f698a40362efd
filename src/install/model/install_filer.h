// The install and uninstall filers: packages and uninstall logs in record-stream containers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "persistence/filer.h"
#include "persistence/filer_group.h"

namespace kestrom {

class TXInstall;
class TXUndo;

// Item ids of the install group's own data (negative: stored compressed).
inline constexpr std::int32_t kInstallIdTopImage = -1001;  // Design.TopImage's bytes
inline constexpr std::int32_t kInstallIdFileData = -2;     // a file item's bytes

// The group "Data" of a package or uninstall log: the TXCustomUI root with its item list, plus the design's top
// image (datum "TopImage" of the root, item 2 of header 0) and every file item's bytes (datum "Data", item 3 of
// its header). The data index is always written, whatever the save options say.
// Thread-safety: one thread at a time, with its filer.
class TXInstallFilerGroup : public TXRStreamFilerGroup {
 public:
  KX_CLASS(TXInstallFilerGroup, TXRStreamFilerGroup)

  bool BeforeWriteObject() override;
  bool SaveObjectData(TXRStream& container, TXProgress* progress) override;
  bool LoadObjectData(TXRStream& container, TXProgress* progress) override;
  bool BeforeWriteItem(RootObject* item) override;
  bool SaveItemData(TXRStream& container, RootObject* item, TXProgress* progress) override;
  bool LoadItemData(TXRStream& container, RootObject* item, std::int32_t header_index, TXProgress* progress) override;
};

// Reads and writes install packages (TXInstall). Strict (see TXRStreamFiler): a package loads only when every
// record, table, data index and item it refers to is intact and its container ends with an end record;
// otherwise loading fails with the container's code (41, 44, 46 or 47) and a text naming the fault, because a
// damaged or cut download must never install half a product.
class TXInstallFiler : public TXRStreamFiler {
 public:
  KX_CLASS(TXInstallFiler, TXRStreamFiler)
  TXInstallFiler();
  void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override;
};

// Reads and writes uninstall logs (TXUndo). Not strict: a log cut after its last complete header still loads,
// so that what it records can be undone.
class TXUninstallFiler : public TXRStreamFiler {
 public:
  KX_CLASS(TXUninstallFiler, TXRStreamFiler)
  TXUninstallFiler();
  void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override;
};

// Loads an install package from `stream` (from its start) with the install filer, leaving each file item's bytes
// in the stream: the items share it and read their data, inflated and checked, only when they write their file.
// False with the container's code recorded (as LoadObjectFromStream).
bool LoadPackage(std::shared_ptr<XStream> stream, TXInstall& package, TXProgress* progress = nullptr);
// The same for a package file, opened for reading (nobody may write it meanwhile) and kept open by the items.
bool LoadPackageFile(const std::string& path, TXInstall& package, TXProgress* progress = nullptr);

// Loads an uninstall log from `stream` (from its start) with the uninstall filer, but only a container that is
// one. Packages, logs and language packs share the container format; a log is told by two things: its file
// record carries no identity (a language pack's carries Kind 100 and the name "Language"), and the main object
// of its group "Data" was saved as a TXUndo (a package's is a TXInstall). Anything else is refused after reading
// only the file record and that main object, before any item: false with code 41 and a text saying what the
// container holds instead. A log that passes loads as with LoadObjectFromStream.
bool LoadUninstallLog(XStream& stream, TXUndo& log);

}  // namespace kestrom
