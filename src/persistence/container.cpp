// TXRStream: opening and closing, the file record, chain primitives, group lookup and the by-name operations.
#include "persistence/container.h"

#include <cstring>

#include "core/error.h"
#include "persistence/crc32.h"
#include "persistence/error_codes.h"
#include "platform/file_stream.h"

namespace kestrom {

namespace {

// These are the default factories for the group list's HeaderClass and GroupClass slots.
// ReadRecordAt makes every record object through those slots.
TXRHeaderObject* MakeHeaderObject() { return XCreate<TXRHeaderObject>(); }
TXRGroupObject* MakeGroupObject() { return XCreate<TXRGroupObject>(); }

// Frees a record object that never joined a list.
struct RecordDeleter {
  // Used while a record read by ReadRecordAt is not yet in a list: a CRC failure or a duplicate
  // frees it, and release() hands it over once it is added.
  void operator()(TXRObject* object) const { XFree(object); }
};

}  // namespace

// The fixed header record, plus its table, plus every entry's stored size, summed in int64.
std::int64_t TXRHeaderObject::TotalSize() const {
  std::int64_t total = kHeaderRecordSize + TableSize();
  for (const TXRResRec& entry : Entries) total += entry.Size;
  return total;
}

bool TXRHeaderObject::ReadTable(XStream&) { return false; }
bool TXRHeaderObject::WriteTable(XStream&) { return false; }
bool TXRGroupObject::ReadData(XStream&, std::int64_t) { return false; }
bool TXRGroupObject::WriteData(XStream&, std::uint32_t, std::int64_t) { return false; }

// The factory slots start at the defaults above.
TXRGroupList::TXRGroupList()
    : TXObjectList<TXRGroupObject>(true), HeaderClass(&MakeHeaderObject), GroupClass(&MakeGroupObject) {}

TXRStream::TXRStream() = default;

TXRStream::~TXRStream() {
  current_header_.reset();
  groups_.Clear();
}

// Success passes through untouched. On failure, `code` is recorded only if nothing was recorded
// first, and the raised EXError carries the recorded code, so an inner step's code wins over
// `code`.
bool TXRStream::Conclude(bool ok, std::int32_t code, bool raise) {
  if (ok) return true;
  TXErrorData& error = ThreadErrorData();
  error.SetFirstError(code);
  if (raise) throw EXError(error.Code);
  return false;
}

// Works like Conclude on failure, except that it always raises.
void TXRStream::Fail(std::int32_t code) {
  TXErrorData& error = ThreadErrorData();
  error.SetFirstError(code);
  throw EXError(error.Code);
}

// Returns every field to the closed state. The owned file is released before stream_ is cleared,
// since stream_ may point at it. Version returns to 1, the only version a file record is written
// or accepted with.
void TXRStream::Reset() {
  owned_file_.reset();
  stream_ = nullptr;
  current_header_.reset();
  groups_.Clear();
  file_info_.Version = 1;
  base_ = 0;
  end_pos_ = 0;
  opened_ = false;
  append_mode_ = false;
  damaged_ = false;
  end_found_ = false;
  open_flags_ = 0;
  items_written_ = 0;
  last_entry_count_ = 0;
}

void TXRStream::Close() {
  opened_ = false;
  append_mode_ = false;
  // Closing is a full Reset: the groups, the pending header and any owned file are all dropped.
  Reset();
}

// base is the container's offset inside the stream. end_pos_ and every record offset are relative
// to it.
void TXRStream::BeginOpen(std::uint8_t flags, XStream* stream, std::int64_t base) {
  opened_ = true;
  stream_ = stream;
  open_flags_ = flags;
  base_ = base;
}

bool TXRStream::Open(std::uint8_t flags, XStream* stream, bool raise, TXProgress*, std::int64_t base) {
  ThreadErrorData().Clear();
  // Reset comes first so that nothing from an earlier open survives. The progress argument is not
  // used.
  Reset();
  bool ok = false;
  if (stream != nullptr && base >= 0) {
    try {
      BeginOpen(flags, stream, base);
      // ofCreate, or ofCreateIfEmpty with nothing after base (size == base), writes a new file
      // record; anything else goes to Scan. A failed WriteFileHeader has already recorded
      // kErrorWrite, which Conclude keeps in place of kErrorRead.
      if ((flags & ofCreate) != 0 || ((flags & ofCreateIfEmpty) != 0 && stream->Size() == base)) {
        ok = WriteFileHeader(false);
      } else {
        ok = Scan();
      }
    } catch (const std::exception&) {
      ok = false;
    }
  }
  return Conclude(ok, kErrorRead, raise);
}

std::unique_ptr<XStream> TXRStream::OpenFileStream(std::uint8_t flags, const std::string& file_name,
                                                   std::int64_t base) {
  // ofCreate at base 0 uses kCreate; at a nonzero base it opens or creates read-write.
  // ofCreateIfEmpty opens or creates, and ofWritable opens read-write, all shared exclusively. A
  // read-only open shares with kDenyWrite. On failure the platform's reason is recorded and null
  // is answered.
  XFileMode mode = XFileMode::kOpenRead;
  XFileShare share = XFileShare::kExclusive;
  if ((flags & ofCreate) != 0) {
    mode = base == 0 ? XFileMode::kCreate : XFileMode::kOpenOrCreateReadWrite;
  } else if ((flags & ofCreateIfEmpty) != 0) {
    mode = XFileMode::kOpenOrCreateReadWrite;
  } else if ((flags & ofWritable) != 0) {
    mode = XFileMode::kOpenReadWrite;
  } else {
    share = XFileShare::kDenyWrite;
  }
  std::string reason;
  std::unique_ptr<XFileStream> file = XFileStream::Open(file_name, mode, share, &reason);
  if (!file) ThreadErrorData().SetFirstError(kErrorRead, 0, false, reason);
  return file;
}

// The `open` callback attaches the container to the file. The error record is copied around Close
// so the caller sees the failure from opening. On failure the file is destroyed on return, after
// Close has cleared stream_.
bool TXRStream::OpenFileWith(std::uint8_t flags, const std::string& file_name, bool raise, std::int64_t base,
                             const std::function<bool(XStream* stream)>& open) {
  ThreadErrorData().Clear();
  Reset();
  std::unique_ptr<XStream> file = OpenFileStream(flags, file_name, base);
  bool ok = false;
  if (file) {
    try {
      ok = open(file.get());
    } catch (const std::exception&) {
      ok = false;
    }
    // Opening reset the container; the file is attached afterwards so that it stays owned.
    if (ok) owned_file_ = std::move(file);
  }
  if (!ok) {
    const TXErrorData kept = ThreadErrorData();
    Close();
    ThreadErrorData() = kept;
  }
  return Conclude(ok, kErrorRead, raise);
}

bool TXRStream::OpenFile(std::uint8_t flags, const std::string& file_name, bool raise, TXProgress* progress,
                         std::int64_t base) {
  // Open runs with raise false, so only the Conclude in OpenFileWith raises, and only after the
  // file has been released.
  return OpenFileWith(flags, file_name, raise, base,
                      [&](XStream* stream) { return Open(flags, stream, false, progress, base); });
}

bool TXRStream::OpenAppend(std::uint8_t flags, XStream* stream, bool raise, TXProgress*, std::int64_t base) {
  ThreadErrorData().Clear();
  Reset();
  bool ok = false;
  if (stream != nullptr && base >= 0) {
    try {
      BeginOpen(flags, stream, base);
      const std::int64_t size = stream->Size();
      // Creating works as in Open, except that a failed header write raises through Fail and ends
      // in the catch below.
      if ((flags & ofCreate) != 0 || ((flags & ofCreateIfEmpty) != 0 && size == base)) {
        if (!WriteFileHeader(false)) Fail(kErrorWrite);
      } else {
        // Otherwise new records go after the existing bytes, so end_pos_ starts at size - base.
        append_mode_ = true;
        end_pos_ = size - base;
        // Only a container long enough for the first entry plus an end record is probed. Of its
        // last kEndRecordSize bytes, only the first four (the magic) are read. An end or link
        // record there is backed over, so the next write replaces it instead of leaving it in the
        // middle.
        if (end_pos_ >= kFirstEntryOffset + kEndRecordSize) {
          try {
            std::uint8_t last[4];
            stream->SetPosition(size - kEndRecordSize);
            stream->ReadBuffer(last, sizeof last);
            const std::uint32_t magic = GetLE32(last);
            if (magic == EndMagic() || magic == LinkMagic()) end_pos_ -= kEndRecordSize;
          } catch (const std::exception&) {
            // A read fault here only means that nothing is reused.
          }
        }
      }
      // The file record is read back and checked in both cases, including one just written.
      ok = ReadFileHeader();
    } catch (const std::exception&) {
      ok = false;
    }
  }
  return Conclude(ok, kErrorRead, raise);
}

bool TXRStream::OpenFileAppend(std::uint8_t flags, const std::string& file_name, bool raise, TXProgress* progress,
                               std::int64_t base) {
  return OpenFileWith(flags, file_name, raise, base,
                      [&](XStream* stream) { return OpenAppend(flags, stream, false, progress, base); });
}

void TXRStream::SetFileInfo(const TXRFileRec& info) {
  file_info_.Kind = info.Kind;
  file_info_.AppID = info.AppID;
  file_info_.AppVer = info.AppVer;
  file_info_.Value4 = info.Value4;
  file_info_.Value5 = info.Value5;
  // The name is decoded and encoded again, so the stored field is in EncodeName's form whatever
  // the given field held. Version is forced to 1.
  file_info_.Name = EncodeName(DecodeName(info.Name));
  file_info_.Version = 1;
}

void TXRStream::SetFileInfo(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                            std::uint32_t value5, const std::string& name) {
  TXRFileRec info;
  info.Kind = kind;
  info.AppID = app_id;
  info.AppVer = app_ver;
  info.Value4 = value4;
  info.Value5 = value5;
  // The name is encoded here and encoded again by the overload above.
  info.Name = EncodeName(name);
  SetFileInfo(info);
}

// A record is the magic, then the CRC-32 of the body, then the body; the CRC covers only the body.
// `position` is relative to base_.
void TXRStream::WriteRecordBytes(std::int64_t position, std::uint32_t magic, const std::uint8_t* body,
                                 std::int64_t size) {
  std::uint8_t head[8];
  PutLE32(head, magic);
  PutLE32(head + 4, Crc32(0, body, static_cast<std::size_t>(size)));
  stream_->SetPosition(base_ + position);
  stream_->WriteBuffer(head, sizeof head);
  stream_->WriteBuffer(body, size);
}

bool TXRStream::WriteFileHeader(bool raise) {
  ThreadErrorData().Clear();
  bool ok = false;
  if (stream_ != nullptr) {
    try {
      file_info_.Version = 1;
      const auto body = EncodeFileRec(file_info_);
      // The file record goes at container offset 0, followed by the zero-filled reserved area.
      WriteRecordBytes(0, FileMagic(), body.data(), kFileBodySize);
      const std::uint8_t reserved[kReservedAreaSize] = {};
      stream_->WriteBuffer(reserved, sizeof reserved);
      // Only a fresh container moves end_pos_ to just after the reserved area. With groups
      // present, or in append mode, the header is rewritten in place and the end stays where it
      // was.
      if (groups_.Count() == 0 && !append_mode_) end_pos_ = stream_->Position() - base_;
      ok = true;
    } catch (const std::exception&) {
      ok = false;
    }
  }
  return Conclude(ok, kErrorWrite, raise);
}

bool TXRStream::ReadFileHeader() {
  if (stream_ == nullptr) return Conclude(false, kErrorRead, false);
  std::uint8_t record[kFileRecordSize];
  try {
    stream_->SetPosition(base_);
    // The whole fixed record is read at once. A short or unreadable file closes the container and
    // records kErrorRead.
    stream_->ReadBuffer(record, sizeof record);
  } catch (const std::exception&) {
    Close();
    ThreadErrorData().SetFirstError(kErrorRead, 0, false, "the file record cannot be read (cut short or unreadable)");
    return false;
  }
  // The body follows the 8 bytes of magic and CRC.
  file_info_ = DecodeFileRec(record + 8);
  // The failures below name themselves in the error record's text (a code recorded first keeps its own).
  const auto refuse = [this](std::int32_t code, const std::string& text) {
    Close();
    ThreadErrorData().SetFirstError(code, 0, false, text);
    return false;
  };
  // The version is checked before the magic and CRC, so a record with a wrong version reports
  // kErrorVersion even when its checksum is also wrong.
  if (file_info_.Version != 1) {
    return refuse(kErrorVersion, "the file record's version is " + std::to_string(file_info_.Version) + ", not 1");
  }
  if (GetLE32(record) != FileMagic() || GetLE32(record + 4) != Crc32(0, record + 8, kFileBodySize)) {
    return refuse(kErrorCrcMismatch, "the file record has a wrong magic or checksum");
  }
  bool accept = true;
  // accept starts true, so with no OnCheckIdentity handler every identity passes. A handler that
  // clears it closes the container with kErrorCrcMismatch.
  if (OnCheckIdentity) OnCheckIdentity(*this, accept);
  if (!accept) return refuse(kErrorCrcMismatch, "the container's identity is not the one expected");
  return true;
}

bool TXRStream::CheckIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver) {
  // Fails when the container is not open. A mismatch records kErrorVersion and never raises.
  const bool ok = opened_ && file_info_.Kind == kind && file_info_.AppID == app_id && file_info_.AppVer == app_ver;
  return Conclude(ok, kErrorVersion, false);
}

