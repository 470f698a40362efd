// The error codes that the container, its block routines and the filer record in the thread's error record.
#pragma once

#include <cstdint>

namespace kestrom {

inline constexpr std::int32_t kErrorCrcCompute = 40;   // a CRC-32 could not be computed over a stream
inline constexpr std::int32_t kErrorCrcMismatch = 41;  // a wrong magic, a CRC-32 mismatch, or a rejected identity
inline constexpr std::int32_t kErrorVersion = 42;    // the file record's version is not 1, or an identity check failed
inline constexpr std::int32_t kErrorRead = 44;       // a read operation failed (open, scan, item read)
inline constexpr std::int32_t kErrorWrite = 45;      // a write operation failed
inline constexpr std::int32_t kErrorScanFault = 46;  // a scan stopped on an unexpected fault
inline constexpr std::int32_t kErrorNoEndRecord = 47;  // a scan ended without finding the end record

// What an error code above means, for logs and messages; empty for a code that is not one of them.
constexpr const char* ContainerErrorText(std::int32_t code) {
  switch (code) {
    case kErrorCrcCompute: return "a checksum could not be computed";
    case kErrorCrcMismatch: return "not a container of this kind, or damaged (wrong magic or checksum)";
    case kErrorVersion: return "a container version or identity this program does not read";
    case kErrorRead: return "cut short or unreadable";
    case kErrorWrite: return "cannot be written";
    case kErrorScanFault: return "damaged (the scan met an unexpected fault)";
    case kErrorNoEndRecord: return "incomplete (no end record)";
    default: return "";
  }
}

}  // namespace kestrom
