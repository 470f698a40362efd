// Tests of file versions: PE version resources, ELF package notes, and malformed images of both.
#include "platform/file_version.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_image_builder.h"

namespace kestrom {
namespace {

using testing::BuildElfImage;
using testing::BuildPeImage;
using testing::ElfImage;
using testing::ElfOptions;
using testing::PatchLittleEndian;
using testing::PeImage;
using testing::PeOptions;

constexpr TNxVersion kNone{};

// Reads from memory: the vector converts to the span the reader takes, so no file is involved.
TNxVersion VersionOf(const std::vector<std::uint8_t>& bytes) { return ReadFileVersion(bytes); }

std::filesystem::path TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp != nullptr ? tmp : "/tmp");
}

// Binary mode keeps the image's bytes unchanged; trunc drops a longer file left by an earlier run.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TNxVersionTest, PrintsTheFourNumbersJoinedByDots) {
  EXPECT_EQ((TNxVersion{5, 1, 0, 212}).ToString(), "5.1.0.212");
  EXPECT_EQ(TNxVersion{}.ToString(), "0.0.0.0");
  // The fields are signed: -1 prints with its sign, and 2147483647, the largest int32, prints in
  // full.
  EXPECT_EQ((TNxVersion{-1, 0, 0, 2147483647}).ToString(), "-1.0.0.2147483647");
  EXPECT_EQ((TNxVersion{1, 2, 3, 4}), (TNxVersion{1, 2, 3, 4}));
  // Equality compares all four fields; swapping release and build gives a different version.
  EXPECT_NE((TNxVersion{1, 2, 3, 4}), (TNxVersion{1, 2, 4, 3}));
}

TEST(PeVersionTest, ReadsTheFixedFileVersionOfPe32AndPe32Plus) {
  struct Case {
    const char* name;
    PeOptions options;
    TNxVersion expected;
  };
  // Each case expects exactly the built words back. 65535 in every word shows the 16-bit words are
  // read unsigned, not as -1; the broken first language shows the reader goes on to the next
  // language instead of giving up; VirtualSize 0 shows the resource RVA is still found in its
  // section.
  const Case cases[] = {
      {"PE32", {.pe32_plus = false}, {1, 2, 3, 4}},
      {"PE32+", {.pe32_plus = true}, {1, 2, 3, 4}},
      {"largest words",
       {.major = 65535, .minor = 65535, .release = 65535, .build = 65535},
       {65535, 65535, 65535, 65535}},
      {"other resource types first",
       {.pe32_plus = true, .major = 7, .minor = 0, .release = 12, .build = 3, .other_types = true},
       {7, 0, 12, 3}},
      {"first language malformed",
       {.major = 2, .minor = 5, .release = 0, .build = 9, .broken_first_language = true},
       {2, 5, 0, 9}},
      {"VirtualSize 0", {.zero_virtual_size = true}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VersionOf(BuildPeImage(c.options).bytes), c.expected);
  }
}

// GetFileVersion on a path must give what the in-memory reader gives for the same bytes.
TEST(PeVersionTest, ReadsFromAFile) {
  const std::filesystem::path path = TempFolder() / "version-sample.exe";
  WriteFile(path, BuildPeImage({.major = 5, .minor = 1, .release = 0, .build = 212}).bytes);
  EXPECT_EQ(GetFileVersion(path.string()), (TNxVersion{5, 1, 0, 212}));
  std::filesystem::remove(path);
}

