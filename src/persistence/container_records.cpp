// Encoding and decoding of the container's record bodies, entries and name fields.
#include "persistence/container_records.h"

#include <algorithm>
#include <cstring>

#include "persistence/crc32.h"

namespace kestrom {

// The CRC must be computed after the offset is written, because it covers bytes 8..15 of the
// record; the 4-byte CRC slot itself lies outside that range.
std::array<std::uint8_t, kLinkRecordSize> EncodeLinkRecord(std::uint32_t magic, std::int64_t next) {
  std::array<std::uint8_t, kLinkRecordSize> record{};
  PutLE32(record.data(), magic);
  PutLE64(record.data() + 8, static_cast<std::uint64_t>(next));
  PutLE32(record.data() + 4, Crc32(0, record.data() + 8, 8));
  return record;
}

// Bytes past the stored length stay zero because `field` is value-initialised.
XNameField EncodeName(const std::string& name) {
  XNameField field{};
  std::size_t length = std::min(name.size(), kMaxNameLength);
  // Do not cut a UTF-8 sequence in two: step back over continuation bytes.
  if (length < name.size()) {
    while (length > 0 && (static_cast<std::uint8_t>(name[length]) & 0xC0) == 0x80) --length;
  }
  // The length is at most 50, so it fits the single length byte.
  field[0] = static_cast<std::uint8_t>(length);
  std::memcpy(field.data() + 1, name.data(), length);
  return field;
}

std::string DecodeName(const XNameField& field) {
  // Clamping a stored length byte above 50 (for example 200) keeps the copy inside the 51-byte
  // field.
  const std::size_t length = std::min<std::size_t>(field[0], kMaxNameLength);
  return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
}

std::array<std::uint8_t, kFileBodySize> EncodeFileRec(const TXRFileRec& rec) {
  std::array<std::uint8_t, kFileBodySize> body{};
  PutLE32(&body[0], rec.Version);
  PutLE32(&body[4], rec.Kind);
  PutLE32(&body[8], rec.AppID);
  PutLE32(&body[12], rec.AppVer);
  PutLE32(&body[16], rec.Value4);
  PutLE32(&body[20], rec.Value5);
  // The name field is copied whole, length byte and padding included. `body` must hold at least
  // kFileBodySize bytes.
  std::memcpy(&body[24], rec.Name.data(), rec.Name.size());
  return body;
}

TXRFileRec DecodeFileRec(const std::uint8_t* body) {
  TXRFileRec rec;
  rec.Version = GetLE32(body);
  rec.Kind = GetLE32(body + 4);
  rec.AppID = GetLE32(body + 8);
  rec.AppVer = GetLE32(body + 12);
  rec.Value4 = GetLE32(body + 16);
  rec.Value5 = GetLE32(body + 20);
  std::memcpy(rec.Name.data(), body + 24, rec.Name.size());
  return rec;
}

std::array<std::uint8_t, kGroupBodySize> EncodeGroupRec(const TXRGroupRec& rec) {
  // Zero-initialisation leaves the reserved bytes 59 and 61..76 as zero.
  std::array<std::uint8_t, kGroupBodySize> body{};
  PutLE32(&body[0], rec.DataCRC);
  PutLE32(&body[4], rec.Id);
  std::memcpy(&body[8], rec.Name.data(), rec.Name.size());
  body[60] = rec.Deleted;
  // Body offset 77 is record offset 85.
  PutLE64(&body[77], static_cast<std::uint64_t>(rec.StoredSize));
  return body;
}

TXRGroupRec DecodeGroupRec(const std::uint8_t* body) {
  TXRGroupRec rec;
  rec.DataCRC = GetLE32(body);
  rec.Id = GetLE32(body + 4);
  std::memcpy(rec.Name.data(), body + 8, rec.Name.size());
  rec.Deleted = body[60];
  rec.StoredSize = static_cast<std::int64_t>(GetLE64(body + 77));
  return rec;
}

std::array<std::uint8_t, kHeaderBodySize> EncodeHeaderRec(const TXRHeaderRec& rec) {
  // Body bytes 12, 14..17 and 20..27 are reserved and stay zero.
  std::array<std::uint8_t, kHeaderBodySize> body{};
  PutLE32(&body[0], rec.TableCRC);
  PutLE32(&body[4], rec.GroupId);
  PutLE32(&body[8], rec.Kind);
  body[13] = rec.Deleted;
  // Count is stored byte by byte, low byte first. For example, 300 (0x012C) becomes 0x2C then
  // 0x01.
  body[18] = static_cast<std::uint8_t>(rec.Count);
  body[19] = static_cast<std::uint8_t>(rec.Count >> 8);
  return body;
}

TXRHeaderRec DecodeHeaderRec(const std::uint8_t* body) {
  TXRHeaderRec rec;
  rec.TableCRC = GetLE32(body);
  rec.GroupId = GetLE32(body + 4);
  rec.Kind = GetLE32(body + 8);
  rec.Deleted = body[13];
  rec.Count = static_cast<std::uint16_t>(body[18] | (body[19] << 8));
  return rec;
}

void EncodeEntry(const TXRResRec& entry, std::uint8_t* out) {
  PutLE32(out, entry.CRC);
  // The cast keeps the two's-complement bits, so a negative id such as -1 is stored as 0xFFFFFFFF
  // and DecodeEntry returns -1 again. `out` must have room for kEntrySize bytes.
  PutLE32(out + 4, static_cast<std::uint32_t>(entry.Id));
  PutLE64(out + 8, static_cast<std::uint64_t>(entry.Size));
}

TXRResRec DecodeEntry(const std::uint8_t* in) {
  TXRResRec entry;
  entry.CRC = GetLE32(in);
  entry.Id = static_cast<std::int32_t>(GetLE32(in + 4));
  entry.Size = static_cast<std::int64_t>(GetLE64(in + 8));
  return entry;
}

}  // namespace kestrom
