// The record-stream container: the abstract TXRStream with its records, groups and headers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/object.h"
#include "core/persistent.h"
#include "core/progress.h"
#include "core/stream.h"
#include "persistence/container_records.h"
#include "persistence/item_source.h"
#include "persistence/zstream.h"

namespace kestrom {

// Open flags (one byte).
enum TXROpenFlag : std::uint8_t {
  ofCreate = 1,         // write a new file record at the base, whatever the stream holds
  ofCreateIfEmpty = 2,  // create when the stream ends at the base, else open the existing container
  ofReadable = 4,       // item reading and packing are allowed
  ofWritable = 8,       // adding groups and writing headers are allowed
};

// Base of the two record objects. Position is the record's offset (relative to the base; 0 for a placeholder
// group that has no record yet); Valid says that the record (and a header's table or a group's data) was read
// or written successfully.
class TXRObject : public TXObject {
 public:
  KX_CLASS(TXRObject, TXObject)
  std::int64_t Position = 0;
  bool Valid = false;
};

// A header record and its entry table; Entries always has Rec.Count elements.
class TXRHeaderObject : public TXRObject {
 public:
  KX_CLASS(TXRHeaderObject, TXRObject)

  TXRHeaderRec Rec;
  std::vector<TXRResRec> Entries;

  static constexpr std::int64_t RecordSize() { return kHeaderRecordSize; }
  std::int64_t TableSize() const { return static_cast<std::int64_t>(Rec.Count) * kEntrySize; }
  // The whole header: record, table and item data.
  std::int64_t TotalSize() const;

  // Reads or writes the table at the stream's position (right after the record). The base class has no
  // table format and answers false.
  virtual bool ReadTable(XStream& stream);
  virtual bool WriteTable(XStream& stream);
};

class TXRHeaderList : public TXObjectList<TXRHeaderObject> {
 public:
  TXRHeaderList() : TXObjectList<TXRHeaderObject>(true) {}
};

// A group record with its data (uncompressed, in Data) and its headers.
class TXRGroupObject : public TXRObject {
 public:
  KX_CLASS(TXRGroupObject, TXRObject)

  TXRGroupRec Rec;
  XMemoryStream Data;
  TXRHeaderList Headers;

  static constexpr std::int64_t RecordSize() { return kGroupRecordSize; }
  std::string Name() const { return DecodeName(Rec.Name); }
  bool IsPlaceholder() const { return Position == 0; }

  // Reads the group data after the record at base + Position; the base class answers false.
  virtual bool ReadData(XStream& stream, std::int64_t base);
  // Writes the record and its data at base + Position; the base class answers false.
  virtual bool WriteData(XStream& stream, std::uint32_t magic, std::int64_t base);
};

// The groups of a container, owning them, with the classes the reader makes for records it reads and the
// group found by the most recent lookup by name.
class TXRGroupList : public TXObjectList<TXRGroupObject> {
 public:
  using HeaderFactory = TXRHeaderObject* (*)();
  using GroupFactory = TXRGroupObject* (*)();

  TXRGroupList();
  void Clear() {
    Current = nullptr;
    TXObjectList<TXRGroupObject>::Clear();
  }

  HeaderFactory HeaderClass;
  GroupFactory GroupClass;
  TXRGroupObject* Current = nullptr;
};

class TXRStream;
// Called after the file record was read and verified; clearing `accept` rejects the container (code 41).
using TXRCheckIdentityEvent = std::function<void(TXRStream& stream, bool& accept)>;

// The abstract record-stream container. Every operation that can fail clears the calling thread's error record
// first, answers a Boolean, records an error code on failure (see persistence/error_codes.h; a code recorded
// by an inner step is kept) and, where it takes `raise` and it is true, raises EXError with the code.
// Progress objects may be null.
// Thread-safety: one thread at a time.
class TXRStream : public TXPersistent {
 public:
  KX_CLASS(TXRStream, TXPersistent)

  ~TXRStream() override;

