// The filer: its load and save operations, the record-stream filer, and the class-level operations.
#include "persistence/filer.h"

#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "persistence/data_index.h"
#include "persistence/error_codes.h"
#include "persistence/filer_internal.h"
#include "persistence/qstream.h"
#include "platform/file_stream.h"

namespace kestrom {

using filer_internal::ChildProgress;
using filer_internal::Conclude;
using filer_internal::FinishProgress;
using filer_internal::RunOperation;
using filer_internal::SetProgressMax;
using filer_internal::StepProgress;

namespace {

bool FileExists(const std::string& file_name) {
  std::error_code error;
  return std::filesystem::exists(file_name, error);
}

// `file_name` opened for loading (others may read, nobody may write); null with 4 and the reason recorded.
std::unique_ptr<XFileStream> OpenForLoading(const std::string& file_name) {
  std::string reason;
  int system_error = 0;
  std::unique_ptr<XFileStream> file =
      XFileStream::Open(file_name, XFileMode::kOpenRead, XFileShare::kDenyWrite, &reason, &system_error);
  if (file == nullptr) ThreadErrorData().SetError(kErrorFileOpen, system_error, false, reason);
  return file;
}

}  // namespace

// ---- TXFiler ----

TXFiler::TXFiler() { RegisterFilerClasses(); }
TXFiler::~TXFiler() = default;

bool TXFiler::BeforeLoad() { return true; }
bool TXFiler::AfterLoad() { return true; }
bool TXFiler::BeforeSave() { return true; }
bool TXFiler::AfterSave() { return true; }

void TXFiler::Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) {
  obj_ = obj;
  mode_ = mode;
  options_ = options;
  groups_.Clear();
}

TXFilerGroup* TXFiler::AddGroup(TXFilerGroupClass group_class, const std::string& name, RootObject* obj,
                                std::unique_ptr<XFilerItemList> items) {
  TXFilerGroup* group = group_class();
  groups_.Add(group);
  if (!name.empty()) group->SetName(name);
  group->SetObj(obj);
  group->SetItems(std::move(items));
  group->SetFiler(this);
  return group;
}

// Chooses the load by load_mode_; mode 0 first empties the item lists of groups whose BeforeClear
// agrees and that have a list, so loaded items replace the old ones instead of joining them.
bool TXFiler::LoadByMode(XStream& stream, TXProgress* progress, bool raise) {
  switch (load_mode_) {
    case 0:
      for (TXFilerGroup* group : groups_) {
        if (group->BeforeClear() && group->Items() != nullptr) group->Items()->Clear();
      }
      return LoadFromStream(stream, progress, raise);
    case 1: return LoadFromStream(stream, progress, raise);
    case 2: return LoadFromStreamAlt(stream, progress, raise);
    default:
      // Any other mode, say 3, records 44 with the text "load mode 3 is not known" and then
      // concludes false, raising only when `raise` is set.
      ThreadErrorData().SetError(kErrorRead, 0, false, "load mode " + std::to_string(load_mode_) + " is not known");
      return Conclude(false, kErrorRead, raise);
  }
}

bool TXFiler::LoadFromFile(const std::string& file_name, TXProgress* progress, bool raise) {
  // Clearing first means any code recorded after a failure belongs to this call.
  ThreadErrorData().Clear();
  const std::unique_ptr<XFileStream> file = OpenForLoading(file_name);
  // A file that cannot be opened answers false with code 4 already recorded; the unique_ptr closes
  // the file when the call returns.
  return file != nullptr && LoadByMode(*file, progress, raise);
}

bool TXFiler::SaveToFile(const std::string& file_name, TXProgress* progress, bool raise) {
  // The whole container is built in memory first, so the target file is not touched when saving
  // fails.
  XMemoryStream bytes;
  if (!SaveToStream(bytes, progress, raise)) return false;
  std::string reason;
  if (!ReplaceFileContents(file_name, bytes.Bytes().data(), bytes.Bytes().size(), &reason)) {
    // A failed write records 4 rather than 45 and is never raised, whatever `raise` says.
    ThreadErrorData().SetError(kErrorFileOpen, 0, false, reason);
    return false;
  }
  return true;
}

bool TXFiler::LoadFromString(const std::string& text, TXProgress* progress, bool raise) {
  XStringStream stream(text);
  return LoadFromStream(stream, progress, raise);
}

