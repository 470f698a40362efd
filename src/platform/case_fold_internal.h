// The case folding tables: Unicode 14.0 CaseFolding.txt, statuses C (common) and F (full), as compact runs.
#pragma once

#include <cstdint>
#include <span>

namespace kestrom::platform::internal {

// A run of code points that fold by adding the same delta: first, first + stride, ... (count of them).
// Stride 2 describes the alternating upper/lower pairs of the Latin, Greek and Cyrillic blocks; the code
// points between the members of such a run fold to themselves. Runs are sorted by `first` and no run starts
// inside the span of another, so the run for a code point is the last one whose `first` is not above it.
struct CaseFoldRun {
  char32_t first;
  std::uint8_t count;
  std::uint8_t stride;
  std::int32_t delta;
};

// A code point whose folding is longer than one code point (ß -> ss); unused places of `to` are 0.
// Sorted by `from`; no expansion lies inside a run.
struct CaseFoldExpansion {
  char32_t from;
  char32_t to[3];
};

std::span<const CaseFoldRun> CaseFoldRuns();
std::span<const CaseFoldExpansion> CaseFoldExpansions();

}  // namespace kestrom::platform::internal