// Each mutation corrupts one step of the walk; the reader must answer 0.0.0.0 without reading out of bounds.
TEST(PeVersionTest, MalformedImagesGiveNoVersion) {
  struct Mutation {
    const char* name;
    std::function<void(PeImage&)> apply;
  };
  // PE fields are always little-endian, so these patches need no byte order option.
  auto u16 = [](PeImage& image, std::size_t offset, std::uint64_t value) {
    PatchLittleEndian(image.bytes, offset, value, 2);
  };
  auto u32 = [](PeImage& image, std::size_t offset, std::uint64_t value) {
    PatchLittleEndian(image.bytes, offset, value, 4);
  };
  // Offsets follow the PE layout from the positions BuildPeImage records: NumberOfSections at +6
  // and SizeOfOptionalHeader at +20 from the signature; VirtualSize, VirtualAddress, SizeOfRawData
  // and PointerToRawData at +8, +12, +16 and +20 of a section header; the named and id entry
  // counts at +12 and +14 of a resource directory, and its first entry's id and offset at +16 and
  // +20.
  const Mutation mutations[] = {
      {"no MZ", [&](PeImage& i) { i.bytes[0] = 'Z'; }},
      {"e_lfanew past the end", [&](PeImage& i) { u32(i, 0x3C, i.bytes.size() + 100); }},
      {"e_lfanew at the last bytes", [&](PeImage& i) { u32(i, 0x3C, i.bytes.size() - 10); }},
      {"e_lfanew 0xFFFFFFFF", [&](PeImage& i) { u32(i, 0x3C, 0xFFFFFFFF); }},
      {"wrong PE signature", [&](PeImage& i) { i.bytes[i.coff_header + 1] = 'X'; }},
      {"huge NumberOfSections", [&](PeImage& i) { u16(i, i.coff_header + 6, 0xFFFF); }},
      {"no sections", [&](PeImage& i) { u16(i, i.coff_header + 6, 0); }},
      {"SizeOfOptionalHeader 0", [&](PeImage& i) { u16(i, i.coff_header + 20, 0); }},
      {"SizeOfOptionalHeader 0xFFFF", [&](PeImage& i) { u16(i, i.coff_header + 20, 0xFFFF); }},
      {"SizeOfOptionalHeader too small for directory 2", [&](PeImage& i) { u16(i, i.coff_header + 20, 96 + 16); }},
      {"unknown optional header magic", [&](PeImage& i) { u16(i, i.optional_header, 0x107); }},
      {"two data directories only", [&](PeImage& i) { u32(i, i.rva_count, 2); }},
      {"no resource directory", [&](PeImage& i) { u32(i, i.resource_directory, 0); }},
      {"resource RVA outside every section", [&](PeImage& i) { u32(i, i.resource_directory, 0x9000); }},
      {"resource RVA near 4 GiB", [&](PeImage& i) { u32(i, i.resource_directory, 0xFFFFFFF8); }},
      {"resource size smaller than a directory", [&](PeImage& i) { u32(i, i.resource_directory + 4, 8); }},
      {"resource section past the end of the file",
       [&](PeImage& i) { u32(i, i.resource_section_header + 20, 0xFFFFFE00); }},
      {"section address and size overflowing",
       [&](PeImage& i) {
         // VirtualAddress 0xFFFFFF00 plus VirtualSize 0xFFFFFFFF does not fit in 32 bits; the
         // reader must not let that sum wrap round and match a small RVA.
         u32(i, i.resource_section_header + 8, 0xFFFFFFFF);
         u32(i, i.resource_section_header + 12, 0xFFFFFF00);
         u32(i, i.resource_section_header + 16, 0xFFFFFFFF);
       }},
      {"raw data shorter than the directory", [&](PeImage& i) { u32(i, i.resource_section_header + 16, 8); }},
      {"huge directory entry counts",
       [&](PeImage& i) {
         // Both counts at 0xFFFF claim 131070 entries, far more than the section holds, so the
         // walk must stop at the section's end.
         u16(i, i.resource_root + 12, 0xFFFF);
         u16(i, i.resource_root + 14, 0xFFFF);
       }},
      {"no version type", [&](PeImage& i) { u32(i, i.resource_root + 16, 17); }},
      {"version type is a data entry", [&](PeImage& i) { u32(i, i.resource_root + 20, 0x18); }},
      {"subdirectory far outside", [&](PeImage& i) { u32(i, i.resource_root + 20, 0xFFFFFFFF); }},
      {"version data RVA outside", [&](PeImage& i) { u32(i, i.version_data_entry, 0x00400000); }},
      {"version data RVA overflowing", [&](PeImage& i) { u32(i, i.version_data_entry, 0xFFFFFFF0); }},
      {"version data too small", [&](PeImage& i) { u32(i, i.version_data_entry + 4, 40); }},
      {"wrong fixed-info signature", [&](PeImage& i) { u32(i, i.version_info + 40, 0xFEEF04BE); }},
  };
  // Every mutation runs on PE32 and PE32+, whose optional headers differ: a SizeOfOptionalHeader
  // of 96 + 16 leaves PE32 room for data directories 0 and 1 only and PE32+ (112 bytes before its
  // directories) room for none, so directory 2 is missing from both.
  for (const bool pe32_plus : {false, true}) {
    for (const Mutation& mutation : mutations) {
      SCOPED_TRACE(std::string(mutation.name) + (pe32_plus ? " (PE32+)" : " (PE32)"));
      // A fresh image per mutation, so each corrupts a single step. VS_VERSIONINFO opens with
      // three 16-bit words and the key VS_VERSION_INFO as 16 UTF-16 units with its terminator, 38
      // bytes padded to 40, which is why the fixed-info signature lies at version_info + 40.
      PeImage image = BuildPeImage({.pe32_plus = pe32_plus});
      mutation.apply(image);
      EXPECT_EQ(VersionOf(image.bytes), kNone);
    }
  }
}

