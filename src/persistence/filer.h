// The filer: stores an object graph in a record-stream container through filer groups and loads it back; the
// class-level load and save operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/object.h"
#include "core/persistent.h"
#include "core/progress.h"
#include "core/stream.h"
#include "persistence/container.h"
#include "persistence/container_records.h"
#include "persistence/filer_codes.h"
#include "persistence/filer_group.h"
#include "persistence/filer_items.h"

namespace kestrom {

// The 32-byte options record a caller hands to Prepare; the filer keeps it for its subclasses (every caller
// in this program passes zeros).
using TXFilerOptions = std::array<std::uint8_t, 32>;

class TXFiler;
// A filer class: makes a new filer of that class (the caller owns it).
using TXFilerClass = TXFiler* (*)();
// A filer group class: makes a new group of that class.
using TXFilerGroupClass = TXFilerGroup* (*)();

template <class T>
TXFiler* NewFiler() {
  return XCreate<T>();
}
template <class T>
TXFilerGroup* NewFilerGroup() {
  return XCreate<T>();
}

// Stores one root object through its groups. A subclass for a root class builds its groups in Prepare:
//
//   void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options) override {
//     TXRStreamFiler::Prepare(obj, mode, options);
//     if (auto* project = dynamic_cast<TXLgProject*>(obj))
//       AddGroup<TXLgFilerGroup>("Language", project, FilerItemsOf(project->Items()));
//   }
//
// A filer is created, prepared, used for one load or save and freed; the class-level functions below do just
// that. The operations follow the error model: they clear the thread's error record, answer a Boolean, record
// a code on failure (a code an inner step recorded first is kept) and raise EXError with it when `raise` is
// set. This base class stores nothing: its LoadFromStream records 44 and its SaveToStream and UpdateFile 45.
// Thread-safety: one thread at a time; codes go to the calling thread's error record and progress objects are
// moved on that thread.
class TXFiler : public Persistent {
 public:
  KX_CLASS(TXFiler, Persistent)

  TXFiler();
  ~TXFiler() override;

  RootObject* Obj() const { return obj_; }
  TXFilerGroupList& Groups() { return groups_; }
  // 0: empty the groups' item lists, then LoadFromStream; 1: LoadFromStream; 2: LoadFromStreamAlt.
  std::uint8_t LoadMode() const { return load_mode_; }
  void SetLoadMode(std::uint8_t mode) { load_mode_ = mode; }
  std::int32_t Mode() const { return mode_; }
  const TXFilerOptions& Options() const { return options_; }
  // Where the container begins in the streams loaded from and saved to.
  std::int64_t Base() const { return base_; }
  void SetBase(std::int64_t base) { base_ = base; }

  // Hooks around the class-level operations; true here.
  virtual bool BeforeLoad();
  virtual bool AfterLoad();
  virtual bool BeforeSave();
  virtual bool AfterSave();

  // Remembers the root object, the mode and the options, and empties Groups. Subclasses then add their groups.
  virtual void Prepare(RootObject* obj, std::int32_t mode, const TXFilerOptions& options);
  // Creates a group of `group_class`, sets its Name (when `name` is not empty), Obj, Items and Filer, appends
  // it to Groups and answers it.
  TXFilerGroup* AddGroup(TXFilerGroupClass group_class, const std::string& name, RootObject* obj,
                         std::unique_ptr<XFilerItemList> items = nullptr);
  template <class G>
  G* AddGroup(const std::string& name, RootObject* obj, std::unique_ptr<XFilerItemList> items = nullptr) {
    return static_cast<G*>(AddGroup(&NewFilerGroup<G>, name, obj, std::move(items)));
  }

  // Loads by LoadMode; another LoadMode records 44.
  bool LoadByMode(XStream& stream, TXProgress* progress = nullptr, bool raise = false);
  // Opens the file read-only (others may read, not write) and loads by LoadMode. A file that cannot be opened
  // records code 4 with the reason as text and answers false without raising.
  bool LoadFromFile(const std::string& file_name, TXProgress* progress = nullptr, bool raise = false);
  // Saves into a new file. The container is built in memory and then written to a temporary file beside the
  // target that replaces it, so that a failure or a crash never leaves half a file; a file that cannot be
  // written records code 4 with the reason as text and answers false without raising.
  bool SaveToFile(const std::string& file_name, TXProgress* progress = nullptr, bool raise = false);

