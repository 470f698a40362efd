// Reading the version of an ELF file's package metadata note (.note.package), bounds-checked at every step.
#include <vector>

#include "platform/file_version_internal.h"

namespace kestrom::internal {

namespace {

// The fields of the ELF header that lead to the sections.
struct ElfLayout {
  // From EI_CLASS: 1 gives false, 2 gives true.
  bool is64 = false;
  bool big_endian = false;
  // e_shoff: the file offset of the section header table.
  std::uint64_t section_table = 0;
  // e_shentsize; it may exceed the size this code reads, and entries are stepped by this value.
  std::size_t section_header_size = 0;
  std::size_t section_count = 0;
  // e_shstrndx: the index of the section that holds the section names.
  std::size_t names_index = 0;
};

// The section header fields the walk needs; `name` is an offset into the section-name table.
struct SectionInfo {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t alignment = 0;
};

std::optional<ElfLayout> ReadLayout(const ByteSource& source) {
  std::array<std::uint8_t, kElf64HeaderSize> header{};
  std::array<std::uint8_t, kElfIdentSize> ident{};
  // The identification bytes come first, because the class decides how many header bytes to read:
  // a short 32-bit file must not fail on a 64-bit sized read.
  if (!source.Read(0, ident)) return std::nullopt;
  if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') return std::nullopt;
  ElfLayout layout;
  if (ident[4] == 1)
    layout.is64 = false;
  else if (ident[4] == 2)
    layout.is64 = true;
  else
    return std::nullopt;
  if (ident[5] == 1)
    layout.big_endian = false;
  else if (ident[5] == 2)
    layout.big_endian = true;
  else
    return std::nullopt;

  const std::span<std::uint8_t> used(header.data(), layout.is64 ? kElf64HeaderSize : kElf32HeaderSize);
  if (!source.Read(0, used)) return std::nullopt;
  const bool be = layout.big_endian;
  if (layout.is64) {
    // The offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx in the 64-bit header, and below
    // in the 32-bit one.
    layout.section_table = LoadU64(used, 40, be);
    layout.section_header_size = LoadU16(used, 58, be);
    layout.section_count = LoadU16(used, 60, be);
    layout.names_index = LoadU16(used, 62, be);
  } else {
    layout.section_table = LoadU32(used, 32, be);
    layout.section_header_size = LoadU16(used, 46, be);
    layout.section_count = LoadU16(used, 48, be);
    layout.names_index = LoadU16(used, 50, be);
  }
  const std::size_t minimum_header = layout.is64 ? kElf64SectionHeaderSize : kElf32SectionHeaderSize;
  // An e_shnum of 0 (which also marks files whose real count lives elsewhere) is rejected, as is
  // an entry too small to hold the fields read.
  if (layout.section_count == 0 || layout.section_header_size < minimum_header) return std::nullopt;
  if (layout.names_index >= layout.section_count) return std::nullopt;  // SHN_XINDEX included
  // Both factors are 16-bit: the product cannot overflow.
  const std::uint64_t table_size = std::uint64_t{layout.section_count} * layout.section_header_size;
  // The whole table must lie in the image; every later ReadSection offset relies on this check.
  if (!source.Contains(layout.section_table, table_size)) return std::nullopt;
  return layout;
}

std::optional<SectionInfo> ReadSection(const ByteSource& source, const ElfLayout& layout, std::size_t index) {
  std::array<std::uint8_t, kElf64SectionHeaderSize> header{};
  const std::span<std::uint8_t> used(header.data(), layout.is64 ? kElf64SectionHeaderSize : kElf32SectionHeaderSize);
  // ReadLayout checked that the whole table lies in the image, so this offset cannot overflow.
  if (!source.Read(layout.section_table + std::uint64_t{index} * layout.section_header_size, used)) {
    return std::nullopt;
  }
  const bool be = layout.big_endian;
  SectionInfo section;
  // The offsets of sh_name, sh_type, sh_offset, sh_size and sh_addralign in each header class.
  section.name = LoadU32(used, 0, be);
  section.type = LoadU32(used, 4, be);
  if (layout.is64) {
    section.offset = LoadU64(used, 24, be);
    section.size = LoadU64(used, 32, be);
    section.alignment = LoadU64(used, 48, be);
  } else {
    section.offset = LoadU32(used, 16, be);
    section.size = LoadU32(used, 20, be);
    section.alignment = LoadU32(used, 32, be);
  }
  return section;
}

bool HasPackageNoteName(const ByteSource& source, const SectionInfo& names, const SectionInfo& section) {
  if (!source.Contains(names.offset, names.size)) return false;
  // Checked by subtraction, so offsets near 2^32 cannot overflow: a name at 95 in a 100-byte table
  // leaves 5 bytes, too few for the section name, and is rejected.
  if (section.name > names.size || kPackageNoteSection.size() > names.size - section.name) return false;
  std::array<std::uint8_t, kPackageNoteSection.size()> name{};
  if (!source.Read(names.offset + section.name, name)) return false;
  return std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) == kPackageNoteSection;
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  // Rounds up to a multiple of `alignment`, which the caller keeps at 4 or 8: AlignUp(5, 4) gives
  // 8, and AlignUp(8, 4) stays 8.
  return (value + alignment - 1) / alignment * alignment;
}

// The JSON text of the first package note in `notes` (the bytes of a SHT_NOTE section).
std::optional<std::string_view> FindPackageNote(std::span<const std::uint8_t> notes, bool big_endian,
                                                std::uint64_t alignment) {
  std::uint64_t position = 0;
  // position never exceeds notes.size(), which the check before it advances keeps, so this
  // subtraction cannot wrap.
  while (notes.size() - position >= kNoteHeaderSize) {
    const std::span<const std::uint8_t> header = notes.subspan(static_cast<std::size_t>(position), kNoteHeaderSize);
    const std::uint64_t name_size = LoadU32(header, 0, big_endian);
    const std::uint64_t desc_size = LoadU32(header, 4, big_endian);
    const std::uint32_t type = LoadU32(header, 8, big_endian);
    // All sizes are below 2^32 and position below 2^17: none of these sums can overflow 64 bits.
    const std::uint64_t name_start = position + kNoteHeaderSize;
    const std::uint64_t desc_start = name_start + AlignUp(name_size, alignment);
    const std::uint64_t next = desc_start + AlignUp(desc_size, alignment);
    // The description must fit in the section; the name lies below desc_start, so it fits as well.
    if (desc_start > notes.size() || desc_size > notes.size() - desc_start) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(notes.data() + name_start),
                                static_cast<std::size_t>(name_size));
    // Only a note of type kPackageNoteType whose name bytes equal kPackageNoteOwner exactly is
    // taken; other notes are skipped.
    if (type == kPackageNoteType && name == kPackageNoteOwner) {
      std::string_view json(reinterpret_cast<const char*>(notes.data() + desc_start),
                            static_cast<std::size_t>(desc_size));
      // The description is cut at its first zero byte, which drops the terminator and any padding.
      const std::size_t end = json.find('\0');
      if (end != std::string_view::npos) json = json.substr(0, end);
      return json;
    }
    // A note whose padding runs past the end of the section ends the search with no result.
    if (next > notes.size()) return std::nullopt;
    position = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TNxVersion> ReadElfVersion(const ByteSource& source) {
  const std::optional<ElfLayout> layout = ReadLayout(source);
  if (!layout) return std::nullopt;
  // The name table's header is read once; each section's name is then looked up inside it.
  const std::optional<SectionInfo> names = ReadSection(source, *layout, layout->names_index);
  if (!names) return std::nullopt;

  for (std::size_t index = 0; index < layout->section_count; ++index) {
    const std::optional<SectionInfo> section = ReadSection(source, *layout, index);
    // A header that cannot be read ends the walk with no version instead of looking further.
    if (!section) return std::nullopt;
    if (section->type != kShtNote || !HasPackageNoteName(source, *names, *section)) continue;
    if (!source.Contains(section->offset, section->size)) return std::nullopt;
    // Bounded: the section's own size, capped.
    std::vector<std::uint8_t> notes(
        static_cast<std::size_t>(std::min<std::uint64_t>(section->size, kMaxPackageNoteBytes)));
    if (!source.Read(section->offset, notes)) return std::nullopt;
    // sh_addralign 8 selects 8-byte note padding; any other value, 0 and 1 included, uses 4.
    const std::uint64_t alignment = section->alignment == 8 ? 8 : 4;
    const std::optional<std::string_view> json = FindPackageNote(notes, layout->big_endian, alignment);
    // The first matching section decides: when it holds no package note, later sections are not
    // searched.
    if (!json) return std::nullopt;
    const std::optional<std::string> version = FindJsonStringMember(*json, "version");
    if (!version) return std::nullopt;
    // Anything but four numbers separated by dots gives no version here.
    return ParseFourNumberVersion(*version);
  }
  return std::nullopt;
}

}  // namespace kestrom::internal