bool TXFiler::LoadFromRawString(const std::string& bytes, TXProgress* progress, bool raise) {
  // The bytes are loaded exactly as LoadFromString loads text; nothing is converted.
  return LoadFromString(bytes, progress, raise);
}

bool TXFiler::LoadFromStringAlt(const std::string& text, TXProgress* progress, bool raise) {
  XStringStream stream(text);
  return LoadFromStreamAlt(stream, progress, raise);
}

bool TXFiler::LoadFromStringByMode(const std::string& text, TXProgress* progress, bool raise) {
  XStringStream stream(text);
  return LoadByMode(stream, progress, raise);
}

std::string TXFiler::SaveToString(TXProgress* progress, bool raise) {
  XStringStream stream;
  // A failed save answers an empty string, so the caller must check the thread's error record to
  // tell failure from an empty container.
  if (!SaveToStream(stream, progress, raise)) return std::string();
  return stream.DataString();
}

// Base behaviour: records 44 and concludes; subclasses that can load override it.
bool TXFiler::LoadFromStream(XStream&, TXProgress*, bool raise) {
  ThreadErrorData().SetError(kErrorRead, 0, false, "this filer cannot load");
  return Conclude(false, kErrorRead, raise);
}

bool TXFiler::LoadFromStreamAlt(XStream&, TXProgress*, bool raise) {
  ThreadErrorData().SetError(kErrorRead, 0, false, "this filer has no alternative load");
  return Conclude(false, kErrorRead, raise);
}

bool TXFiler::SaveToStream(XStream&, TXProgress*, bool raise) {
  ThreadErrorData().SetError(kErrorWrite, 0, false, "this filer cannot save");
  return Conclude(false, kErrorWrite, raise);
}

bool TXFiler::UpdateFile(const std::string&, TXProgress*, bool raise) {
  ThreadErrorData().SetError(kErrorWrite, 0, false, "this filer cannot update files");
  return Conclude(false, kErrorWrite, raise);
}

// Here appending means updating, so without an override it records 45 through UpdateFile.
bool TXFiler::AppendFile(const std::string& file_name, TXProgress* progress, bool raise) {
  return UpdateFile(file_name, progress, raise);
}

// ---- TXRStreamFiler ----

TXRStreamFiler::TXRStreamFiler() : container_class_([]() -> TXRStream* { return XCreate<TXQStream>(); }) {
  identity_.Version = 0;  // all zero: any container is accepted
}

void TXRStreamFiler::SetIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                                 std::uint32_t value5, const std::string& name) {
  identity_.Kind = kind;
  identity_.AppID = app_id;
  identity_.AppVer = app_ver;
  identity_.Value4 = value4;
  identity_.Value5 = value5;
  // The name is kept encoded; CheckIdentity decodes it again before comparing.
  identity_.Name = EncodeName(name);
}

bool TXRStreamFiler::IdentityIsEmpty() const {
  // Version is not tested, so a filer with only Version set still accepts any container.
  return identity_.Kind == 0 && identity_.AppID == 0 && identity_.AppVer == 0 && identity_.Value4 == 0 &&
         identity_.Value5 == 0 && identity_.Name[0] == 0;
}

XOwned<TXRStream> TXRStreamFiler::NewContainer() const {
  XOwned<TXRStream> container(container_class_());
  // Strict is copied at creation, so changing it later affects only containers made afterwards.
  container->SetStrict(strict_);
  return container;
}

void TXRStreamFiler::ApplyStrict() const {
  // Only a recorded 47 is handled; any other code, or none, is left untouched.
  if (ThreadErrorData().Code != kErrorNoEndRecord) return;
  if (strict_) {
    ThreadErrorData().SetError(kErrorNoEndRecord, 0, true, "the container has no end record");
  }
  ThreadErrorData().Clear();
}

bool TXRStreamFiler::CheckIdentity(TXRStream& container) {
  if (IdentityIsEmpty()) return true;
  const std::string name = DecodeName(identity_.Name);
  // With a name the longer overload also compares the name; without one only the five numbers are
  // compared.
  if (!name.empty()) {
    return container.CheckIdentity(identity_.Kind, identity_.AppID, identity_.AppVer, identity_.Value4,
                                   identity_.Value5, name);
  }
  return container.CheckIdentity(identity_.Kind, identity_.AppID, identity_.AppVer, identity_.Value4, identity_.Value5);
}

