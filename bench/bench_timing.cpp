// Stopwatch and rates of the benchmarks.
#include "bench_timing.h"

namespace kestrom::bench {

// AddTo adds rather than replaces, so several watches can accumulate into one Spent.
void Stopwatch::AddTo(Spent& spent) const {
  spent.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
  spent.cpu += static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC;
}

// 200e6 bytes in 2 s give 100; zero seconds gives infinity.
double MegabytesPerSecond(double bytes, double seconds) { return bytes / kMegabyte / seconds; }

void EndIteration(benchmark::State& state, const Spent& spent, Spent& total) {
  // Only wall time goes to the library; CPU time just accumulates in `total`.
  state.SetIterationTime(spent.wall);
  total.wall += spent.wall;
  total.cpu += spent.cpu;
}

}  // namespace kestrom::bench