bool TXRStream::CheckIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                              std::uint32_t value5) {
  const bool ok = opened_ && file_info_.Kind == kind && file_info_.AppID == app_id && file_info_.AppVer == app_ver &&
                  file_info_.Value4 == value4 && file_info_.Value5 == value5;
  return Conclude(ok, kErrorVersion, false);
}

bool TXRStream::CheckIdentity(std::uint32_t kind, std::uint32_t app_id, std::uint32_t app_ver, std::uint32_t value4,
                              std::uint32_t value5, const std::string& name) {
  const XNameField wanted = EncodeName(name);
  // Byte 0 of an encoded name is its length. The lengths must match, and then only that many bytes
  // after it are compared, so bytes beyond the length are ignored.
  const std::size_t length = wanted[0];
  const bool names_equal =
      file_info_.Name[0] == wanted[0] && std::memcmp(file_info_.Name.data() + 1, wanted.data() + 1, length) == 0;
  const bool ok = opened_ && file_info_.Kind == kind && file_info_.AppID == app_id && file_info_.AppVer == app_ver &&
                  file_info_.Value4 == value4 && file_info_.Value5 == value5 && names_equal;
  return Conclude(ok, kErrorVersion, false);
}

void TXRStream::WriteEndRecord() {
  // An end record is the end magic followed by zeros. It is written at end_pos_ without moving it,
  // so the next record written at end_pos_ replaces it.
  std::uint8_t record[kEndRecordSize] = {};
  PutLE32(record, EndMagic());
  stream_->SetPosition(base_ + end_pos_);
  stream_->WriteBuffer(record, sizeof record);
}

