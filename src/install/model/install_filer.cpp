// The install filer group's top image and file data, and the install and uninstall filers.
#include "install/model/install_filer.h"

#include "core/error.h"
#include "install/model/custom_ui.h"
#include "install/model/design_object.h"
#include "install/model/file_items.h"
#include "install/model/install.h"
#include "persistence/data_index.h"
#include "persistence/error_codes.h"
#include "persistence/filer_items.h"
#include "persistence/object_document.h"
#include "persistence/qstream.h"

namespace kestrom {

namespace {

// Name of the group that files the TXCustomUI root and its items. kFileDataEntry below has the
// same text but names a datum in the data index, which is a different role.
constexpr const char* kGroupName = "Data";
constexpr const char* kTopImageEntry = "TopImage";
constexpr const char* kFileDataEntry = "Data";

void Step(TXProgress* progress) {
  if (progress != nullptr) progress->Step();
}

// Why the opened `container` is not an uninstall log; empty when it is one.
std::string NotALogBecause(TXRStream& container) {
  // A log's file record must carry no identity: Kind, AppID, AppVer, Value4 and Value5 all zero,
  // and Name starting with a zero byte. Any other value refuses the container before its group is
  // read.
  const TXRFileRec& identity = container.FileInfo();
  if (identity.Kind != 0 || identity.AppID != 0 || identity.AppVer != 0 || identity.Value4 != 0 ||
      identity.Value5 != 0 || identity.Name[0] != 0) {
    const std::string name = DecodeName(identity.Name);
    return "its file record carries the identity of another kind of file (Kind " + std::to_string(identity.Kind) +
           (name.empty() ? std::string() : ", name \"" + name + "\"") + ")";
  }
  // Item 0 of header 0 in the group holds the main object; only that one item is read here.
  XDocumentBuffer document;
  if (!container.ReadItem(kGroupName, 0, document, 0)) {
    return std::string("it holds no main object in a group \"") + kGroupName + "\"";
  }
  document.SetPosition(0);
  // Decoding only serves to tell the root's class; the owner frees the object when the function
  // returns.
  const XOwned<RootObject> root(TXObjectComponent::CreateFromDocument(document));
  if (root == nullptr) return "its main object is not one this program knows";
  if (dynamic_cast<TXUndo*>(root.get()) != nullptr) return std::string();
  return std::string("its main object is a ") + root->ClassName() +
         (dynamic_cast<TXInstall*>(root.get()) != nullptr ? " (an install package)" : "");
}

}  // namespace

// The data index is forced on even when the save options left it off, and is then numbered from
// ObjectDataBase(); an index that is already enabled keeps its base. Its own language is set to 0
// on every write.
bool TXInstallFilerGroup::BeforeWriteObject() {
  if (!TXRStreamFilerGroup::BeforeWriteObject()) return false;
  TXDataIndex& index = DataIndex();
  if (!index.Enabled()) {
    index.SetEnabled(true);
    index.DataIndex().SetBaseIdx(ObjectDataBase());
  }
  index.SetLgID(0);
  // Only a TXCustomUI root gets a TopImage entry, tagged with the UI's language.
  if (auto* ui = dynamic_cast<TXCustomUI*>(Obj())) {
    index.DataIndex().Add(kTopImageEntry, "")->SetLgID(ui->LgID());
  }
  // The entry count covers the base entries plus the index entries: a base of 2 and one TopImage
  // entry give 3.
  SetEntryCount(ObjectDataBase() + index.DataIndex().Count());
  return true;
}

// The image goes after the base class's data as one more item, under the compressed id
// kInstallIdTopImage; a root that is not a TXCustomUI adds nothing and succeeds.
bool TXInstallFilerGroup::SaveObjectData(TXRStream& container, TXProgress* progress) {
  if (!TXRStreamFilerGroup::SaveObjectData(container, progress)) return false;
  auto* ui = dynamic_cast<TXCustomUI*>(Obj());
  if (ui == nullptr) return true;
  try {
    XStream& image = ui->Design().TopImage().DataStream();
    image.SetPosition(0);
    const bool ok = container.WriteItem(kInstallIdTopImage, image);
    Step(progress);
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

// The TopImage entry is looked up by name in the loaded data index, not assumed at a fixed
// position. A container without one leaves the current image untouched and still succeeds.
bool TXInstallFilerGroup::LoadObjectData(TXRStream& container, TXProgress* progress) {
  if (!TXRStreamFilerGroup::LoadObjectData(container, progress)) return false;
  auto* ui = dynamic_cast<TXCustomUI*>(Obj());
  if (ui == nullptr) return true;
  try {
    TXDataIndexCollection& entries = DataIndex().DataIndex();
    for (std::int32_t i = 0; i < entries.Count(); ++i) {
      if (entries[i]->Name() != kTopImageEntry) continue;
      XMemoryStream& image = ui->Design().TopImage().DataStream();
      // Cleared first so that no bytes of an earlier image survive; the size is then set from what
      // was read. If several entries carry the name, the last one read wins.
      image.Clear();
      if (!container.ReadItem(Name(), 0, image, entries[i]->Idx())) return false;
      image.SetPosition(0);
      ui->Design().TopImage().SetSize(image.Size());
    }
    Step(progress);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The item counterpart of BeforeWriteObject, numbered from ItemDataBase(). Only TXUIFileItem items
// get a Data entry, always with language 0.
bool TXInstallFilerGroup::BeforeWriteItem(RootObject* item) {
  if (!TXRStreamFilerGroup::BeforeWriteItem(item)) return false;
  TXDataIndex& index = DataIndex();
  if (!index.Enabled()) {
    index.SetEnabled(true);
    index.DataIndex().SetBaseIdx(ItemDataBase());
  }
  index.SetLgID(0);
  if (dynamic_cast<TXUIFileItem*>(item) != nullptr) index.DataIndex().Add(kFileDataEntry, "")->SetLgID(0);
  SetEntryCount(ItemDataBase() + index.DataIndex().Count());
  return true;
}

bool TXInstallFilerGroup::SaveItemData(TXRStream& container, RootObject* item, TXProgress* progress) {
  if (!TXRStreamFilerGroup::SaveItemData(container, item, progress)) return false;
  auto* file = dynamic_cast<TXUIFileItem*>(item);
  if (file == nullptr) return true;
  try {
    bool ok = false;
    // A non-empty location means that LoadItemData left the bytes in their package, and they are
    // copied from there.
    if (const XItemLocation& location = file->Data().Location(); !location.Empty()) {
      // Bytes left in their package go across as they are stored, never held in memory whole.
      XItemStoredStream stored(location);
      // The id's sign follows the stored form: negative for compressed bytes, positive for raw
      // ones. The stored CRC and size go along with the bytes.
      ok = container.WriteStoredItem(location.Compressed ? kInstallIdFileData : -kInstallIdFileData, location.CRC,
                                     stored, location.StoredSize, nullptr);
    } else {
      XStream& data = file->Data().DataStream();
      data.SetPosition(0);
      ok = container.WriteItem(kInstallIdFileData, data);
    }
    Step(progress);
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

bool TXInstallFilerGroup::LoadItemData(TXRStream& container, RootObject* item, std::int32_t header_index,
                                       TXProgress* progress) {
  if (!TXRStreamFilerGroup::LoadItemData(container, item, header_index, progress)) return false;
  auto* file = dynamic_cast<TXUIFileItem*>(item);
  if (file == nullptr) return true;
  try {
    XMemoryStream& data = file->Data().DataStream();
    data.Clear();
    // Any position not above 0 counts as no file data: DataItem becomes 0 and nothing is read.
    const std::int32_t position = DataIndex().DataIndex().IdxOf(kFileDataEntry);
    file->DataItem = static_cast<std::uint16_t>(position > 0 ? position : 0);
    const auto* filer = dynamic_cast<const TXRStreamFiler*>(Filer());
    // When the filer has an ItemSource, only the item's location is recorded and tied to that
    // source. Without one, the bytes are read into memory.
    if (position > 0 && filer != nullptr && filer->ItemSource() != nullptr) {
      XItemLocation location;
      if (!container.LocateItem(Name(), header_index, position, location)) return false;
      location.Source = filer->ItemSource();
      file->Data().SetLocation(std::move(location));
    } else if (position > 0 && !container.ReadItem(Name(), header_index, data, position)) {
      return false;
    }
    // In the location case the memory stream stays empty after the Clear above; either way it ends
    // at position 0.
    data.SetPosition(0);
    Step(progress);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TXInstallFiler::TXInstallFiler() {
  SetContainerClass([]() -> TXRStream* { return XCreate<TXQStream>(); });
  SetStrict(true);
}

void TXInstallFiler::Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(obj, mode, options);
  // Only a TXCustomUI root gets the Data group; any other root is filed with the base class's
  // groups alone.
  if (auto* ui = dynamic_cast<TXCustomUI*>(obj)) {
    AddGroup<TXInstallFilerGroup>(kGroupName, ui, FilerItemsOf(ui->Items()));
  }
}

TXUninstallFiler::TXUninstallFiler() {
  SetContainerClass([]() -> TXRStream* { return XCreate<TXQStream>(); });
  SetStrict(false);
}

void TXUninstallFiler::Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(obj, mode, options);
  if (auto* ui = dynamic_cast<TXCustomUI*>(obj)) {
    AddGroup<TXInstallFilerGroup>(kGroupName, ui, FilerItemsOf(ui->Items()));
  }
}

bool LoadPackage(std::shared_ptr<XStream> stream, TXInstall& package, TXProgress* progress) {
  return LoadObjectLeavingData(std::move(stream), &NewFiler<TXInstallFiler>, &package, progress);
}

bool LoadPackageFile(const std::string& path, TXInstall& package, TXProgress* progress) {
  return LoadObjectFileLeavingData(path, &NewFiler<TXInstallFiler>, &package, progress);
}

bool LoadUninstallLog(XStream& stream, TXUndo& log) {
  std::string refusal;
  try {
    XOwned<TXQStream> container(XCreate<TXQStream>());
    if (!container->Open(ofReadable, &stream)) return false;  // not a container: its code and text are recorded
    // The probe opens its own container over the same stream and reads only the file record and
    // the main object.
    refusal = NotALogBecause(*container);
  } catch (const std::exception& error) {
    ThreadErrorData().SetError(kErrorRead, 0, false, error.what());
    return false;
  }
  if (!refusal.empty()) {
    // A refusal is recorded under kErrorCrcMismatch, with the reason after a fixed prefix.
    ThreadErrorData().SetError(kErrorCrcMismatch, 0, false, "not an uninstall log: " + refusal);
    return false;
  }
  // The probe moved the stream, so it is rewound before the real load.
  stream.SetPosition(0);
  return LoadObjectFromStream(stream, &NewFiler<TXUninstallFiler>, &log);
}

}  // namespace kestrom
