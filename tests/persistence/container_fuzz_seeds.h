// Seed containers for the container fuzz target: small, valid containers of every record kind.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrom::testing {

// A handful of valid containers: empty, groups with and without data, headers with plain, compressed and empty
// items, several groups, a container at a base offset, and a packed copy.
std::vector<std::vector<std::uint8_t>> ContainerSeeds();

}  // namespace kestrom::testing