  // Loads from the bytes of `text`.
  bool LoadFromString(const std::string& text, TXProgress* progress = nullptr, bool raise = false);
  bool LoadFromRawString(const std::string& bytes, TXProgress* progress = nullptr, bool raise = false);
  bool LoadFromStringAlt(const std::string& text, TXProgress* progress = nullptr, bool raise = false);
  bool LoadFromStringByMode(const std::string& text, TXProgress* progress = nullptr, bool raise = false);
  // The saved container's bytes; empty when saving failed (the code is recorded).
  std::string SaveToString(TXProgress* progress = nullptr, bool raise = false);

  virtual bool LoadFromStream(XStream& stream, TXProgress* progress = nullptr, bool raise = false);
  virtual bool LoadFromStreamAlt(XStream& stream, TXProgress* progress = nullptr, bool raise = false);
  virtual bool SaveToStream(XStream& stream, TXProgress* progress = nullptr, bool raise = false);
  // Saves into an existing file, keeping what it holds.
  virtual bool UpdateFile(const std::string& file_name, TXProgress* progress = nullptr, bool raise = false);
  // Appends to a file; here UpdateFile.
  virtual bool AppendFile(const std::string& file_name, TXProgress* progress = nullptr, bool raise = false);

 private:
  RootObject* obj_ = nullptr;  // not owned
  TXFilerGroupList groups_;
  std::uint8_t load_mode_ = 0;
  std::int32_t mode_ = 0;
  TXFilerOptions options_{};
  std::int64_t base_ = 0;
};

// A container class: makes a new, closed container (the caller owns it).
using TXRStreamClass = TXRStream* (*)();

// The filer for record-stream containers (persistence/qstream.h). Loading opens the container readable at
// Base and loads every TXRStreamFilerGroup (see persistence/filer_group.h for the header layouts); saving
// creates a container carrying Identity and saves every group.
//
// Identity: all zero (the five numbers 0 and no name; Version does not count) accepts any container. Otherwise
// the container's file record must carry the same five numbers and, when Identity has a name, the same name
// (compared byte for byte); a container that does not fails to open with code 41.
// Strict: the container is scanned strictly (see TXRStream::Strict: a dropped or damaged record, table or
// group data, or a chain without end record (47) fails the load with the container's code and a text naming
// the fault), and a data index that a header holds but that does not read or parse fails the load instead of
// being taken as absent. Without Strict a container without end record loads, records the scan passes over
// are left out, and an unreadable data index means no indexed data.
// Thread-safety: as TXFiler.
class TXRStreamFiler : public TXFiler {
 public:
  KX_CLASS(TXRStreamFiler, TXFiler)

  TXRStreamFiler();

  TXRStreamClass ContainerClass() const { return container_class_; }
  void SetContainerClass(TXRStreamClass container_class) { container_class_ = container_class; }
  TXRFileRec& Identity() { return identity_; }
  const TXRFileRec& Identity() const { return identity_; }
  void SetIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                   std::uint32_t value5, const std::string& name);
  bool IdentityIsEmpty() const;
  bool Strict() const { return strict_; }
  void SetStrict(bool strict) { strict_ = strict; }
  // The container's bytes kept open for item data left where it lies: groups that can, record where their items'
  // bytes are (XItemLocation with this source) instead of reading them at load. Null (the default): every
  // byte is read at load. The source must be over the stream the filer loads from.
  const std::shared_ptr<XItemSource>& ItemSource() const { return item_source_; }
  void SetItemSource(std::shared_ptr<XItemSource> source) { item_source_ = std::move(source); }