bool TXRStreamFiler::WriteIdentity(TXRStream& container) {
  if (IdentityIsEmpty()) return true;
  // The identity is copied into the container before its file record is rewritten, so the
  // rewritten header carries it.
  container.SetFileInfo(identity_);
  return container.WriteFileHeader(false);
}

bool TXRStreamFiler::LoadGroups(TXRStream& container, TXProgress* progress) {
  // The maximum counts every group, including ones that are not TXRStreamFilerGroup: with three
  // groups of which one is plain, three steps are taken and two groups are loaded.
  SetProgressMax(progress, Groups().Count());
  for (TXFilerGroup* group : Groups()) {
    TXProgress* step = StepProgress(progress);
    if (auto* stream_group = dynamic_cast<TXRStreamFilerGroup*>(group)) {
      // The first failing group ends the loop at once, leaving its step unfinished and the later
      // groups unloaded.
      if (!stream_group->LoadGroup(container, step)) return false;
    }
    FinishProgress(step);
  }
  return true;
}

bool TXRStreamFiler::SaveGroups(TXRStream& container, TXProgress* progress) {
  SetProgressMax(progress, Groups().Count());
  for (TXFilerGroup* group : Groups()) {
    TXProgress* step = StepProgress(progress);
    if (auto* stream_group = dynamic_cast<TXRStreamFilerGroup*>(group)) {
      if (!stream_group->SaveGroup(container, step)) return false;
    }
    FinishProgress(step);
  }
  return true;
}

bool TXRStreamFiler::LoadFromStream(XStream& stream, TXProgress* progress, bool raise) {
  ThreadErrorData().Clear();
  return RunOperation(kErrorRead, raise, [&] {
    XOwned<TXRStream> container = NewContainer();
    container->OnCheckIdentity = [this](TXRStream& opened, bool& accept) {
      // The container reports a refused identity as 41; the 42 of the check itself is not the load's code.
      const TXErrorData kept = ThreadErrorData();
      accept = CheckIdentity(opened);
      ThreadErrorData() = kept;
    };
    // Failures here and below surface through RunOperation, which answers false with 44 unless an
    // inner code was recorded first.
    container->Open(ofReadable, &stream, true, progress, Base());
    // Runs after Open because the scan during Open is what records 47.
    ApplyStrict();
    // The groups get 80 percent of the progress; the share is finished only when every group
    // loaded.
    TXProgress* share = ChildProgress(progress, 80);
    const bool ok = LoadGroups(*container, share);
    if (ok) FinishProgress(share);
    // The container is closed whether or not the groups loaded.
    container->Close();
    return ok;
  });
}

bool TXRStreamFiler::LoadFromStreamAlt(XStream&, TXProgress*, bool) {
  // No code is recorded and nothing is raised, even with `raise` set; the caller sees false with
  // an empty error record.
  ThreadErrorData().Clear();
  return false;
}

bool TXRStreamFiler::SaveAndClose(TXRStream& container, TXProgress* progress) {
  ApplyStrict();
  TXProgress* share = ChildProgress(progress, 80);
  const bool ok = SaveGroups(container, share);
  if (ok) FinishProgress(share);
  container.Close();
  return ok;
}

bool TXRStreamFiler::SaveToStream(XStream& stream, TXProgress* progress, bool raise) {
  ThreadErrorData().Clear();
  return RunOperation(kErrorWrite, raise, [&] {
    XOwned<TXRStream> container = NewContainer();
    // Identity is set before Open so the created container's file record carries it, all zero or
    // not.
    container->SetFileInfo(identity_);
    container->Open(ofCreate | ofWritable, &stream, true, progress, Base());
    return SaveAndClose(*container, progress);
  });
}

bool TXRStreamFiler::UpdateFile(const std::string& file_name, TXProgress* progress, bool raise) {
  ThreadErrorData().Clear();
  // A missing file falls back to SaveToFile, whose write failure records 4 rather than 45.
  if (!FileExists(file_name)) return SaveToFile(file_name, progress, raise);
  return RunOperation(kErrorWrite, raise, [&] {
    XOwned<TXRStream> container = NewContainer();
    // The file is opened at offset 0 rather than Base, and no identity is set or checked.
    container->OpenFile(ofReadable | ofWritable, file_name, true, progress, 0);
    return SaveAndClose(*container, progress);
  });
}

