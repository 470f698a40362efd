// File versions: the TNxVersion record and reading it from PE version resources and ELF package notes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrom {

// A four-part version number, major.minor.release.build. All zero is the empty version: "no version".
struct TNxVersion {
  std::int32_t Major = 0;
  std::int32_t Minor = 0;
  std::int32_t Release = 0;
  std::int32_t Build = 0;

  // The four numbers joined by ".", e.g. "5.1.0.212".
  std::string ToString() const;

  friend bool operator==(const TNxVersion&, const TNxVersion&) = default;
};

// The file version of the file at `path`:
//  - a PE file (Windows executable or library): the file version of the fixed part of its version resource
//    (Major and Minor from the high and low word of its most significant half, Release and Build from the
//    least significant half);
//  - an ELF file: the "version" of its package metadata note (section .note.package, owner "FDO"), when that
//    is four numbers separated by "." ("1.2.3.4"); any other form gives no version;
//  - anything else, a file that cannot be read, or a malformed one: 0.0.0.0.
// Files are treated as untrusted: only the structures the walk visits are read, each bounded, never the whole
// file. Any thread.
TNxVersion GetFileVersion(const std::string& path);

// The same for a file image held in memory.
TNxVersion ReadFileVersion(std::span<const std::uint8_t> image);

}  // namespace kestrom