// Chains the container: a link record naming new_end replaces the end record at the old end, and a
// fresh end record is written at new_end.
void TXRStream::WriteLink(std::int64_t new_end) {
  const auto record = EncodeLinkRecord(LinkMagic(), new_end);
  stream_->SetPosition(base_ + end_pos_);
  stream_->WriteBuffer(record.data(), kLinkRecordSize);
  end_pos_ = new_end;
  WriteEndRecord();
}

TXRGroupObject* TXRStream::FindGroupById(std::uint32_t id) const {
  // A linear search: when ids repeat, the earliest in the list is found.
  for (TXRGroupObject* group : groups_) {
    if (group->Rec.Id == id) return group;
  }
  return nullptr;
}

TXRGroupObject* TXRStream::FindGroupByName(const std::string& name) const {
  const XNameField wanted = EncodeName(name);
  const auto matches = [&wanted](const TXRGroupObject* group) {
    return group->Rec.Name[0] == wanted[0] &&
           std::memcmp(group->Rec.Name.data() + 1, wanted.data() + 1, wanted[0]) == 0;
  };
  // The current group is tried first, so repeated operations on one name skip the scan.
  if (groups_.Current != nullptr && matches(groups_.Current)) return groups_.Current;
  for (TXRGroupObject* group : groups_) {
    if (matches(group)) return group;
  }
  return nullptr;
}

