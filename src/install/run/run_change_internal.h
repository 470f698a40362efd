// One recorded change of an install run, and its bytes in the run's journal.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace kestrom::internal {

// The stored values of the kinds: never renumber.
enum class XRunChangeKind : std::uint8_t {
  kNewFile = 1,        // `path` did not exist: removed again
  kKeptFile = 2,       // `path` was kept as `kept` (a hard link or a copy) before it was replaced or removed
  kNewFolder = 3,      // `path` did not exist: removed again when empty
  kRemovedFolder = 4,  // `path` (with `mode`) was removed: made again
  kValue = 5,          // the value `name` of `key`: `old` written back, or deleted when it had none
  kNewKey = 6,         // `key` did not exist: deleted with everything below it
  kDeletedKey = 7,     // `key` was deleted: `tree` written back
};

struct XKeyContent {
  std::string key;  // from the root
  std::vector<std::pair<std::string, XRegValue>> values;
};

struct XRunChange {
  XRunChangeKind kind = XRunChangeKind::kNewFile;
  std::string path;               // files and folders
  std::string kept;               // kKeptFile
  mode_t mode = 0;                // kKeptFile (not for links), kRemovedFolder
  bool is_link = false;           // kKeptFile
  HKEY root = 0;                  // registry
  std::string key;                // registry
  std::string name;               // kValue
  std::optional<XRegValue> old;   // kValue: nullopt when there was none
  std::vector<XKeyContent> tree;  // kDeletedKey: the key and its sub-keys, parents first
};

// The change as a journal record's payload, and back. Decoding checks every length against the bytes it is given
// and answers nullopt for anything that is not a whole change of a known kind.
std::vector<std::uint8_t> EncodeRunChange(const XRunChange& change);
std::optional<XRunChange> DecodeRunChange(std::span<const std::uint8_t> bytes);

}  // namespace kestrom::internal
