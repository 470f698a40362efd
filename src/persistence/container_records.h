// The record-stream container's byte format: record layouts, magics and their encoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/byte_order.h"

namespace kestrom {

// All integers are little-endian; every offset is relative to the container's base (the position of the file
// record in the underlying stream). A container is: the file record at 0, 24 zero bytes (83..106), from 107 a
// chain of entries (a link record followed by one group or header record with its data), and an end record
// where the chain ends.
//
// File record (83 bytes):
//   OFFSET  SIZE  FIELD
//        0     4  file magic
//        4     4  CRC-32 of bytes 8..82 (the 75-byte body, TXRFileRec)
//        8     4  Version (always 1)
//       12     4  Kind
//       16     4  AppID
//       20     4  AppVer
//       24     4  Value4
//       28     4  Value5
//       32    51  Name: length byte (0..50), then 50 bytes of text, unused bytes zero
//
// Link record (16 bytes):
//   OFFSET  SIZE  FIELD
//        0     4  link magic
//        4     4  CRC-32 of bytes 8..15
//        8     8  next offset (signed): the next link or the end record; 0 ends the chain
//
// End record (16 bytes): end magic, then 12 zero bytes.
//
// Group record (93 bytes, then the group data):
//   OFFSET  SIZE  FIELD
//        0     4  group magic
//        4     4  CRC-32 of bytes 8..92 (the 85-byte body, TXRGroupRec)
//        8     4  CRC-32 of the group data before compression (0 when empty)
//       12     4  group id (1 or more)
//       16    51  group name: length byte and 50 bytes
//       67     1  reserved, 0
//       68     1  deleted flag (not 0: dropped by packing)
//       69    16  reserved, 0
//       85     8  stored size of the group data (signed); the data is a zlib stream when not 0
//
// Header record (36 bytes, then the entry table, then the item data):
//   OFFSET  SIZE  FIELD
//        0     4  header magic
//        4     4  CRC-32 of bytes 8..35 (the 28-byte body, TXRHeaderRec)
//        8     4  CRC-32 of the entry table (count x 16 bytes)
//       12     4  id of the group the header belongs to
//       16     4  header kind
//       20     1  reserved, 0
//       21     1  deleted flag
//       22     4  reserved, 0
//       26     2  entry count (unsigned)
//       28     8  reserved, 0
//       36  16xN  entry table, one TXRResRec per item
//        .     .  item data, back to back in table order
//
// Entry (TXRResRec, 16 bytes):
//   OFFSET  SIZE  FIELD
//        0     4  CRC-32 of the item's bytes before compression
//        4     4  item id (signed): negative means stored as a zlib stream
//        8     8  stored size (signed)

inline constexpr std::uint32_t kDefaultSignature = 0x00005858;  // "XX\0\0"
inline constexpr std::uint32_t kFileKind = 0x51460000;          // "XXFQ"
inline constexpr std::uint32_t kLinkKind = 0x514E0000;          // "XXNQ"
inline constexpr std::uint32_t kGroupKind = 0x51470000;         // "XXGQ"
inline constexpr std::uint32_t kHeaderKind = 0x51480000;        // "XXHQ"
inline constexpr std::uint32_t kEndKind = 0x51450000;           // "XXEQ"

inline constexpr std::int64_t kFileRecordSize = 83;
inline constexpr std::int64_t kFileBodySize = 75;
inline constexpr std::int64_t kReservedAreaSize = 24;
inline constexpr std::int64_t kFirstEntryOffset = 107;  // file record plus the reserved area
inline constexpr std::int64_t kLinkRecordSize = 16;
inline constexpr std::int64_t kEndRecordSize = 16;
inline constexpr std::int64_t kGroupRecordSize = 93;
inline constexpr std::int64_t kGroupBodySize = 85;
inline constexpr std::int64_t kHeaderRecordSize = 36;
inline constexpr std::int64_t kHeaderBodySize = 28;
inline constexpr std::int64_t kEntrySize = 16;
inline constexpr std::size_t kMaxNameLength = 50;

// A name field: a length byte and 50 bytes. Names are kept as the bytes they are stored as (UTF-8 when this
// program writes them); they compare byte for byte.
using XNameField = std::array<std::uint8_t, 51>;

// The name as a field: cut to 50 bytes, at a character boundary when the text is UTF-8.
XNameField EncodeName(const std::string& name);
std::string DecodeName(const XNameField& field);

// The file information record (the file record's body).
struct TXRFileRec {
  std::uint32_t Version = 1;
  std::uint32_t Kind = 0;
  std::uint32_t AppID = 0;
  std::uint32_t AppVer = 0;
  std::uint32_t Value4 = 0;
  std::uint32_t Value5 = 0;
  XNameField Name{};
};

// The group record's body.
struct TXRGroupRec {
  std::uint32_t DataCRC = 0;
  std::uint32_t Id = 0;
  XNameField Name{};
  std::uint8_t Deleted = 0;
  std::int64_t StoredSize = 0;
};

// The header record's body.
struct TXRHeaderRec {
  std::uint32_t TableCRC = 0;
  std::uint32_t GroupId = 0;
  std::uint32_t Kind = 0;
  std::uint8_t Deleted = 0;
  std::uint16_t Count = 0;
};

// One entry of a header's table.
struct TXRResRec {
  std::uint32_t CRC = 0;
  std::int32_t Id = 0;
  std::int64_t Size = 0;
};

// Byte encodings of the bodies and entries; reserved bytes are written as zero and ignored when read.
std::array<std::uint8_t, kFileBodySize> EncodeFileRec(const TXRFileRec& rec);
TXRFileRec DecodeFileRec(const std::uint8_t* body);
std::array<std::uint8_t, kGroupBodySize> EncodeGroupRec(const TXRGroupRec& rec);
TXRGroupRec DecodeGroupRec(const std::uint8_t* body);
std::array<std::uint8_t, kHeaderBodySize> EncodeHeaderRec(const TXRHeaderRec& rec);
TXRHeaderRec DecodeHeaderRec(const std::uint8_t* body);
void EncodeEntry(const TXRResRec& entry, std::uint8_t* out);
TXRResRec DecodeEntry(const std::uint8_t* in);

// A link record pointing at `next`, with the CRC-32 of its offset bytes.
std::array<std::uint8_t, kLinkRecordSize> EncodeLinkRecord(std::uint32_t magic, std::int64_t next);

}  // namespace kestrom