  // ---- The operations a concrete container implements. ----
  virtual void SetSignature(std::uint32_t signature) = 0;
  // Frees the owned file, forgets the stream, clears the groups and the state (Version 1, Base 0).
  virtual void Reset();
  virtual bool Scan() = 0;
  virtual bool AddGroup(std::uint32_t id, const std::string& name, TXProgress* progress, XStream* source) = 0;
  virtual bool BeginHeader(std::uint32_t group_id, std::uint32_t kind, TXProgress* progress, std::uint16_t count) = 0;
  virtual bool WriteItemBuffer(std::int32_t id, const void* buffer, TXProgress* progress, std::int64_t size) = 0;
  virtual bool WriteItemStream(std::int32_t id, XStream& source, std::int64_t start, std::int64_t size,
                               TXProgress* progress) = 0;
  // Writes an item whose bytes are already in their stored form (a zlib stream when `id` is negative, as another
  // container of this format keeps them), `size` bytes of `stored` from its position, with `crc` (of the bytes
  // before compression) as their CRC-32; nothing is compressed or checked on the way.
  virtual bool WriteStoredItem(std::int32_t id, std::uint32_t crc, XStream& stored, std::int64_t size,
                               TXProgress* progress) = 0;
  virtual bool EndHeader() = 0;
  virtual bool ReadItemBuffer(TXRHeaderObject& header, int index, TXProgress* progress,
                              std::vector<std::uint8_t>& buffer) = 0;
  virtual bool ReadItemStream(TXRHeaderObject& header, int index, TXProgress* progress, XStream& dest) = 0;
  // The offset (relative to the base) of item `index`'s stored bytes in `header`; -1 when it has none.
  virtual std::int64_t ItemPosition(const TXRHeaderObject& header, int index) const = 0;

  virtual bool Open(std::uint8_t flags, XStream* stream, bool raise = false, TXProgress* progress = nullptr,
                    std::int64_t base = 0);
  virtual bool OpenFile(std::uint8_t flags, const std::string& file_name, bool raise = false,
                        TXProgress* progress = nullptr, std::int64_t base = 0);
  virtual bool OpenAppend(std::uint8_t flags, XStream* stream, bool raise = false, TXProgress* progress = nullptr,
                          std::int64_t base = 0);
  virtual bool OpenFileAppend(std::uint8_t flags, const std::string& file_name, bool raise = false,
                              TXProgress* progress = nullptr, std::int64_t base = 0);
  virtual bool CopyTo(XStream& dest, TXProgress* progress = nullptr, bool raise = false) = 0;

  void Close();
  bool IsWritable() const { return opened_ && (open_flags_ & ofWritable) != 0; }
  bool IsReadable() const { return opened_ && (open_flags_ & ofReadable) != 0; }

