// TXQStream: the scan, groups and headers written by appending, item reads with CRC-32, and the packed copy.
#include "persistence/qstream.h"

#include <algorithm>
#include <limits>

#include "core/error.h"
#include "persistence/block_io.h"
#include "persistence/crc32.h"
#include "persistence/deflate_ahead.h"
#include "persistence/error_codes.h"
#include "persistence/sub_stream.h"

namespace kestrom {

namespace {

// Reads and appends a container whose records follow a file header as a forward-linked chain: each
// link record carries a checksum and the offset of the next link, and is followed by a group
// record with deflated data or a header record with an entry table and its items, until an end
// record. Scan walks the chain from kFirstEntryOffset; strict mode adds checks that each record
// fills its span exactly. Writing appends at end_pos_: AddGroup writes a whole group, while
// BeginHeader reserves a header, the item writers append items and fill entries, and EndHeader
// rewrites the header with the final table. ReadItemStream locates an item by summing earlier
// sizes and checks its CRC-32, and CopyTo writes a compacted copy of the live records.
constexpr std::int64_t kMaxExpansion = 1032;
constexpr std::int64_t kExpansionSlack = 1024;

// These factories are installed by InitDefaults so the group list creates the Q variants, whose
// ReadTable and ReadData below are used during Scan.
TXRHeaderObject* MakeQHeader() { return XCreate<TXQHeaderObject>(); }
TXRGroupObject* MakeQGroup() { return XCreate<TXQGroupObject>(); }

// Whether [position, position + size) lies inside a stream of `stream_size` bytes.
bool Fits(std::int64_t position, std::int64_t size, std::int64_t stream_size) {
  // Compared as size <= stream_size - position so the sum cannot overflow: position 10 with size 5
  // fits a 15-byte stream, size 6 does not.
  return position >= 0 && size >= 0 && position <= stream_size && size <= stream_size - position;
}

// Copies `count` bytes from `source` at `from` to the current position of `dest`.
void CopyRange(XStream& source, std::int64_t from, std::int64_t count, XStream& dest) {
  // A zero count returns before seeking, so an empty range touches neither stream.
  if (count == 0) return;
  source.SetPosition(from);
  dest.CopyFrom(source, count);
}

// Gives the recorded failure of reading item `index` of `header` a text naming the item, unless it has one.
void NameItemFault(const TXRHeaderObject& header, int index, const char* what) {
  TXErrorData& error = ThreadErrorData();
  // Only a recorded failure without text gets one, so a more specific message from a deeper call
  // is kept.
  if (error.Code != 0 && error.Text.empty()) {
    error.Text =
        "item " + std::to_string(index) + " of the header at offset " + std::to_string(header.Position) + " " + what;
  }
}

}  // namespace

std::int64_t MaxInflatedSize(std::int64_t stored_size) {
  // An item may inflate to 1032 times its stored size plus 1024 bytes: 100 stored bytes allow
  // 104,224. Sizes large enough to overflow that product give the int64 maximum instead.
  if (stored_size > (std::numeric_limits<std::int64_t>::max() - kExpansionSlack) / kMaxExpansion) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return stored_size * kMaxExpansion + kExpansionSlack;
}

bool TXQHeaderObject::ReadTable(XStream& stream) {
  try {
    const std::int64_t table_size = TableSize();
    // The table must fit between the current position and the stream's end before it is allocated,
    // so a size claimed by a damaged record cannot demand a huge buffer.
    if (!Fits(stream.Position(), table_size, stream.Size())) throw EStreamError("the entry table runs past the end");
    std::vector<std::uint8_t> table(static_cast<std::size_t>(table_size));
    stream.ReadBuffer(table.data(), table_size);
    // The CRC-32 covers the raw table bytes; the CRC code is recorded before the read code set in
    // the catch below.
    if (Crc32(0, table.data(), table.size()) != Rec.TableCRC) {
      ThreadErrorData().SetFirstError(kErrorCrcMismatch);
      throw EStreamError("entry table CRC mismatch");
    }
    // Entries are decoded and Valid set only after the checksum matches; ReadItemStream refuses
    // items of a header whose Valid is false.
    Entries.resize(Rec.Count);
    for (std::size_t i = 0; i < Entries.size(); ++i) Entries[i] = DecodeEntry(&table[i * kEntrySize]);
    Valid = true;
    return true;
  } catch (const std::exception&) {
    Valid = false;
    ThreadErrorData().SetFirstError(kErrorRead);
    return false;
  }
}

bool TXQHeaderObject::WriteTable(XStream& stream) {
  std::vector<std::uint8_t> table(static_cast<std::size_t>(TableSize()));
  for (std::size_t i = 0; i < Entries.size(); ++i) EncodeEntry(Entries[i], &table[i * kEntrySize]);
  stream.WriteBuffer(table.data(), static_cast<std::int64_t>(table.size()));
  return true;
}

bool TXQGroupObject::ReadData(XStream& stream, std::int64_t base) {
  Data.Clear();
  bool ok = false;
  try {
    const std::int64_t at = base + Position + kGroupRecordSize;
    // Data sits right after the group record; a group with no stored data is valid only when its
    // CRC is 0, the value WriteData records for empty data.
    if (Rec.StoredSize != 0) {
      if (!Fits(at, Rec.StoredSize, stream.Size())) throw EStreamError("group data runs past the end");
      ok = ReadStreamBlock(stream, Rec.DataCRC, Data, true, Rec.StoredSize, at, false, MaxInflatedSize(Rec.StoredSize));
    } else {
      ok = Rec.DataCRC == 0;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  Valid = ok;
  if (!ok) ThreadErrorData().SetFirstError(kErrorRead);
  return ok;
}

bool TXQGroupObject::WriteData(XStream& stream, std::uint32_t magic, std::int64_t base) {
  try {
    XMemoryStream compressed;
    // The CRC-32 is of the uncompressed data; empty data gets CRC 0 and no compressed bytes.
    Rec.DataCRC = Data.Size() == 0 ? 0 : Crc32(0, Data.Bytes().data(), Data.Bytes().size());
    if (Data.Size() != 0) {
      compressed.Bytes() = CompressZlibStream(Data.Bytes().data(), Data.Bytes().size(), TXCompressionLevel::clDefault);
    }
    // StoredSize is the compressed length, which strict scanning compares with the distance to the
    // next link.
    Rec.StoredSize = compressed.Size();
    const auto body = EncodeGroupRec(Rec);
    std::uint8_t head[8];
    PutLE32(head, magic);
    // The 8-byte head holds the magic and a CRC-32 of the encoded body, little-endian, and is
    // followed by the body and the compressed data.
    PutLE32(head + 4, Crc32(0, body.data(), body.size()));
    // Positions in records are relative to base_, the container's start inside the stream.
    stream.SetPosition(base + Position);
    stream.WriteBuffer(head, sizeof head);
    stream.WriteBuffer(body.data(), kGroupBodySize);
    if (compressed.Size() != 0) stream.WriteBuffer(compressed.Bytes().data(), compressed.Size());
    return true;
  } catch (const std::exception&) {
    ThreadErrorData().SetFirstError(kErrorWrite);
    return false;
  }
}

void TXQStream::InitDefaults() {
  TXRStream::InitDefaults();
  // The group list's factories are replaced so that scanned and appended records become
  // TXQHeaderObject and TXQGroupObject.
  groups_.HeaderClass = &MakeQHeader;
  groups_.GroupClass = &MakeQGroup;
  CompressionLevel = TXCompressionLevel::clDefault;
  SetSignature(kDefaultSignature);
  Reset();
}

bool TXQStream::Scan() {
  if (!opened_ || stream_ == nullptr) return Conclude(false, kErrorRead, false);
  try {
    // A file header that does not read is reported with the version code.
    if (!ReadFileHeader()) Fail(kErrorVersion);
    // Positions in the walk are relative to base_, and length is the container's extent from
    // there.
    std::int64_t position = kFirstEntryOffset;
    const std::int64_t size = stream_->Size();
    const std::int64_t length = size - base_;
    while (position < length) {
      // end_pos_ follows the record being examined, so appends, which place records relative to
      // end_pos_, come after the last record the walk reached.
      end_pos_ = position;
      if (strict_ && length - position < kLinkRecordSize) {
        ScanFault(kErrorNoEndRecord, "the container is cut short: it ends at offset " + std::to_string(length) +
                                         ", inside the link record at offset " + std::to_string(position));
      }
      std::uint8_t record[kLinkRecordSize];
      stream_->SetPosition(base_ + position);
      // A link record is read as the magic, a CRC-32 of the next offset, then the 64-bit next
      // offset, all little-endian.
      stream_->ReadBuffer(record, sizeof record);
      const std::uint32_t magic = GetLE32(record);
      // An end record ends the walk successfully; strict mode then also requires every group named
      // by a header to have its own record.
      if (magic == EndMagic()) {
        end_found_ = true;
        if (strict_) CheckNoPlaceholders();
        return true;
      }
      if (magic != LinkMagic()) {
        ScanFault(kErrorCrcMismatch, "the record at offset " + std::to_string(position) + " is not a link record");
      }
      const auto next = static_cast<std::int64_t>(GetLE64(record + 8));
      // A zero next offset ends the chain without an end record: strict mode fails, lenient mode
      // succeeds with the no-end-record code noted.
      if (next == 0) {
        if (strict_) {
          ScanFault(kErrorNoEndRecord,
                    "the chain ends at offset " + std::to_string(position) + " without an end record");
        }
        ThreadErrorData().SetFirstError(kErrorNoEndRecord);
        return true;
      }
      if (GetLE32(record + 4) != Crc32(0, record + 8, 8)) {
        ScanFault(kErrorCrcMismatch, "the link record at offset " + std::to_string(position) + " has a wrong checksum");
      }
      // Links only ever point forward; one that does not would make the walk go round for ever.
      if (next <= position) {
        ScanFault(kErrorScanFault, "the link record at offset " + std::to_string(position) + " points back");
      }
      // Only strict mode refuses a link past the container's end; lenient mode reads the record
      // after the link and then leaves the loop, since next lies beyond length.
      if (strict_ && next > length) {
        ScanFault(kErrorNoEndRecord, "the container is cut short: the record at offset " +
                                         std::to_string(position + kLinkRecordSize) + " runs to offset " +
                                         std::to_string(next) + ", past its end at " + std::to_string(length));
      }

      // The record starts right after the link; in lenient mode a header table or group data that
      // fails to read only leaves that record invalid and the walk goes on.
      TXRObject* found = ReadRecordAt(*stream_, GroupMagic(), HeaderMagic(), base_);
      if (strict_) {
        ReadRecordStrictly(found, position + kLinkRecordSize, next);
      } else if (auto* header = dynamic_cast<TXRHeaderObject*>(found)) {
        header->ReadTable(*stream_);
      } else if (auto* group = dynamic_cast<TXRGroupObject*>(found)) {
        group->ReadData(*stream_, base_);
      }
      // Because next > position is enforced above, each step advances and the loop must end.
      position = next;
    }
    // The walk ran off the end without an end record: strict mode fails, lenient mode succeeds
    // with the code noted.
    end_pos_ = position;
    if (strict_) {
      ScanFault(kErrorNoEndRecord, "the chain ends at offset " + std::to_string(position) + " without an end record");
    }
    ThreadErrorData().SetFirstError(kErrorNoEndRecord);
    return true;
  } catch (const std::exception&) {
    // Any thrown fault, including each ScanFault, marks the container damaged.
    damaged_ = true;
    return Conclude(false, kErrorScanFault, false);
  }
}

void TXQStream::ScanFault(std::int32_t code, const std::string& text) {
  TXErrorData& error = ThreadErrorData();
  // The first code wins; a later fault only fills in a missing text, and the exception carries
  // whichever code was kept.
  if (error.Code == 0) {
    error.SetError(code, 0, false, text);
  } else if (error.Text.empty()) {
    error.Text = text;
  }
  throw EXError(error.Code);
}

void TXQStream::ReadRecordStrictly(TXRObject* found, std::int64_t at, std::int64_t next) {
  const std::string where = " at offset " + std::to_string(at);
  if (found == nullptr) {
    // ReadRecordAt recorded a wrong CRC (41) or a read fault (44); nothing recorded means an unknown magic.
    ScanFault(kErrorCrcMismatch, "the record" + where + " is damaged (unknown kind or wrong checksum)");
  }
  if (auto* group = dynamic_cast<TXRGroupObject*>(found)) {
    // A later record of a known id (a container appended to without a scan has them): its CRC-32 was checked,
    // the first record of the id wins and this one's data is never used.
    if (group->Position != at) return;
    // A group's stored data must end exactly at the next link: StoredSize must equal next - at -
    // kGroupRecordSize, where at is the record's start just after the link.
    if (group->Rec.StoredSize < 0 || group->Rec.StoredSize != next - at - kGroupRecordSize) {
      ScanFault(kErrorScanFault, "the group record" + where + " does not end where its link says");
    }
    // Unlike lenient scanning, damaged group data fails the whole scan.
    if (!group->ReadData(*stream_, base_)) {
      ScanFault(kErrorCrcMismatch, "the data of group \"" + group->Name() + "\"" + where + " is damaged");
    }
    return;
  }
  // Any record that is not a group is taken as a header here.
  auto* header = static_cast<TXRHeaderObject*>(found);
  if (!header->ReadTable(*stream_)) {
    ScanFault(kErrorCrcMismatch, "the entry table of the header" + where + " is damaged");
  }
  // The record, its table and its items fill the bytes up to the next link exactly.
  std::int64_t remaining = next - at - kHeaderRecordSize - header->TableSize();
  // Each entry size is checked against what is left before subtracting, so a negative or oversized
  // size cannot make the remainder wrap: with 30 bytes left, sizes 10 and 20 fit exactly, while 10
  // and 25 fail at the second.
  bool fits = remaining >= 0;
  for (const TXRResRec& entry : header->Entries) {
    if (!fits) break;
    fits = entry.Size >= 0 && entry.Size <= remaining;
    if (fits) remaining -= entry.Size;
  }
  if (!fits || remaining != 0) {
    ScanFault(kErrorScanFault, "the header" + where + " does not end where its link says");
  }
}

void TXQStream::CheckNoPlaceholders() {
  // Placeholders stand for group ids that headers named but no group record supplied; strict scans
  // refuse any of them.
  for (const TXRGroupObject* group : groups_) {
    if (group->IsPlaceholder()) {
      ScanFault(kErrorScanFault,
                "headers name group id " + std::to_string(group->Rec.Id) + ", which has no group record");
    }
  }
}

bool TXQStream::AddGroup(std::uint32_t id, const std::string& name, TXProgress*, XStream* source) {
  if (!IsWritable()) return false;
  // The group is owned by XOwned until groups_ takes it, so a failed write frees it.
  XOwned<TXRGroupObject> group(groups_.GroupClass());
  try {
    // The end record is written first and the group is placed kEndRecordSize bytes past end_pos_.
    WriteEndRecord();
    group->Position = end_pos_ + kEndRecordSize;
    group->Valid = true;
    group->Rec.Id = id;
    group->Rec.Name = EncodeName(name);
    if (source != nullptr && source->Size() != 0) group->Data.CopyFrom(*source, 0);
    if (!group->WriteData(*stream_, GroupMagic(), base_)) Fail(kErrorWrite);
    // The offset passed, relative to base_, is where the group's bytes end.
    WriteLink(stream_->Position() - base_);
    groups_.Add(group.release());
    return true;
  } catch (const std::exception&) {
    ThreadErrorData().SetFirstError(kErrorWrite);
    return false;
  }
}

bool TXQStream::WriteHeaderRecord(TXRHeaderObject& header) {
  std::vector<std::uint8_t> table(static_cast<std::size_t>(header.TableSize()));
  for (std::size_t i = 0; i < header.Entries.size(); ++i) EncodeEntry(header.Entries[i], &table[i * kEntrySize]);
  // The table CRC covers the entries as they stand, so BeginHeader writes it for zeroed entries
  // and EndHeader rewrites it once the items are known.
  header.Rec.TableCRC = Crc32(0, table.data(), table.size());
  const auto body = EncodeHeaderRec(header.Rec);
  WriteRecordBytes(header.Position, HeaderMagic(), body.data(), kHeaderBodySize);
  return header.WriteTable(*stream_);
}

bool TXQStream::BeginHeader(std::uint32_t group_id, std::uint32_t kind, TXProgress*, std::uint16_t count) {
  if (!IsWritable()) return false;
  try {
    WriteEndRecord();
    current_header_.reset(groups_.HeaderClass());
    current_header_->Position = end_pos_ + kEndRecordSize;
    current_header_->Rec.GroupId = group_id;
    current_header_->Rec.Kind = kind;
    current_header_->Rec.Count = count;
    // Count zeroed entries reserve the table's full size, so items written afterwards start after
    // it and the final rewrite fits the same space.
    current_header_->Entries.assign(count, TXRResRec{});
    // items_written_ indexes the next entry to fill; each item writer refuses once it reaches the
    // header's count.
    items_written_ = 0;
    if (!WriteHeaderRecord(*current_header_)) Fail(kErrorWrite);
    current_header_->Valid = true;
    return true;
  } catch (const std::exception&) {
    current_header_.reset();
    ThreadErrorData().SetFirstError(kErrorWrite);
    return false;
  }
}

bool TXQStream::WriteEntry(std::int32_t id, XStream& source, std::int64_t start, std::int64_t size,
                           TXProgress* progress) {
  // Callers have checked that items_written_ is below the count, so this entry exists.
  TXRResRec& entry = current_header_->Entries[items_written_];
  entry.Id = id;
  // The CRC-32 is of the source bytes before any deflating; a failure while reading them shows in
  // the thread's error code, checked next.
  entry.CRC = size == 0 ? 0 : StreamCRC32(source, start, size);
  if (size != 0 && ThreadErrorData().Code != 0) return false;
  const std::int64_t before = stream_->Position();
  if (size != 0) {
    source.SetPosition(start);
    auto* memory = dynamic_cast<XMemoryStream*>(&source);
    // A negative id marks an item to be deflated; other ids are copied as they are. Only a memory
    // stream holding the whole range takes the one-piece path.
    if (id < 0 && memory != nullptr && size <= memory->Size() - start) {
      // Bytes in memory are deflated in one piece, possibly ahead of time on another thread (DeflateItem).
      const std::vector<std::uint8_t> deflated =
          DeflateItem(std::span<const std::uint8_t>(memory->Bytes().data() + start, static_cast<std::size_t>(size)),
                      CompressionLevel, entry.CRC);
      stream_->WriteBuffer(deflated.data(), static_cast<std::int64_t>(deflated.size()));
      if (progress != nullptr) progress->SetPercent(100);
    } else if (id < 0) {
      // Another stream is deflated as it is read, never loaded whole.
      TXZCompressionStream deflater(*stream_, CompressionLevel, size);
      deflater.CopyFrom(source, size, progress);
      deflater.Finish();
    } else {
      stream_->CopyFrom(source, size);
    }
  }
  // Size records the bytes as stored, compressed or not, which ItemOffset later sums to locate
  // items.
  entry.Size = stream_->Position() - before;
  ++items_written_;
  return true;
}

bool TXQStream::WriteItemBuffer(std::int32_t id, const void* buffer, TXProgress* progress, std::int64_t size) {
  if (!IsWritable() || !current_header_ || items_written_ >= current_header_->Rec.Count || size < 0) return false;
  try {
    // The buffer is copied into a memory stream so a deflated item takes WriteEntry's one-piece
    // path.
    XMemoryStream source(std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(buffer),
                                                   static_cast<const std::uint8_t*>(buffer) + size));
    // A false from WriteEntry becomes a concluded write failure.
    return WriteEntry(id, source, 0, size, progress) || Conclude(false, kErrorWrite, false);
  } catch (const std::exception&) {
    return Conclude(false, kErrorWrite, false);
  }
}

bool TXQStream::WriteItemStream(std::int32_t id, XStream& source, std::int64_t start, std::int64_t size,
                                TXProgress* progress) {
  if (!IsWritable() || !current_header_ || items_written_ >= current_header_->Rec.Count || size < 0 || start < 0) {
    return false;
  }
  try {
    return WriteEntry(id, source, start, size, progress) || Conclude(false, kErrorWrite, false);
  } catch (const std::exception&) {
    return Conclude(false, kErrorWrite, false);
  }
}

bool TXQStream::WriteStoredItem(std::int32_t id, std::uint32_t crc, XStream& stored, std::int64_t size,
                                TXProgress* progress) {
  // Takes bytes already in stored form with their CRC given: nothing is deflated or recomputed.
  if (!IsWritable() || !current_header_ || items_written_ >= current_header_->Rec.Count || size < 0) return false;
  try {
    TXRResRec& entry = current_header_->Entries[items_written_];
    entry.Id = id;
    entry.CRC = crc;
    const std::int64_t before = stream_->Position();
    if (size != 0) stream_->CopyFrom(stored, size);
    entry.Size = stream_->Position() - before;
    ++items_written_;
    if (progress != nullptr) progress->SetPercent(100);
    return true;
  } catch (const std::exception&) {
    return Conclude(false, kErrorWrite, false);
  }
}

bool TXQStream::EndHeader() {
  if (!IsWritable() || !current_header_) return false;
  try {
    // The end of the items is taken before the header is rewritten at its own position, since that
    // rewrite moves the stream back.
    const std::int64_t end_of_items = stream_->Position();
    if (!WriteHeaderRecord(*current_header_)) Fail(kErrorWrite);
    WriteLink(end_of_items - base_);
    // The header belongs to the selected group; when none is selected (a container opened for appending
    // knows no groups), to the group with its id, known only as a placeholder if need be.
    TXRGroupObject* group = groups_.Current;
    // If the selected group has another id, the group is looked up by the header's id instead.
    if (group == nullptr || group->Rec.Id != current_header_->Rec.GroupId) {
      group = FindGroupById(current_header_->Rec.GroupId);
    }
    if (group == nullptr) {
      group = groups_.GroupClass();
      group->Valid = true;
      group->Rec.Id = current_header_->Rec.GroupId;
      // A group made here has no record of its own; the list takes ownership of it.
      groups_.Add(group);
    }
    group->Headers.Add(current_header_.release());
    return true;
  } catch (const std::exception&) {
    current_header_.reset();
    ThreadErrorData().SetFirstError(kErrorWrite);
    return false;
  }
}

std::int64_t TXQStream::ItemOffset(const TXRHeaderObject& header, int index) {
  // Items follow the header record and table back to back: if these end at 300 and earlier entries
  // are 40 and 60 bytes, item 2 starts at 400. A negative size or an overflow gives -1.
  std::int64_t offset = header.Position + kHeaderRecordSize + header.TableSize();
  for (int i = 0; i < index; ++i) {
    const std::int64_t size = header.Entries[static_cast<std::size_t>(i)].Size;
    if (size < 0 || offset > std::numeric_limits<std::int64_t>::max() - size) return -1;
    offset += size;
  }
  return offset;
}

bool TXQStream::ReadItemStream(TXRHeaderObject& header, int index, TXProgress* progress, XStream& dest) {
  if (!IsReadable() || index < 0 || index >= static_cast<int>(header.Entries.size())) return false;
  if (!header.Valid) {
    // The table was not read, so the entries are placeholders that locate nothing. Its count came from the
    // record alone, unbounded by the container's size: answering empty items for it would also cost time
    // growing with the square of a count the file merely claims.
    last_entry_count_ = 0;
    Conclude(false, kErrorRead, false);
    NameItemFault(header, index, "cannot be read: the entry table of its header is damaged");
    return false;
  }
  try {
    // The count is recorded only for a header whose table was read; each failure path resets it to
    // 0.
    last_entry_count_ = header.Rec.Count;
    const TXRResRec& entry = header.Entries[static_cast<std::size_t>(index)];
    const std::int64_t offset = ItemOffset(header, index);
    // The item's whole stored span must lie in the stream, checked with base_ added since offsets
    // are container-relative.
    if (offset < 0 || !Fits(base_ + offset, entry.Size, stream_->Size())) {
      throw EStreamError("item data runs past the end of the container");
    }
    // Writing starts at position 0 of dest; bytes dest held beyond what is written are not
    // removed.
    dest.SetPosition(0);
    // The CRC-32 of inflated bytes is computed as they come; when they are the whole destination it is the
    // destination's, and the read-back pass is saved.
    std::uint32_t crc = 0;
    bool crc_known = false;
    if (entry.Size != 0) {
      stream_->SetPosition(base_ + offset);
      if (entry.Id < 0) {
        // The inflater reads through a window of exactly the stored bytes, so it cannot run into
        // the next record.
        TXSubStream window(stream_, entry.Size, base_ + offset, false);
        TXZDecompressionStream inflater(window, 0);
        const std::int64_t limit = MaxInflatedSize(entry.Size);
        constexpr std::int64_t kBlock = 0x10000;
        const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
        std::int64_t produced = 0;
        for (;;) {
          const std::int64_t got = inflater.Read(block.get(), kBlock, progress);
          if (got == 0) break;
          produced += got;
          // Inflating stops as soon as the output passes the bound for the stored size, before
          // that block is written.
          if (produced > limit) throw EStreamError("an item inflates beyond what its stored size allows");
          crc = Crc32(crc, block.get(), static_cast<std::size_t>(got));
          dest.WriteBuffer(block.get(), got);
        }
        // A zlib stream that has not finished when its stored bytes run out is refused.
        if (!inflater.Finished()) throw EStreamError("an item's zlib stream ends early");
        // The running CRC equals dest's only when dest holds exactly the inflated bytes; a dest
        // that was longer beforehand is checked by reading it back.
        crc_known = dest.Size() == produced;
      } else {
        // Stored items are copied as they are and checked only by CheckStreamCRC below.
        dest.CopyFrom(*stream_, entry.Size);
      }
    }
    if (crc_known && crc == entry.CRC) {
      // A match clears the thread's error data and skips the read-back pass.
      ThreadErrorData().Clear();
      return true;
    }
    if (CheckStreamCRC(entry.CRC, dest)) return true;
    NameItemFault(header, index, "does not match its CRC-32");
    return false;
  } catch (const std::exception&) {
    last_entry_count_ = 0;
    Conclude(false, kErrorRead, false);
    NameItemFault(header, index, "cannot be read or inflated");
    return false;
  }
}

bool TXQStream::ReadItemBuffer(TXRHeaderObject& header, int index, TXProgress* progress,
                               std::vector<std::uint8_t>& buffer) {
  XMemoryStream dest;
  if (!ReadItemStream(header, index, progress, dest)) return false;
  // The vector is moved out of the memory stream rather than copied.
  buffer = std::move(dest.Bytes());
  return true;
}

bool TXQStream::CopyTo(XStream& dest, TXProgress* progress, bool raise) {
  // Cleared first, so any code recorded afterwards comes from this copy.
  ThreadErrorData().Clear();
  if (!IsReadable()) return Conclude(false, kErrorRead, raise);
  bool ok = false;
  try {
    const std::int64_t size = stream_->Size();
    // Progress first counts two setup steps, then is reset to one step per header, at least one so
    // an empty container still has a range.
    if (progress != nullptr) progress->SetMax(3);
    dest.SetPosition(0);
    if (!Fits(base_, kFirstEntryOffset, size)) throw EStreamError("the container is shorter than its file record");
    // The file record is copied unchanged, so dest starts with the same header as the source, at
    // offset 0.
    CopyRange(*stream_, base_, kFirstEntryOffset, dest);
    if (progress != nullptr) progress->Step();

    std::int32_t header_count = 0;
    for (const TXRGroupObject* group : groups_) header_count += group->Headers.Count();
    if (progress != nullptr) {
      progress->Step();
      progress->SetMax(static_cast<std::uint32_t>(std::max(header_count, 1)));
    }

    const auto write_link = [this, &dest](std::int64_t length) {
      // Each new link points to the offset in dest just past the record it precedes: with dest at
      // 64 and a 100-byte record, next is 64 + kLinkRecordSize + 100. Offsets are dest's own, so
      // the copy's records lie contiguously.
      const auto link = EncodeLinkRecord(LinkMagic(), dest.Position() + kLinkRecordSize + length);
      dest.WriteBuffer(link.data(), kLinkRecordSize);
    };
    for (const TXRGroupObject* group : groups_) {
      // Invalid and deleted groups are skipped together with all their headers.
      if (!group->Valid || group->Rec.Deleted != 0) continue;
      // A placeholder (headers whose group record was never read) has no record to copy; its headers are.
      if (!group->IsPlaceholder()) {
        const std::int64_t length = kGroupRecordSize + group->Rec.StoredSize;
        // The group's record and stored data are copied as one span after checking that it lies
        // inside the source.
        if (group->Rec.StoredSize < 0 || !Fits(base_ + group->Position, length, size)) {
          throw EStreamError("a group runs past the end of the container");
        }
        write_link(length);
        CopyRange(*stream_, base_ + group->Position, length, dest);
      }
      for (const TXRHeaderObject* header : group->Headers) {
        // Invalid or deleted headers are dropped but still advance progress.
        if (header->Valid && header->Rec.Deleted == 0) {
          // A header's span runs from its record to the end of its last item, found by ItemOffset
          // with the entry count as index.
          const std::int64_t end = ItemOffset(*header, static_cast<int>(header->Entries.size()));
          const std::int64_t length = end - header->Position;
          if (end < 0 || !Fits(base_ + header->Position, length, size)) {
            throw EStreamError("a header runs past the end of the container");
          }
          write_link(length);
          CopyRange(*stream_, base_ + header->Position, length, dest);
        }
        if (progress != nullptr) progress->Step();
      }
    }
    // The end record is zero-filled except for its magic.
    std::uint8_t end_record[kEndRecordSize] = {};
    PutLE32(end_record, EndMagic());
    dest.WriteBuffer(end_record, sizeof end_record);
    if (progress != nullptr) progress->Finish();
    ok = true;
  } catch (const std::exception&) {
    ok = false;
  }
  // Any thrown failure, including a range check, leaves ok false and is concluded with the write
  // code.
  return Conclude(ok, kErrorWrite, raise);
}

}  // namespace kestrom
