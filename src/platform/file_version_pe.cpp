// Reading the fixed file version from the version resource of a PE image, bounds-checked at every step.
#include <algorithm>
#include <vector>

#include "platform/file_version_internal.h"

namespace kestrom::internal {

namespace {

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t mapped_size = 0;  // bytes both present in the file and inside the section's memory size
  std::uint32_t raw_offset = 0;
};

// The resource tree of one image: the section table and the resource directory's place.
class ResourceWalker {
 public:
  ResourceWalker(const ByteSource& source, std::vector<Section> sections, std::uint32_t root_rva,
                 std::uint32_t root_size)
      : source_(source), sections_(std::move(sections)), root_rva_(root_rva), root_size_(root_size) {}

  std::optional<TNxVersion> FindVersion() const {
    const std::vector<std::uint32_t> types = SubdirectoryOffsets(0, kMaxResourceTypes, kRtVersion);
    for (const std::uint32_t type : types) {
      for (const std::uint32_t name : SubdirectoryOffsets(type, kMaxResourceNames, std::nullopt)) {
        for (const std::uint32_t language : DataEntryOffsets(name)) {
          if (std::optional<TNxVersion> version = VersionFromDataEntry(language)) return version;
        }
      }
    }
    return std::nullopt;
  }

 private:
  // The file offset of [rva, rva + length) when all of it lies in the file part of one section.
  std::optional<std::uint64_t> MapRva(std::uint32_t rva, std::uint64_t length) const {
    for (const Section& section : sections_) {
      if (rva < section.virtual_address) continue;
      const std::uint64_t into = rva - section.virtual_address;
      if (into >= section.mapped_size || length > section.mapped_size - into) continue;
      return std::uint64_t{section.raw_offset} + into;
    }
    return std::nullopt;
  }

  // Reads `out.size()` bytes at `offset` from the resource root; the bytes must lie inside the resource
  // directory's declared extent and in a section.
  bool ReadInTree(std::uint32_t offset, std::span<std::uint8_t> out) const {
    if (offset > root_size_ || out.size() > root_size_ - offset) return false;
    const std::uint64_t rva = std::uint64_t{root_rva_} + offset;
    if (rva > UINT32_MAX) return false;
    const std::optional<std::uint64_t> file_offset = MapRva(static_cast<std::uint32_t>(rva), out.size());
    return file_offset && source_.Read(*file_offset, out);
  }

  // The entries of the directory at `offset`, at most `limit` of them; empty when the directory is unreadable.
  std::vector<std::array<std::uint32_t, 2>> Entries(std::uint32_t offset, std::size_t limit) const {
    std::array<std::uint8_t, kResourceDirectorySize> header{};
    if (!ReadInTree(offset, header)) return {};
    const std::size_t count =
        std::min<std::size_t>(std::size_t{LoadU16(header, 12)} + std::size_t{LoadU16(header, 14)}, limit);
    const std::uint64_t first = std::uint64_t{offset} + kResourceDirectorySize;
    if (count == 0 || first > UINT32_MAX) return {};
    std::vector<std::uint8_t> bytes(count * kResourceEntrySize);  // count <= limit: bounded
    if (!ReadInTree(static_cast<std::uint32_t>(first), bytes)) return {};
    std::vector<std::array<std::uint32_t, 2>> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
      entries[i] = {LoadU32(bytes, i * kResourceEntrySize), LoadU32(bytes, i * kResourceEntrySize + 4)};
    }
    return entries;
  }

  // Offsets of the subdirectories listed in the directory at `offset`; with `id`, only those of entries that
  // carry that integer id.
  std::vector<std::uint32_t> SubdirectoryOffsets(std::uint32_t offset, std::size_t limit,
                                                 std::optional<std::uint32_t> id) const {
    std::vector<std::uint32_t> offsets;
    for (const auto& [name, data] : Entries(offset, limit)) {
      if ((data & kResourceHighBit) == 0) continue;
      if (id && ((name & kResourceHighBit) != 0 || name != *id)) continue;
      offsets.push_back(data & ~kResourceHighBit);
    }
    return offsets;
  }

  std::vector<std::uint32_t> DataEntryOffsets(std::uint32_t offset) const {
    std::vector<std::uint32_t> offsets;
    for (const auto& entry : Entries(offset, kMaxResourceLanguages)) {
      if ((entry[1] & kResourceHighBit) == 0) offsets.push_back(entry[1]);
    }
    return offsets;
  }