// Every prefix shorter than end_of_version, from empty up, must give no version, which probes
// reads across each boundary of the walk; the prefix ending right after the file version must
// already be enough, so nothing after it is needed.
TEST(PeVersionTest, ImagesCutShortGiveNoVersionUntilTheFixedInfoIsComplete) {
  const PeImage image = BuildPeImage({.other_types = true});
  for (std::size_t length = 0; length < image.end_of_version; ++length) {
    const std::vector<std::uint8_t> cut(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(VersionOf(cut), kNone) << "cut to " << length << " bytes";
  }
  const std::vector<std::uint8_t> enough(image.bytes.begin(),
                                         image.bytes.begin() + static_cast<std::ptrdiff_t>(image.end_of_version));
  EXPECT_EQ(VersionOf(enough), (TNxVersion{1, 2, 3, 4}));
}

TEST(ElfVersionTest, ReadsThePackageNoteVersion) {
  struct Case {
    const char* name;
    ElfOptions options;
  };
  const Case cases[] = {
      {"ELF64 little-endian", {}},
      {"ELF32 little-endian", {.elf32 = true}},
      {"ELF64 big-endian", {.big_endian = true}},
      {"ELF32 big-endian", {.elf32 = true, .big_endian = true}},
      {"other note first", {.note_before = true}},
      {"blanks and other members",
       {.json = " { \"name\" : \"a \\\"b\\\"\", \"nested\": {\"version\": \"9.9.9.9\", \"list\": [1, {\"x\": \"]\"}]},"
                " \"ok\": true, \"version\" : \"1.2.3.4\" } "}},
      {"escaped dot", {.json = R"({"version":"1\u002e2.3.4"})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VersionOf(BuildElfImage(c.options).bytes), (TNxVersion{1, 2, 3, 4}));
  }
  // Leading zeros are taken ("00" is 0), and 2147483647, the largest int32, is the largest number
  // accepted.
  EXPECT_EQ(VersionOf(BuildElfImage({.json = R"({"version":"2147483647.0.00.1"})"}).bytes),
            (TNxVersion{2147483647, 0, 0, 1}));
}

TEST(ElfVersionTest, AnythingButFourNumbersGivesNoVersion) {
  // Each must give no version: three or five parts, a non-digit, a suffix, an empty part, a sign,
  // a leading blank, a number past int32, a value that is not a string, a version only inside a
  // nested object, a top-level array, and JSON broken anywhere, even before a well-formed version
  // member as with the escape \q.
  const char* const jsons[] = {
      R"({"version":"1.2.3"})",
      R"({"version":"1.2.3.4.5"})",
      R"({"version":"1.2.x.4"})",
      R"({"version":"1.2.3.4-1"})",
      R"({"version":"1..3.4"})",
      R"({"version":"-1.2.3.4"})",
      R"({"version":" 1.2.3.4"})",
      R"({"version":"1.2.3.2147483648"})",
      R"({"version":"1.2.3.99999999999999999999"})",
      R"({"version":""})",
      R"({"version":1.2})",
      R"({"version":null})",
      R"({"name":"x"})",
      R"({"nested":{"version":"1.2.3.4"}})",
      R"(["version","1.2.3.4"])",
      R"({"version":"1.2.3.4)",
      R"({"version" "1.2.3.4"})",
      R"({"a":"\q","version":"1.2.3.4"})",
      R"({"a":[1,2,"version":"1.2.3.4"})",
      R"({"a":tru)",
      "",
      "{",
  };
  for (const char* json : jsons) {
    SCOPED_TRACE(json);
    EXPECT_EQ(VersionOf(BuildElfImage({.json = json}).bytes), kNone);
  }
}

TEST(ElfVersionTest, MalformedImagesGiveNoVersion) {
  struct Mutation {
    const char* name;
    std::function<void(ElfImage&)> apply;
  };
  // The default image is little-endian ELF64, so the offsets follow that layout: e_shoff at 40,
  // e_shentsize at 58, e_shnum at 60, e_shstrndx at 62, and sh_type, sh_offset and sh_size at +4,
  // +24 and +32 of a section header.
  auto u16 = [](ElfImage& image, std::size_t offset, std::uint64_t value) {
    PatchLittleEndian(image.bytes, offset, value, 2);
  };
  auto u32 = [](ElfImage& image, std::size_t offset, std::uint64_t value) {
    PatchLittleEndian(image.bytes, offset, value, 4);
  };
  auto u64 = [](ElfImage& image, std::size_t offset, std::uint64_t value) {
    PatchLittleEndian(image.bytes, offset, value, 8);
  };
  // .shstrtab's header is the second entry (section_headers + 64) and the note's the third, so
  // with three headers a names index of 3 is out of range.
  const std::size_t note_header = 2 * 64;  // the third section header, ELF64
  const Mutation mutations[] = {
      {"bad magic", [&](ElfImage& i) { i.bytes[1] = 'e'; }},
      {"unknown class", [&](ElfImage& i) { i.bytes[4] = 3; }},
      {"unknown byte order", [&](ElfImage& i) { i.bytes[5] = 0; }},
      {"section table past the end", [&](ElfImage& i) { u64(i, 40, i.bytes.size()); }},
      {"section table offset overflowing", [&](ElfImage& i) { u64(i, 40, 0xFFFFFFFFFFFFFFF0ull); }},
      {"huge section count", [&](ElfImage& i) { u16(i, 60, 0xFFFF); }},
      {"no sections (extended numbering)", [&](ElfImage& i) { u16(i, 60, 0); }},
      {"section header size too small", [&](ElfImage& i) { u16(i, 58, 16); }},
      {"names index out of range", [&](ElfImage& i) { u16(i, 62, 3); }},
      {"names index SHN_XINDEX", [&](ElfImage& i) { u16(i, 62, 0xFFFF); }},
      {"names section past the end", [&](ElfImage& i) { u64(i, i.section_headers + 64 + 24, 0xFFFFFFFFFFFFFF00ull); }},
      {"names section size huge", [&](ElfImage& i) { u64(i, i.section_headers + 64 + 32, 0xFFFFFFFFFFFFFFFFull); }},
      {"section name offset beyond the names",
       [&](ElfImage& i) { u32(i, i.section_headers + note_header, 0xFFFFFFF0); }},
      {"note section not SHT_NOTE", [&](ElfImage& i) { u32(i, i.section_headers + note_header + 4, 1); }},
      {"note section past the end", [&](ElfImage& i) { u64(i, i.section_headers + note_header + 24, i.bytes.size()); }},
      {"note section size overflowing",
       [&](ElfImage& i) { u64(i, i.section_headers + note_header + 32, 0xFFFFFFFFFFFFFFFFull); }},
      {"note section shorter than a note", [&](ElfImage& i) { u64(i, i.section_headers + note_header + 32, 11); }},
      {"namesz huge", [&](ElfImage& i) { u32(i, i.package_note, 0xFFFFFFFF); }},
      {"descsz huge", [&](ElfImage& i) { u32(i, i.package_note + 4, 0xFFFFFFFF); }},
      {"descsz past the section", [&](ElfImage& i) { u32(i, i.package_note + 4, 4096); }},
      {"other note type", [&](ElfImage& i) { u32(i, i.package_note + 8, 0xCAFE1A7F); }},
      {"other owner", [&](ElfImage& i) { i.bytes[i.package_note + 12] = 'G'; }},
  };
  // Note header fields: namesz at +0, descsz at +4, type at +8, then the owner name from +12; an
  // 11-byte section cannot hold those 12 header bytes.
  for (const Mutation& mutation : mutations) {
    SCOPED_TRACE(mutation.name);
    ElfImage image = BuildElfImage();
    mutation.apply(image);
    EXPECT_EQ(VersionOf(image.bytes), kNone);
  }
  // Then every proper prefix, down to empty, of a big-endian ELF32 image with two notes must give
  // no version.
  const ElfImage image = BuildElfImage({.elf32 = true, .big_endian = true, .note_before = true});
  for (std::size_t length = 0; length < image.bytes.size(); ++length) {
    const std::vector<std::uint8_t> cut(image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_EQ(VersionOf(cut), kNone) << "cut to " << length << " bytes";
  }
}

// Missing, empty, too short though starting with MZ, a FIFO, and the folder itself (folder / ""
// ends in a slash) all give none; opening a FIFO for reading waits for a writer that never comes
// here, so the call must return without doing that.
TEST(FileVersionTest, FilesWithoutVersionsGiveNoVersion) {
  const std::filesystem::path folder = TempFolder() / "no-versions";
  std::filesystem::create_directories(folder);
  WriteFile(folder / "empty", {});
  WriteFile(folder / "text", {'M', 'Z', 'h', 'i'});
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  for (const char* name : {"missing", "empty", "text", "fifo", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetFileVersion((folder / name).string()), kNone);
  }
  EXPECT_EQ(GetFileVersion(""), kNone);
  std::filesystem::remove_all(folder);
}

#ifdef KESTROM_PACKAGE_NOTE_SAMPLE
// A program linked with --package-metadata carrying version 1.2.3.4.
TEST(FileVersionTest, ReadsTheNoteTheLinkerWrites) {
  // Compiled only when the build defines KESTROM_PACKAGE_NOTE_SAMPLE as the sample's path; checks
  // a note laid out by the linker rather than by BuildElfImage.
  EXPECT_EQ(GetFileVersion(KESTROM_PACKAGE_NOTE_SAMPLE), (TNxVersion{1, 2, 3, 4}));
}
#endif

}  // namespace
}  // namespace kestrom
