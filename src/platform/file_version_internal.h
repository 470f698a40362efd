// Bounded readers of version information in PE images and ELF package notes, and the layouts they walk.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_version.h"

namespace kestrom::internal {

// Random access to the bytes of an untrusted file image. Reads never go past Size(): a read that would is
// refused as a whole.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies out.size() bytes from `offset` into `out`; false (and `out` unspecified) unless all of them lie
  // within the image and could be read.
  virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

  // True when [offset, offset + length) lies within the image; safe against overflow.
  bool Contains(std::uint64_t offset, std::uint64_t length) const {
    const std::uint64_t size = Size();
    return offset <= size && length <= size - offset;
  }
};

// An image in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Little- and big-endian loads from a block already read. Offsets are the code's own constants, so an offset
// outside the block is a programming error.
inline std::uint16_t LoadU16(std::span<const std::uint8_t> block, std::size_t offset, bool big_endian = false) {
  assert(offset + 2 <= block.size() && "load outside the block");
  const std::uint16_t b0 = block[offset];
  const std::uint16_t b1 = block[offset + 1];
  return big_endian ? static_cast<std::uint16_t>(b0 << 8 | b1) : static_cast<std::uint16_t>(b1 << 8 | b0);
}

inline std::uint32_t LoadU32(std::span<const std::uint8_t> block, std::size_t offset, bool big_endian = false) {
  const std::uint32_t first = LoadU16(block, offset, big_endian);
  const std::uint32_t second = LoadU16(block, offset + 2, big_endian);
  return big_endian ? (first << 16 | second) : (second << 16 | first);
}

inline std::uint64_t LoadU64(std::span<const std::uint8_t> block, std::size_t offset, bool big_endian = false) {
  const std::uint64_t first = LoadU32(block, offset, big_endian);
  const std::uint64_t second = LoadU32(block, offset + 4, big_endian);
  return big_endian ? (first << 32 | second) : (second << 32 | first);
}

// ---------------------------------------------------------------------------------------------------------
// PE images (Windows executables and libraries). All numbers little-endian. RVAs are addresses relative to
// the loaded image and are mapped to file offsets through the section table.
//
// DOS header, at 0:
//   OFFSET  SIZE  FIELD
//        0     2  e_magic "MZ"
//     0x3C     4  e_lfanew: file offset of the PE signature
//
// PE signature and COFF file header, at e_lfanew:
//   OFFSET  SIZE  FIELD
//        0     4  signature "PE\0\0"
//        4     2  Machine
//        6     2  NumberOfSections
//        8     4  TimeDateStamp
//       12     4  PointerToSymbolTable
//       16     4  NumberOfSymbols
//       20     2  SizeOfOptionalHeader
//       22     2  Characteristics
//       24        the optional header begins
//
// Optional header (only the fields read), at e_lfanew + 24, SizeOfOptionalHeader bytes:
//   OFFSET  SIZE  FIELD
//        0     2  Magic: 0x10B PE32, 0x20B PE32+
//   92/108     4  NumberOfRvaAndSizes (PE32 / PE32+)
//   96/112   8*n  data directories {VirtualAddress (RVA), Size}; number 2 is the resource directory
//
// Section header, NumberOfSections of them right after the optional header:
//   OFFSET  SIZE  FIELD
//        0     8  Name
//        8     4  VirtualSize
//       12     4  VirtualAddress (RVA)
//       16     4  SizeOfRawData
//       20     4  PointerToRawData (file offset)
//       24    16  relocations, line numbers, characteristics (not read)
//
// Resource directory table, at the resource RVA (the root) and at each subdirectory offset:
//   OFFSET  SIZE  FIELD
//        0     4  Characteristics
//        4     4  TimeDateStamp
//        8     2  MajorVersion
//       10     2  MinorVersion
//       12     2  NumberOfNamedEntries
//       14     2  NumberOfIdEntries
//       16   8*n  entries, named ones first
//
// Resource directory entry:
//   OFFSET  SIZE  FIELD
//        0     4  Name: bit 31 set = offset of a name string, else an integer id
//        4     4  OffsetToData: bit 31 set = subdirectory, else a data entry; offset from the root, bits 0-30
//
// Three levels: type (16 = RT_VERSION) -> name -> language, whose entry points to a data entry:
//   OFFSET  SIZE  FIELD
//        0     4  OffsetToData: RVA of the resource data
//        4     4  Size
//        8     4  CodePage
//       12     4  Reserved
//
// Version resource data (VS_VERSIONINFO), only the start:
//   OFFSET  SIZE  FIELD
//        0     2  wLength
//        2     2  wValueLength
//        4     2  wType
//        6    32  szKey L"VS_VERSION_INFO\0"
//       38     2  padding to a 4-byte boundary
//       40    52  VS_FIXEDFILEINFO:
//       40     4    dwSignature 0xFEEF04BD
//       44     4    dwStrucVersion
//       48     4    dwFileVersionMS: major << 16 | minor
//       52     4    dwFileVersionLS: release << 16 | build
//       56    36    product version, flags, OS, type, date (not read)