  std::optional<TNxVersion> VersionFromDataEntry(std::uint32_t offset) const {
    std::array<std::uint8_t, kResourceDataEntrySize> entry{};
    if (!ReadInTree(offset, entry)) return std::nullopt;
    const std::uint32_t data_rva = LoadU32(entry, 0);
    const std::uint32_t data_size = LoadU32(entry, 4);
    if (data_size < kVersionInfoReadSize) return std::nullopt;
    const std::optional<std::uint64_t> file_offset = MapRva(data_rva, kVersionInfoReadSize);
    std::array<std::uint8_t, kVersionInfoReadSize> info{};
    if (!file_offset || !source_.Read(*file_offset, info)) return std::nullopt;
    if (LoadU32(info, kFixedFileInfoOffset) != kFixedFileInfoSignature) return std::nullopt;
    const std::uint32_t most = LoadU32(info, kFileVersionMsOffset);
    const std::uint32_t least = LoadU32(info, kFileVersionLsOffset);
    return TNxVersion{static_cast<std::int32_t>(most >> 16), static_cast<std::int32_t>(most & 0xFFFF),
                      static_cast<std::int32_t>(least >> 16), static_cast<std::int32_t>(least & 0xFFFF)};
  }

  const ByteSource& source_;
  std::vector<Section> sections_;
  std::uint32_t root_rva_;
  std::uint32_t root_size_;
};

}  // namespace

std::optional<TNxVersion> ReadPeVersion(const ByteSource& source) {
  std::array<std::uint8_t, kDosHeaderSize> dos{};
  if (!source.Read(0, dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
  const std::uint64_t pe_offset = LoadU32(dos, kDosLfanewOffset);

  std::array<std::uint8_t, kPeHeadersSize> pe{};
  if (!source.Read(pe_offset, pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return std::nullopt;
  }
  const std::size_t section_count = LoadU16(pe, kCoffNumberOfSectionsOffset);
  const std::size_t optional_size = LoadU16(pe, kCoffSizeOfOptionalHeaderOffset);
  const std::uint64_t optional_offset = pe_offset + kPeHeadersSize;

  // The optional header: at most 65535 bytes (its size is a 16-bit field).
  std::vector<std::uint8_t> optional(optional_size);
  if (optional_size < 2 || !source.Read(optional_offset, optional)) return std::nullopt;
  std::size_t count_offset = 0;
  std::size_t directories_offset = 0;
  switch (LoadU16(optional, 0)) {
    case kPe32Magic:
      count_offset = kPe32RvaCountOffset;
      directories_offset = kPe32DataDirectoriesOffset;
      break;
    case kPe32PlusMagic:
      count_offset = kPe32PlusRvaCountOffset;
      directories_offset = kPe32PlusDataDirectoriesOffset;
      break;
    default: return std::nullopt;
  }
  const std::size_t resource_entry = directories_offset + kResourceDirectoryIndex * kDataDirectorySize;
  if (resource_entry + kDataDirectorySize > optional.size()) return std::nullopt;
  if (LoadU32(optional, count_offset) <= kResourceDirectoryIndex) return std::nullopt;
  const std::uint32_t resource_rva = LoadU32(optional, resource_entry);
  const std::uint32_t resource_size = LoadU32(optional, resource_entry + 4);
  if (resource_rva == 0 || resource_size < kResourceDirectorySize) return std::nullopt;

  // The section table: at most 65535 * 40 bytes, and only when the file holds all of it.
  const std::uint64_t table_offset = optional_offset + optional_size;
  const std::uint64_t table_size = std::uint64_t{section_count} * kSectionHeaderSize;
  if (section_count == 0 || !source.Contains(table_offset, table_size)) return std::nullopt;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(table_size));
  if (!source.Read(table_offset, table)) return std::nullopt;
  std::vector<Section> sections;
  sections.reserve(section_count);
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::span<const std::uint8_t> header(table.data() + i * kSectionHeaderSize, kSectionHeaderSize);
    const std::uint32_t virtual_size = LoadU32(header, 8);
    const std::uint32_t raw_size = LoadU32(header, 16);
    Section section;
    section.virtual_address = LoadU32(header, 12);
    section.raw_offset = LoadU32(header, 20);
    // A zero VirtualSize is taken as "as large as the raw data", as linkers of old did.
    section.mapped_size = virtual_size == 0 ? raw_size : std::min(virtual_size, raw_size);
    sections.push_back(section);
  }
  return ResourceWalker(source, std::move(sections), resource_rva, resource_size).FindVersion();
}

}  // namespace kestrom::internal