  // ---- File record. ----
  const TXRFileRec& FileInfo() const { return file_info_; }
  // Copies Kind, AppID, AppVer, Value4, Value5 and Name (at most 50 bytes) and sets Version to 1.
  void SetFileInfo(const TXRFileRec& info);
  void SetFileInfo(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                   std::uint32_t value5, const std::string& name);
  bool WriteFileHeader(bool raise = false);
  bool ReadFileHeader();
  bool CheckIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver);
  bool CheckIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                     std::uint32_t value5);
  bool CheckIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                     std::uint32_t value5, const std::string& name);
  TXRCheckIdentityEvent OnCheckIdentity;

  // ---- Chain primitives. ----
  void WriteEndRecord();
  void WriteLink(std::int64_t new_end);

  // ---- Groups. ----
  TXRGroupList& Groups() { return groups_; }
  TXRGroupObject* FindGroupById(std::uint32_t id) const;
  // Tries the current group first, then the list in order; names compare byte for byte (case-sensitive).
  TXRGroupObject* FindGroupByName(const std::string& name) const;
  TXRGroupObject* SelectGroup(const std::string& name);
  std::uint32_t NextGroupId() const;
  // Reads the payload record at the stream's position; answers the group or header it belongs to, or null.
  TXRObject* ReadRecordAt(XStream& stream, std::uint32_t group_magic, std::uint32_t header_magic, std::int64_t base);

  // ---- By name, for the filer. ----
  bool AddGroupByName(const std::string& name, XStream* source, bool raise = false, TXProgress* progress = nullptr);
  bool AddGroupText(const std::string& name, const std::string& text, bool raise = false,
                    TXProgress* progress = nullptr);
  bool BeginHeaderByName(const std::string& name, std::uint32_t kind, std::uint16_t count, bool raise = false,
                         TXProgress* progress = nullptr);
  bool EndHeaderChecked(bool raise = false);
  bool WriteItem(std::int32_t id, XStream& source, bool raise = false, TXProgress* progress = nullptr);
  bool WriteItemText(std::int32_t id, const std::string& text, bool raise = false, TXProgress* progress = nullptr);
  bool WriteSingleItemHeader(const std::string& name, std::uint32_t kind, XStream& source, std::int32_t id,
                             bool raise = false, TXProgress* progress = nullptr);
  bool ReadItem(const std::string& name, int header_index, XStream& dest, int item_index, bool raise = false,
                TXProgress* progress = nullptr);
  bool ReadItemText(const std::string& name, int header_index, std::string& text, int item_index, bool raise = false,
                    TXProgress* progress = nullptr);
  bool ReadItemChecked(const std::string& name, std::int32_t id, XStream& dest, int item_index, int header_index,
                       bool raise = false, TXProgress* progress = nullptr);
  // Where item `item_index` of header `header_index` of the group `name` lies, without reading it: fills
  // Offset (absolute, in Stream()), StoredSize, CRC and Compressed of `location` and leaves its Source alone.
  // False (44, with the fault named) when there is no such item or its bytes run past the stream's end.
  bool LocateItem(const std::string& name, int header_index, int item_index, XItemLocation& location);

  // ---- State. ----
  std::uint32_t Signature() const { return signature_; }
  std::uint32_t FileMagic() const { return signature_ + kFileKind; }
  std::uint32_t LinkMagic() const { return signature_ + kLinkKind; }
  std::uint32_t GroupMagic() const { return signature_ + kGroupKind; }
  std::uint32_t HeaderMagic() const { return signature_ + kHeaderKind; }
  std::uint32_t EndMagic() const { return signature_ + kEndKind; }
  std::int64_t Base() const { return base_; }
  std::int64_t EndPos() const { return end_pos_; }
  XStream* Stream() const { return stream_; }
  bool Opened() const { return opened_; }
  bool AppendMode() const { return append_mode_; }
  bool Damaged() const { return damaged_; }
  bool EndFound() const { return end_found_; }
  std::uint8_t OpenFlags() const { return open_flags_; }
  // Strict scanning, for containers that must be whole (install packages). A strict scan fails, instead of
  // passing over it, on: a record whose magic is unknown or whose CRC-32 does not match (41); an entry table
  // or group data that does not read or check (41 or 44); a link that does not end where its record ends, or
  // headers whose group record never appears (46); a chain that is cut short or ends without an end record
  // (47). A later group record of a known id stays accepted (the first wins), as appending makes them. The fault is
  // recorded with a text naming it and its offset. An option, like CompressionLevel: Reset and Close keep it.
  bool Strict() const { return strict_; }
  void SetStrict(bool strict) { strict_ = strict; }
  TXCompressionLevel CompressionLevel = TXCompressionLevel::clDefault;
  TXRHeaderObject* CurrentHeader() const { return current_header_.get(); }
  std::uint16_t ItemsWritten() const { return items_written_; }
  std::uint16_t LastEntryCount() const { return last_entry_count_; }

 protected:
  TXRStream();

  // Writes a record (magic, CRC-32 of the body, the body) at base + position.
  void WriteRecordBytes(std::int64_t position, std::uint32_t magic, const std::uint8_t* body, std::int64_t size);
  // Completes an operation: true as it is; false records `code` (keeping an inner one) and raises if asked.
  static bool Conclude(bool ok, std::int32_t code, bool raise);
  // Records `code` (keeping an inner one) and raises EXError, for use inside an operation.
  [[noreturn]] static void Fail(std::int32_t code);

  // Opens the file in the mode the flags ask for and hands it to `open` (Open or OpenAppend); the container
  // owns the file when that succeeds, and is closed otherwise (code 44, keeping an inner one).
  bool OpenFileWith(std::uint8_t flags, const std::string& file_name, bool raise, std::int64_t base,
                    const std::function<bool(XStream* stream)>& open);
  // Opening in the file mode the flags ask for; null with the reason recorded as text.
  std::unique_ptr<XStream> OpenFileStream(std::uint8_t flags, const std::string& file_name, std::int64_t base);
  void BeginOpen(std::uint8_t flags, XStream* stream, std::int64_t base);

  std::uint32_t signature_ = kDefaultSignature;
  TXRFileRec file_info_;
  std::int64_t base_ = 0;
  std::int64_t end_pos_ = 0;
  XStream* stream_ = nullptr;
  std::unique_ptr<XStream> owned_file_;
  bool opened_ = false;
  bool append_mode_ = false;
  bool damaged_ = false;
  bool end_found_ = false;
  std::uint8_t open_flags_ = 0;
  bool strict_ = false;
  TXRGroupList groups_;
  XOwned<TXRHeaderObject> current_header_;
  std::uint16_t items_written_ = 0;
  std::uint16_t last_entry_count_ = 0;
};

}  // namespace kestrom