bool TXRStreamFiler::AppendFile(const std::string& file_name, TXProgress* progress, bool raise) {
  ThreadErrorData().Clear();
  // As in UpdateFile, a missing file is simply saved anew.
  if (!FileExists(file_name)) return SaveToFile(file_name, progress, raise);
  return RunOperation(kErrorWrite, raise, [&] {
    XOwned<TXRStream> container = NewContainer();
    // Opened for appending without a scan, so every group's headers follow what the file already
    // holds.
    container->OpenFileAppend(ofCreateIfEmpty | ofReadable | ofWritable, file_name, true, progress, 0);
    return SaveAndClose(*container, progress);
  });
}

// ---- Class-level operations ----

bool LoadObjectFromStream(XStream& stream, TXFilerClass filer_class, RootObject* obj, bool raise, TXProgress* progress,
                          const TXFilerOptions& options, std::int32_t mode) {
  ThreadErrorData().Clear();
  return RunOperation(kErrorRead, raise, [&] {
    // A fresh filer per call; XOwned frees it when the lambda returns.
    XOwned<TXFiler> filer(filer_class());
    filer->Prepare(obj, mode, options);
    if (!filer->BeforeLoad()) return false;
    // Inner steps run with raise off so only RunOperation raises, once, with the outer `raise`.
    if (!filer->LoadByMode(stream, progress, false)) return false;
    return filer->AfterLoad();
  });
}

bool LoadObjectLeavingData(std::shared_ptr<XStream> stream, TXFilerClass filer_class, RootObject* obj,
                           TXProgress* progress) {
  ThreadErrorData().Clear();
  // A null stream records 44 and answers false without raising.
  if (stream == nullptr) {
    ThreadErrorData().SetError(kErrorRead, 0, false, "no stream to load from");
    return false;
  }
  // Never raises; failures are only recorded.
  return RunOperation(kErrorRead, false, [&] {
    XOwned<TXFiler> filer(filer_class());
    // Mode 0 and all-zero options, as every caller passes.
    filer->Prepare(obj, 0, {});
    if (auto* stream_filer = dynamic_cast<TXRStreamFiler*>(filer.get())) {
      // Only a record-stream filer gets the item source; it holds the shared stream, so loaded
      // items keep it alive.
      stream_filer->SetItemSource(std::make_shared<XItemSource>(stream));
    }
    if (!filer->BeforeLoad()) return false;
    if (!filer->LoadByMode(*stream, progress, false)) return false;
    return filer->AfterLoad();
  });
}

bool LoadObjectFileLeavingData(const std::string& file_name, TXFilerClass filer_class, RootObject* obj,
                               TXProgress* progress) {
  ThreadErrorData().Clear();
  if (!FileExists(file_name)) {
    // A missing file records 31 with its name as text and is never raised here.
    ThreadErrorData().SetError(kErrorFileMissing, 0, false, file_name);
    return false;
  }
  // The unique_ptr becomes a shared_ptr so the items can share ownership of the open file.
  std::shared_ptr<XStream> file = OpenForLoading(file_name);
  return file != nullptr && LoadObjectLeavingData(std::move(file), filer_class, obj, progress);
}

bool LoadObjectFromFile(const std::string& file_name, TXFilerClass filer_class, RootObject* obj, bool raise,
                        TXProgress* progress, const TXFilerOptions& options, std::int32_t mode) {
  ThreadErrorData().Clear();
  if (!FileExists(file_name)) {
    // Here `raise` is passed on with 31, unlike the leaving-data variant.
    ThreadErrorData().SetError(kErrorFileMissing, 0, raise, file_name);
    return false;
  }
  return RunOperation(kErrorRead, raise, [&] {
    XOwned<TXFiler> filer(filer_class());
    filer->Prepare(obj, mode, options);
    if (!filer->BeforeLoad()) return false;
    // LoadFromFile clears the error record again before opening, then opens and loads by LoadMode.
    if (!filer->LoadFromFile(file_name, progress, false)) return false;
    return filer->AfterLoad();
  });
}

bool SaveObjectToFile(const std::string& file_name, TXFilerClass filer_class, RootObject* obj, bool raise,
                      TXProgress* progress, const TXFilerOptions& options, std::int32_t mode) {
  ThreadErrorData().Clear();
  return RunOperation(kErrorWrite, raise, [&] {
    XOwned<TXFiler> filer(filer_class());
    filer->Prepare(obj, mode, options);
    if (!filer->BeforeSave()) return false;
    // A file that cannot be written records 4; RunOperation keeps that code instead of 45.
    if (!filer->SaveToFile(file_name, progress, false)) return false;
    return filer->AfterSave();
  });
}

}  // namespace kestrom