inline constexpr std::size_t kDosHeaderSize = 64;
inline constexpr std::size_t kDosLfanewOffset = 0x3C;
inline constexpr std::size_t kPeHeadersSize = 24;  // signature + COFF file header
inline constexpr std::size_t kCoffNumberOfSectionsOffset = 6;
inline constexpr std::size_t kCoffSizeOfOptionalHeaderOffset = 20;
inline constexpr std::uint16_t kPe32Magic = 0x10B;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;
inline constexpr std::size_t kPe32RvaCountOffset = 92;
inline constexpr std::size_t kPe32DataDirectoriesOffset = 96;
inline constexpr std::size_t kPe32PlusRvaCountOffset = 108;
inline constexpr std::size_t kPe32PlusDataDirectoriesOffset = 112;
inline constexpr std::size_t kDataDirectorySize = 8;
inline constexpr std::uint32_t kResourceDirectoryIndex = 2;
inline constexpr std::size_t kSectionHeaderSize = 40;
inline constexpr std::size_t kResourceDirectorySize = 16;
inline constexpr std::size_t kResourceEntrySize = 8;
inline constexpr std::size_t kResourceDataEntrySize = 16;
inline constexpr std::uint32_t kResourceHighBit = 0x80000000u;
inline constexpr std::uint32_t kRtVersion = 16;
inline constexpr std::size_t kVersionInfoReadSize = 56;
inline constexpr std::size_t kFixedFileInfoOffset = 40;
inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t kFileVersionMsOffset = 48;
inline constexpr std::size_t kFileVersionLsOffset = 52;

// Entries looked at per resource directory level. Real files carry a few dozen types, one version name and a
// few languages; the bounds keep a hostile file from making the walk quadratic.
inline constexpr std::size_t kMaxResourceTypes = 256;
inline constexpr std::size_t kMaxResourceNames = 16;
inline constexpr std::size_t kMaxResourceLanguages = 16;

// The file version in the version resource of a PE image; empty when `source` is no PE image, has no
// version resource or is malformed anywhere on the way.
std::optional<TNxVersion> ReadPeVersion(const ByteSource& source);

// ---------------------------------------------------------------------------------------------------------
// ELF files. Byte order by e_ident[EI_DATA] (1 little, 2 big); widths by e_ident[EI_CLASS] (1 ELF32, 2 ELF64).
//
// ELF header (only the fields read):
//   OFFSET       SIZE      FIELD
//        0          4      magic 0x7F "ELF"
//        4          1      EI_CLASS
//        5          1      EI_DATA
//   32 / 40     4 / 8      e_shoff: file offset of the section header table (ELF32 / ELF64)
//   46 / 58         2      e_shentsize
//   48 / 60         2      e_shnum (0 with more than 0xFF00 sections: not supported, no version)
//   50 / 62         2      e_shstrndx: index of the section holding the section names
//   52 / 64                header size
//
// Section header (ELF32 40 bytes / ELF64 64 bytes), only the fields read:
//   OFFSET       SIZE      FIELD
//        0          4      sh_name: offset of the name in the section-name section
//        4          4      sh_type: 7 = SHT_NOTE
//   16 / 24     4 / 8      sh_offset
//   20 / 32     4 / 8      sh_size
//   32 / 48     4 / 8      sh_addralign
//
// Note, repeated through a SHT_NOTE section; name and descriptor padded to the section's alignment (4, or 8
// when sh_addralign is 8):
//   OFFSET       SIZE      FIELD
//        0          4      namesz, including the terminating NUL
//        4          4      descsz
//        8          4      type: 0xCAFE1A7E for package metadata
//       12     namesz      name: "FDO\0"
//        …     descsz      descriptor: JSON text, NUL-terminated, e.g. {"type":"deb","version":"1.2.3.4"}

inline constexpr std::size_t kElfIdentSize = 16;
inline constexpr std::size_t kElf32HeaderSize = 52;
inline constexpr std::size_t kElf64HeaderSize = 64;
inline constexpr std::size_t kElf32SectionHeaderSize = 40;
inline constexpr std::size_t kElf64SectionHeaderSize = 64;
inline constexpr std::uint32_t kShtNote = 7;
inline constexpr std::size_t kNoteHeaderSize = 12;
inline constexpr std::uint32_t kPackageNoteType = 0xCAFE1A7E;
inline constexpr std::string_view kPackageNoteOwner{"FDO\0", 4};
inline constexpr std::string_view kPackageNoteSection{".note.package\0", 14};
// The part of a package note section that is read; real ones hold a few hundred bytes.
inline constexpr std::size_t kMaxPackageNoteBytes = 64 * 1024;

// The version of the package metadata note of an ELF image; empty when `source` is no ELF image, has no such
// note, the note's "version" is not four numbers, or anything on the way is malformed.
std::optional<TNxVersion> ReadElfVersion(const ByteSource& source);

// The value of the string member `key` of the top-level JSON object `json`; empty when `json` is no object,
// has no such member, or that member is not a string. Escapes are decoded (\u escapes outside ASCII become
// "?"). Nested values are skipped, whatever their depth.
std::optional<std::string> FindJsonStringMember(std::string_view json, std::string_view key);

// "a.b.c.d", four runs of decimal digits each within 0..2^31-1; anything else gives empty.
std::optional<TNxVersion> ParseFourNumberVersion(std::string_view text);

}  // namespace kestrom::internal
