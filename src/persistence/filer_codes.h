// The item ids the filer writes into container headers and the error codes it records besides the container's.
#pragma once

#include <cstdint>

namespace kestrom {

// Item ids (negative: the item is stored as a zlib stream).
inline constexpr std::int32_t kFilerIdKeyText = -1;            // a text: an item's key, or a TXStringItem datum
inline constexpr std::int32_t kFilerIdStream = -2;             // a stream datum
inline constexpr std::int32_t kFilerIdObjectDocument = -3;     // a persistent object's wrapped document
inline constexpr std::int32_t kFilerIdItemDocument = -4;       // a collection item's wrapped document
inline constexpr std::int32_t kFilerIdComponentDocument = -5;  // a component's own document
inline constexpr std::int32_t kFilerIdDataIndex = -6;          // the data index's wrapped document

// Error codes (see persistence/error_codes.h for the container's).
inline constexpr std::int32_t kErrorFileOpen = 4;       // a file could not be opened or created
inline constexpr std::int32_t kErrorFileMissing = 31;   // the file to load does not exist
inline constexpr std::int32_t kErrorItemFiltered = -1;  // an item header skipped by ItemFilter (not an error)

}  // namespace kestrom