TXRGroupObject* TXRStream::SelectGroup(const std::string& name) {
  // A miss sets Current to null, so a failed lookup also deselects.
  groups_.Current = FindGroupByName(name);
  return groups_.Current;
}

std::uint32_t TXRStream::NextGroupId() const {
  std::uint32_t largest = 0;
  for (const TXRGroupObject* group : groups_) largest = std::max(largest, group->Rec.Id);
  // One more than the largest id, so an empty list gives 1. Gaps are not filled: ids 2 and 7 give
  // 8.
  return largest + 1;
}

TXRObject* TXRStream::ReadRecordAt(XStream& stream, std::uint32_t group_magic, std::uint32_t header_magic,
                                   std::int64_t base) {
  try {
    // The record is read at the stream's current position, and its offset is kept relative to
    // base.
    const std::int64_t offset = stream.Position() - base;
    std::uint8_t head[8];
    stream.ReadBuffer(head, sizeof head);
    const std::uint32_t magic = GetLE32(head);
    const std::uint32_t record_crc = GetLE32(head + 4);

    if (magic == group_magic) {
      std::unique_ptr<TXRGroupObject, RecordDeleter> group(groups_.GroupClass());
      group->Position = offset;
      std::uint8_t body[kGroupBodySize];
      // Seeks to just past the 8-byte head before reading the body.
      stream.SetPosition(base + offset + 8);
      stream.ReadBuffer(body, sizeof body);
      // A body whose CRC differs records kErrorCrcMismatch, and the deleter frees the object.
      if (Crc32(0, body, sizeof body) != record_crc) {
        ThreadErrorData().SetFirstError(kErrorCrcMismatch);
        return nullptr;
      }
      group->Rec = DecodeGroupRec(body);
      group->Valid = true;
      if (TXRGroupObject* known = FindGroupById(group->Rec.Id)) {
        // A placeholder takes this record's fields, with its Data cleared, so the headers already
        // attached to it stay in place. The new object is freed, and the known group is answered.
        if (known->IsPlaceholder()) {
          known->Position = group->Position;
          known->Valid = group->Valid;
          known->Rec = group->Rec;
          known->Data.Clear();
        }
        // Otherwise the first group record of an id wins.
        return known;
      }
      groups_.Add(group.get());
      return group.release();
    }

    if (magic == header_magic) {
      std::unique_ptr<TXRHeaderObject, RecordDeleter> header(groups_.HeaderClass());
      header->Position = offset;
      std::uint8_t body[kHeaderBodySize];
      stream.ReadBuffer(body, sizeof body);
      if (Crc32(0, body, sizeof body) != record_crc) {
        ThreadErrorData().SetFirstError(kErrorCrcMismatch);
        return nullptr;
      }
      header->Rec = DecodeHeaderRec(body);
      // Entries gets Rec.Count default entries.
      header->Entries.assign(header->Rec.Count, TXRResRec{});
      header->Valid = true;
      TXRGroupObject* group = FindGroupById(header->Rec.GroupId);
      // A header whose group has not been read yet gets a placeholder group with that id, at
      // position 0, marked valid.
      if (group == nullptr) {
        group = groups_.GroupClass();
        group->Position = 0;
        group->Valid = true;
        group->Rec.Id = header->Rec.GroupId;
        groups_.Add(group);
      }
      group->Headers.Add(header.get());
      return header.release();
    }
    // An unknown magic answers null without recording an error. A read that throws records
    // kErrorRead.
    return nullptr;
  } catch (const std::exception&) {
    ThreadErrorData().SetFirstError(kErrorRead);
    return nullptr;
  }
}

