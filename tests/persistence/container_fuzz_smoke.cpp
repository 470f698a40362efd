// Runs the container fuzz target without libFuzzer (see support/fuzz_smoke.h).
#include "container_fuzz_seeds.h"
#include "support/fuzz_smoke.h"

int main(int argc, char** argv) {
  return kestrom::testing::RunFuzzSmoke(argc, argv, kestrom::testing::ContainerSeeds(), 3000,
                                        KESTROM_CONTAINER_FUZZ_REGRESSIONS);
}
