// The error codes that the container, its block routines and the filer record in the thread's error record.
#pragma once

#include <cstdint>

namespace kestrom {

inline constexpr std::int32_t kErrorCrcCompute = 40;   // a CRC-32 could not be computed over a stream
inline constexpr std::int32_t kErrorCrcMismatch = 41;  // a wrong magic, a CRC-32 mismatch, or a rejected identity
inline constexpr std::int32_t kErrorVersion = 42;      // the file record's version is not 1, or an identity check failed
inline constexpr std::int32_t kErrorRead = 44;         // a read operation failed (open, scan, item read)
inline constexpr std::int32_t kErrorWrite = 45;        // a write operation failed
inline constexpr std::int32_t kErrorScanFault = 46;    // a scan stopped on an unexpected fault
inline constexpr std::int32_t kErrorNoEndRecord = 47;  // a scan ended without finding the end record

}  // namespace kestrom
