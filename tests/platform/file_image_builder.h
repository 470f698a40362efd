// Builds small PE and ELF images byte by byte for the file version tests and the fuzz smoke test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::testing {

// A little- or big-endian byte buffer that grows as it is written.
class ByteWriter {
 public:
  explicit ByteWriter(bool big_endian = false) : big_endian_(big_endian) {}

  std::size_t Size() const { return bytes_.size(); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) { Put(value, 2); }
  void U32(std::uint32_t value) { Put(value, 4); }
  void U64(std::uint64_t value) { Put(value, 8); }
  void Text(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void PadTo(std::size_t size) {
    if (bytes_.size() < size) Zeros(size - bytes_.size());
  }
  void AlignTo(std::size_t alignment) { PadTo((bytes_.size() + alignment - 1) / alignment * alignment); }

  // Overwrites `width` bytes at `offset` with `value` in the writer's byte order.
  void Patch(std::size_t offset, std::uint64_t value, int width);

 private:
  void Put(std::uint64_t value, int width);

  bool big_endian_;
  std::vector<std::uint8_t> bytes_;
};

// Writes `value` as a `width`-byte little-endian number at `offset` of `bytes` (which must hold it).
void PatchLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value, int width);

// A PE image with one version resource, and where its parts lie (file offsets).
struct PeImage {
  std::vector<std::uint8_t> bytes;
  std::size_t coff_header = 0;  // the "PE\0\0" signature
  std::size_t optional_header = 0;
  std::size_t rva_count = 0;           // NumberOfRvaAndSizes in the optional header
  std::size_t resource_directory = 0;  // data directory entry 2 in the optional header {RVA, Size}
  std::size_t section_table = 0;
  std::size_t resource_section_header = 0;
  std::size_t resource_root = 0;       // the root resource directory table
  std::size_t version_data_entry = 0;  // the data entry of the (last) language
  std::size_t version_info = 0;        // VS_VERSIONINFO of the (last) language
  std::size_t end_of_version = 0;      // first byte after VS_FIXEDFILEINFO's file version
};

struct PeOptions {
  bool pe32_plus = false;
  std::uint16_t major = 1, minor = 2, release = 3, build = 4;
  // A named type and two other types (icons, manifest) listed before the version type.
  bool other_types = false;
  // A first language whose version data carries a wrong signature, before the good one.
  bool broken_first_language = false;
  // Leave the sections' VirtualSize at 0 (as old linkers did).
  bool zero_virtual_size = false;
};

PeImage BuildPeImage(const PeOptions& options = {});

// An ELF image with a .note.package section holding `json`, and where its parts lie.
struct ElfImage {
  std::vector<std::uint8_t> bytes;
  std::size_t section_headers = 0;  // e_shoff
  std::size_t note_section = 0;     // the notes' bytes
  std::size_t package_note = 0;     // the header of the FDO note
  std::size_t names_section = 0;    // .shstrtab's bytes
};

struct ElfOptions {
  bool elf32 = false;
  bool big_endian = false;
  std::string json = R"({"type":"deb","name":"x","version":"1.2.3.4"})";
  // A GNU build-id note before the package note, in the same section.
  bool note_before = false;
  std::uint32_t note_type = 0xCAFE1A7E;
  std::string owner = std::string("FDO\0", 4);
};

ElfImage BuildElfImage(const ElfOptions& options = {});

}  // namespace kestrom::testing