  // Opens the container (readable, at Base) checking Identity, applies Strict and loads the groups (80 percent
  // of `progress`). Failures record 44 unless a more specific code (41, 42, 46, 47, ...) was recorded first.
  bool LoadFromStream(XStream& stream, TXProgress* progress = nullptr, bool raise = false) override;
  // Answers false: the record-stream filer has no alternative load.
  bool LoadFromStreamAlt(XStream& stream, TXProgress* progress = nullptr, bool raise = false) override;
  // Creates a container carrying Identity at Base (writing over what the stream holds there) and saves the
  // groups. Failures record 45 unless an inner code was recorded first.
  bool SaveToStream(XStream& stream, TXProgress* progress = nullptr, bool raise = false) override;
  // An existing file: opened readable and writable and scanned (groups found are reused, new headers are
  // appended), Strict applied, the groups saved; Identity is neither checked nor written. A missing file:
  // SaveToFile. Failures record 45 unless an inner code was recorded first.
  bool UpdateFile(const std::string& file_name, TXProgress* progress = nullptr, bool raise = false) override;
  // An existing file: opened for appending without a scan (so every group is added anew and its headers
  // follow what the file holds), the groups saved; Identity is neither checked nor written. A missing file:
  // SaveToFile.
  bool AppendFile(const std::string& file_name, TXProgress* progress = nullptr, bool raise = false) override;

  // Whether `container`'s file record matches Identity (see the class comment). A failed check of the numbers
  // or the name records 42.
  virtual bool CheckIdentity(TXRStream& container);
  // When Identity is not all zero, copies it into `container` and rewrites its file record; false when that
  // failed.
  virtual bool WriteIdentity(TXRStream& container);
  // Loads every TXRStreamFilerGroup in order, one step of `progress` each; false at the first that fails.
  virtual bool LoadGroups(TXRStream& container, TXProgress* progress);
  // Saves every TXRStreamFilerGroup in order, one step of `progress` each.
  virtual bool SaveGroups(TXRStream& container, TXProgress* progress);

 private:
  XOwned<TXRStream> NewContainer() const;
  // Without Strict, forgets a recorded 47 (the load goes on); with Strict, raises it (a strict container's scan
  // has failed on it already, so this is a second guard).
  void ApplyStrict() const;
  // Saves the groups into an opened container, then closes it.
  bool SaveAndClose(TXRStream& container, TXProgress* progress);

  TXRStreamClass container_class_;
  TXRFileRec identity_;
  bool strict_ = false;
  std::shared_ptr<XItemSource> item_source_;
};

// ---- Class-level operations: a filer of the given class is created, used once and freed. ----
// Each clears the thread's error record first; `raise` raises EXError with the recorded code on failure.

// Prepare(obj, mode, options), BeforeLoad, LoadByMode(stream), AfterLoad. Failure records 44 (unless a more
// specific code was recorded first).
bool LoadObjectFromStream(XStream& stream, TXFilerClass filer_class, RootObject* obj, bool raise = false,
                          TXProgress* progress = nullptr, const TXFilerOptions& options = {}, std::int32_t mode = 0);
// As LoadObjectFromStream from the start of `stream`, with a record-stream filer that leaves item data where it
// lies (TXRStreamFiler::SetItemSource): the loaded items then share the stream, which lives as long as they do.
// A filer class that is not a record-stream filer reads every byte at load, as LoadObjectFromStream.
bool LoadObjectLeavingData(std::shared_ptr<XStream> stream, TXFilerClass filer_class, RootObject* obj,
                           TXProgress* progress = nullptr);
// The same for a file, opened for reading (others may read, nobody may write through this system's files) and
// kept open by the items; a file that cannot be opened records 4 with the reason.
bool LoadObjectFileLeavingData(const std::string& file_name, TXFilerClass filer_class, RootObject* obj,
                               TXProgress* progress = nullptr);
// A missing file records 31 with the file name as text; otherwise as LoadObjectFromStream with LoadFromFile
// (a file that cannot be opened: 4).
bool LoadObjectFromFile(const std::string& file_name, TXFilerClass filer_class, RootObject* obj, bool raise = false,
                        TXProgress* progress = nullptr, const TXFilerOptions& options = {}, std::int32_t mode = 0);
// Prepare, BeforeSave, SaveToFile, AfterSave. Failure records 45 (4 when the file cannot be written).
bool SaveObjectToFile(const std::string& file_name, TXFilerClass filer_class, RootObject* obj, bool raise = false,
                      TXProgress* progress = nullptr, const TXFilerOptions& options = {}, std::int32_t mode = 0);

}  // namespace kestrom
