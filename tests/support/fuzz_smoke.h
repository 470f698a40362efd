// Runs a fuzz target without libFuzzer: over seeds, random mutations of them and kept regression inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrom::testing {

// Feeds LLVMFuzzerTestOneInput (linked into the program) an empty input, every seed, `mutations_per_seed`
// mutations of each (bit flips, random bytes, edge values where sizes and offsets stand, truncation), and every
// file of
// `regression_folder` (files ending in ".md" are notes, not inputs). With the arguments `--write-seeds DIR`
// it writes the seeds to DIR as a libFuzzer corpus instead. Answers the program's exit status.
int RunFuzzSmoke(int argc, char** argv, const std::vector<std::vector<std::uint8_t>>& seeds, int mutations_per_seed,
                 const std::string& regression_folder);

}  // namespace kestrom::testing