bool TXRStream::AddGroupByName(const std::string& name, XStream* source, bool raise, TXProgress* progress) {
  ThreadErrorData().Clear();
  // A group of that name already present counts as success, and the source is not read at all.
  bool ok = FindGroupByName(name) != nullptr;
  if (!ok) {
    try {
      // A new group takes the id from NextGroupId.
      ok = AddGroup(NextGroupId(), name, progress, source);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  return Conclude(ok, kErrorWrite, raise);
}

bool TXRStream::AddGroupText(const std::string& name, const std::string& text, bool raise, TXProgress* progress) {
  XStringStream source(text);
  return AddGroupByName(name, &source, raise, progress);
}

bool TXRStream::BeginHeaderByName(const std::string& name, std::uint32_t kind, std::uint16_t count, bool raise,
                                  TXProgress* progress) {
  ThreadErrorData().Clear();
  // Any pending header is dropped first, so a failed lookup leaves none open. The found group
  // becomes Current.
  current_header_.reset();
  bool ok = false;
  if (TXRGroupObject* group = SelectGroup(name)) {
    try {
      ok = BeginHeader(group->Rec.Id, kind, progress, count);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  return Conclude(ok, kErrorWrite, raise);
}

bool TXRStream::EndHeaderChecked(bool raise) {
  ThreadErrorData().Clear();
  bool ok = false;
  try {
    ok = EndHeader();
  } catch (const std::exception&) {
    ok = false;
  }
  return Conclude(ok, kErrorWrite, raise);
}

bool TXRStream::WriteItem(std::int32_t id, XStream& source, bool raise, TXProgress* progress) {
  ThreadErrorData().Clear();
  bool ok = false;
  try {
    // The whole source is written, from 0 to its size.
    ok = WriteItemStream(id, source, 0, source.Size(), progress);
  } catch (const std::exception&) {
    ok = false;
  }
  return Conclude(ok, kErrorWrite, raise);
}

bool TXRStream::WriteItemText(std::int32_t id, const std::string& text, bool raise, TXProgress* progress) {
  XStringStream source(text);
  return WriteItem(id, source, raise, progress);
}

bool TXRStream::WriteSingleItemHeader(const std::string& name, std::uint32_t kind, XStream& source, std::int32_t id,
                                      bool raise, TXProgress* progress) {
  ThreadErrorData().Clear();
  bool ok = false;
  try {
    // Progress is split 10/80/10 among beginning the header, writing the item and ending the
    // header. Each step runs with raise false, a failed step skips the rest, and the Conclude
    // below raises once.
    TXProgress* step = progress != nullptr ? &progress->StartChild(10) : nullptr;
    ok = BeginHeaderByName(name, kind, 1, false, step);
    if (ok) {
      step = progress != nullptr ? &progress->StartChild(80) : nullptr;
      ok = WriteItem(id, source, false, step);
    }
    if (ok) {
      if (progress != nullptr) progress->StartChild(10);
      ok = EndHeaderChecked(false);
    }
    // Finish runs after a failed step too, unless an exception ended the try.
    if (progress != nullptr) progress->Finish();
  } catch (const std::exception&) {
    ok = false;
  }
  return Conclude(ok, kErrorWrite, raise);
}

bool TXRStream::ReadItem(const std::string& name, int header_index, XStream& dest, int item_index, bool raise,
                         TXProgress* progress) {
  ThreadErrorData().Clear();
  bool ok = false;
  try {
    TXRGroupObject* group = SelectGroup(name);
    // A missing group, or a header index out of range, fails with kErrorRead.
    if (group != nullptr && header_index >= 0 && header_index < group->Headers.Count()) {
      ok = ReadItemStream(*group->Headers[header_index], item_index, progress, dest);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  return Conclude(ok, kErrorRead, raise);
}

bool TXRStream::ReadItemText(const std::string& name, int header_index, std::string& text, int item_index, bool raise,
                             TXProgress* progress) {
  XStringStream dest;
  const bool ok = ReadItem(name, header_index, dest, item_index, raise, progress);
  // text is left untouched on failure.
  if (ok) text = dest.DataString();
  return ok;
}

bool TXRStream::LocateItem(const std::string& name, int header_index, int item_index, XItemLocation& location) {
  ThreadErrorData().Clear();
  bool ok = false;
  try {
    TXRGroupObject* group = SelectGroup(name);
    if (group != nullptr && header_index >= 0 && header_index < group->Headers.Count()) {
      const TXRHeaderObject& header = *group->Headers[header_index];
      if (item_index >= 0 && item_index < static_cast<int>(header.Entries.size())) {
        const TXRResRec& entry = header.Entries[static_cast<std::size_t>(item_index)];
        const std::int64_t offset = ItemPosition(header, item_index);
        const std::int64_t size = stream_ != nullptr ? stream_->Size() : 0;
        // The test is written as subtractions so it cannot overflow; it means base_ + offset +
        // Size <= size. With size 1000, base_ 100, offset 800 and Size 150, the test 150 <= 100
        // fails.
        if (offset >= 0 && entry.Size >= 0 && base_ <= size - offset && entry.Size <= size - base_ - offset) {
          location.Offset = base_ + offset;
          location.StoredSize = entry.Size;
          location.CRC = entry.CRC;
          // A negative entry id marks a compressed item.
          location.Compressed = entry.Id < 0;
          ok = true;
        } else {
          // SetError replaces whatever was recorded, unlike the SetFirstError used elsewhere.
          ThreadErrorData().SetError(kErrorRead, 0, false,
                                     "item " + std::to_string(item_index) + " of the header at offset " +
                                         std::to_string(header.Position) + " runs past the end of the container");
        }
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // LocateItem never raises: the caller reads the error record.
  return Conclude(ok, kErrorRead, false);
}

bool TXRStream::ReadItemChecked(const std::string& name, std::int32_t id, XStream& dest, int item_index,
                                int header_index, bool raise, TXProgress* progress) {
  ThreadErrorData().Clear();
  bool ok = false;
  try {
    TXRGroupObject* group = SelectGroup(name);
    if (group != nullptr && header_index >= 0 && header_index < group->Headers.Count()) {
      TXRHeaderObject& header = *group->Headers[header_index];
      // Ids are compared by magnitude because the sign marks compression, so a stored -7 matches a
      // requested 7 or -7.
      const auto magnitude = [](std::int64_t value) { return value < 0 ? -value : value; };
      if (item_index >= 0 && item_index < static_cast<int>(header.Entries.size()) &&
          magnitude(header.Entries[static_cast<std::size_t>(item_index)].Id) == magnitude(id)) {
        ok = ReadItemStream(header, item_index, progress, dest);
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  return Conclude(ok, kErrorRead, raise);
}

}  // namespace kestrom
