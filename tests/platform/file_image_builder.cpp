// Small PE images with a version resource and ELF images with a package note, built byte by byte.
#include "file_image_builder.h"

#include <stdexcept>

namespace kestrom::testing {

void ByteWriter::Put(std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    const int shift = big_endian_ ? (width - 1 - i) * 8 : i * 8;
    bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void ByteWriter::Patch(std::size_t offset, std::uint64_t value, int width) {
  if (offset + static_cast<std::size_t>(width) > bytes_.size()) throw std::out_of_range("patch past the end");
  for (int i = 0; i < width; ++i) {
    const int shift = big_endian_ ? (width - 1 - i) * 8 : i * 8;
    bytes_[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
  }
}

void PatchLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int width) {
  if (offset + static_cast<std::size_t>(width) > bytes.size()) throw std::out_of_range("patch past the end");
  for (int i = 0; i < width; ++i)
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace {

constexpr std::uint32_t kTextRva = 0x1000;
constexpr std::uint32_t kResourceRva = 0x2000;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSubdirectory = 0x80000000u;

// A resource directory table with the given {name, offset} entries.
void ResourceDirectory(ByteWriter& out, std::uint16_t named,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  out.U32(0);  // Characteristics
  out.U32(0);  // TimeDateStamp
  out.U16(0);  // MajorVersion
  out.U16(0);  // MinorVersion
  out.U16(named);
  out.U16(static_cast<std::uint16_t>(entries.size() - named));
  for (const auto& [name, offset] : entries) {
    out.U32(name);
    out.U32(offset);
  }
}

// VS_VERSIONINFO with its fixed part only.
void VersionInfo(ByteWriter& out, std::uint32_t signature, std::uint32_t most, std::uint32_t least) {
  out.U16(92);  // wLength
  out.U16(52);  // wValueLength
  out.U16(0);   // wType: binary
  for (const char c : std::string("VS_VERSION_INFO")) out.U16(static_cast<std::uint16_t>(c));
  out.U16(0);  // terminating NUL
  out.U16(0);  // padding to 40
  out.U32(signature);
  out.U32(0x00010000);  // dwStrucVersion
  out.U32(most);
  out.U32(least);
  out.U32(most);  // product version
  out.U32(least);
  out.U32(0x3F);     // dwFileFlagsMask
  out.U32(0);        // dwFileFlags
  out.U32(0x40004);  // dwFileOS: VOS_NT_WINDOWS32
  out.U32(1);        // dwFileType: VFT_APP
  out.U32(0);        // dwFileSubtype
  out.U32(0);        // dwFileDateMS
  out.U32(0);        // dwFileDateLS
}

}  // namespace

PeImage BuildPeImage(const PeOptions& options) {
  // The resource section first, on its own, so that its size is known for the headers.
  ByteWriter rsrc;
  const std::uint32_t most = std::uint32_t{options.major} << 16 | options.minor;
  const std::uint32_t least = std::uint32_t{options.release} << 16 | options.build;
  const std::size_t languages = options.broken_first_language ? 2 : 1;

  // Layout (offsets from the root): root at 0, name directory, language directory, data entries, data.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> types;
  std::uint16_t named = 0;
  if (options.other_types) {
    types.emplace_back(kSubdirectory | 0x300, kSubdirectory | 0x7F0);  // a named type, leading nowhere useful
    types.emplace_back(3, kSubdirectory | 0x7F0);                      // RT_ICON
    named = 1;
  }
  const std::size_t root_size = 16 + 8 * (types.size() + 1 + (options.other_types ? 1 : 0));
  const std::uint32_t name_directory = static_cast<std::uint32_t>(root_size);
  const std::uint32_t language_directory = name_directory + 16 + 8;
  const std::uint32_t data_entries = language_directory + 16 + 8 * static_cast<std::uint32_t>(languages);
  const std::uint32_t data = data_entries + 16 * static_cast<std::uint32_t>(languages);
  types.emplace_back(16, kSubdirectory | name_directory);                  // RT_VERSION
  if (options.other_types) types.emplace_back(24, kSubdirectory | 0x7F0);  // RT_MANIFEST
  ResourceDirectory(rsrc, named, types);
  ResourceDirectory(rsrc, 0, {{1, kSubdirectory | language_directory}});
  std::vector<std::pair<std::uint32_t, std::uint32_t>> language_entries;
  for (std::size_t i = 0; i < languages; ++i) {
    language_entries.emplace_back(i == 0 && languages == 2 ? 0x41Au : 0x409u,
                                  data_entries + 16 * static_cast<std::uint32_t>(i));
  }
  ResourceDirectory(rsrc, 0, language_entries);
  std::size_t last_entry = 0;
  for (std::size_t i = 0; i < languages; ++i) {
    last_entry = rsrc.Size();
    rsrc.U32(kResourceRva + data + 92 * static_cast<std::uint32_t>(i));  // OffsetToData (RVA)
    rsrc.U32(92);                                                        // Size
    rsrc.U32(1200);                                                      // CodePage
    rsrc.U32(0);                                                         // Reserved
  }
  std::size_t last_info = 0;
  for (std::size_t i = 0; i < languages; ++i) {
    last_info = rsrc.Size();
    const bool broken = i == 0 && languages == 2;
    VersionInfo(rsrc, broken ? 0xFEEF04BCu : 0xFEEF04BDu, broken ? 0x00090009u : most, broken ? 0x00090009u : least);
  }
  // A directory that the extra types point to: empty, so they lead nowhere.
  rsrc.PadTo(0x7F0);
  ResourceDirectory(rsrc, 0, {});
  const std::uint32_t resource_size = static_cast<std::uint32_t>(rsrc.Size());

  PeImage image;
  ByteWriter out;
  // DOS header.
  out.Text("MZ");
  out.PadTo(0x3C);
  out.U32(0x40);  // e_lfanew
  // PE signature and COFF header.
  image.coff_header = out.Size();
  out.Text(std::string("PE\0\0", 4));
  out.U16(options.pe32_plus ? 0x8664 : 0x14C);  // Machine
  out.U16(2);                                   // NumberOfSections
  out.U32(0);                                   // TimeDateStamp
  out.U32(0);                                   // PointerToSymbolTable
  out.U32(0);                                   // NumberOfSymbols
  const std::uint16_t optional_size = options.pe32_plus ? 240 : 224;
  out.U16(optional_size);
  out.U16(0x0102);  // Characteristics: executable, 32-bit machine
  // Optional header: only the magic, the directory count and the directories matter here.
  image.optional_header = out.Size();
  out.U16(options.pe32_plus ? 0x20B : 0x10B);
  out.PadTo(image.optional_header + (options.pe32_plus ? 108 : 92));
  image.rva_count = out.Size();
  out.U32(16);  // NumberOfRvaAndSizes
  for (int directory = 0; directory < 16; ++directory) {
    if (directory == 2) {
      image.resource_directory = out.Size();
      out.U32(kResourceRva);
      out.U32(resource_size);
    } else {
      out.U32(0);
      out.U32(0);
    }
  }
  if (out.Size() != image.optional_header + optional_size) throw std::logic_error("optional header size");
  // Section table: .text (empty code) and .rsrc.
  image.section_table = out.Size();
  const std::uint32_t text_raw = kFileAlignment;
  const std::uint32_t rsrc_raw = 2 * kFileAlignment;
  const std::uint32_t rsrc_raw_size = (resource_size + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
  auto section = [&](const char* name, std::uint32_t rva, std::uint32_t virtual_size, std::uint32_t raw_size,
                     std::uint32_t raw_offset) {
    std::string padded(name);
    padded.resize(8, '\0');
    out.Text(padded);
    out.U32(options.zero_virtual_size ? 0 : virtual_size);
    out.U32(rva);
    out.U32(raw_size);
    out.U32(raw_offset);
    out.Zeros(12);        // relocations and line numbers
    out.U32(0x40000040);  // characteristics: initialised data, readable
  };
  section(".text", kTextRva, 0x10, kFileAlignment, text_raw);
  image.resource_section_header = out.Size();
  section(".rsrc", kResourceRva, resource_size, rsrc_raw_size, rsrc_raw);
  out.PadTo(text_raw);
  out.U8(0xC3);  // ret
  out.PadTo(rsrc_raw);
  image.resource_root = out.Size();
  out.Bytes().insert(out.Bytes().end(), rsrc.Bytes().begin(), rsrc.Bytes().end());
  out.PadTo(rsrc_raw + rsrc_raw_size);

  image.version_data_entry = rsrc_raw + last_entry;
  image.version_info = rsrc_raw + last_info;
  image.end_of_version = image.version_info + 56;
  image.bytes = std::move(out.Bytes());
  return image;
}

ElfImage BuildElfImage(const ElfOptions& options) {
  const bool be = options.big_endian;
  const bool is64 = !options.elf32;
  ElfImage image;
  ByteWriter out(be);

  // Header, with e_shoff patched in once known.
  out.U8(0x7F);
  out.Text("ELF");
  out.U8(is64 ? 2 : 1);  // EI_CLASS
  out.U8(be ? 2 : 1);    // EI_DATA
  out.U8(1);             // EI_VERSION
  out.PadTo(16);
  out.U16(2);              // e_type: executable
  out.U16(is64 ? 62 : 3);  // e_machine: x86-64 / i386
  out.U32(1);              // e_version
  std::size_t shoff_at = 0;
  if (is64) {
    out.U64(0);  // e_entry
    out.U64(0);  // e_phoff
    shoff_at = out.Size();
    out.U64(0);  // e_shoff
  } else {
    out.U32(0);
    out.U32(0);
    shoff_at = out.Size();
    out.U32(0);
  }
  out.U32(0);               // e_flags
  out.U16(is64 ? 64 : 52);  // e_ehsize
  out.U16(is64 ? 56 : 32);  // e_phentsize
  out.U16(0);               // e_phnum
  out.U16(is64 ? 64 : 40);  // e_shentsize
  out.U16(3);               // e_shnum
  out.U16(1);               // e_shstrndx

  // Section names.
  out.AlignTo(4);
  image.names_section = out.Size();
  const std::string names = std::string("\0.shstrtab\0.note.package\0", 25);
  out.Text(names);
  const std::uint32_t shstrtab_name = 1;
  const std::uint32_t note_name = 11;

  // Notes.
  out.AlignTo(4);
  image.note_section = out.Size();
  auto note = [&](const std::string& owner, std::uint32_t type, const std::string& desc) {
    out.U32(static_cast<std::uint32_t>(owner.size()));
    out.U32(static_cast<std::uint32_t>(desc.size()));
    out.U32(type);
    out.Text(owner);
    out.AlignTo(4);
    out.Text(desc);
    out.AlignTo(4);
  };
  if (options.note_before) note(std::string("GNU\0", 4), 3, std::string(20, '\x5A'));
  image.package_note = out.Size();
  note(options.owner, options.note_type, options.json + std::string(1, '\0'));
  const std::size_t note_size = out.Size() - image.note_section;

  // Section headers: null, .shstrtab, .note.package.
  out.AlignTo(8);
  image.section_headers = out.Size();
  out.Patch(shoff_at, image.section_headers, is64 ? 8 : 4);
  auto header = [&](std::uint32_t name, std::uint32_t type, std::uint64_t offset, std::uint64_t size,
                    std::uint64_t alignment) {
    out.U32(name);
    out.U32(type);
    if (is64) {
      out.U64(type == 7 ? 2 : 0);  // sh_flags: SHF_ALLOC for the note
      out.U64(0);                  // sh_addr
      out.U64(offset);
      out.U64(size);
      out.U32(0);  // sh_link
      out.U32(0);  // sh_info
      out.U64(alignment);
      out.U64(0);  // sh_entsize
    } else {
      out.U32(type == 7 ? 2 : 0);
      out.U32(0);
      out.U32(static_cast<std::uint32_t>(offset));
      out.U32(static_cast<std::uint32_t>(size));
      out.U32(0);
      out.U32(0);
      out.U32(static_cast<std::uint32_t>(alignment));
      out.U32(0);
    }
  };
  header(0, 0, 0, 0, 0);
  header(shstrtab_name, 3, image.names_section, names.size(), 1);
  header(note_name, 7, image.note_section, note_size, 4);
  image.bytes = std::move(out.Bytes());
  return image;
}

}  // namespace kestrom::testing
