// Wall and CPU time of stretches of benchmark work, and the rates the benchmarks report from them.
#pragma once

#include <chrono>
#include <ctime>

#include <benchmark/benchmark.h>

namespace kestrom::bench {

inline constexpr double kMegabyte = 1e6;

// Seconds of wall time and of this process's CPU time (user and system; child processes not included).
struct Spent {
  double wall = 0;
  double cpu = 0;
};

// Started on construction; AddTo adds the time since then. One thread.
class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(std::clock()) {}
  void AddTo(Spent& spent) const;

 private:
  std::chrono::steady_clock::time_point wall_;
  std::clock_t cpu_;
};

double MegabytesPerSecond(double bytes, double seconds);

// Reports one iteration's wall time to the library (for benchmarks with manual time) and adds `spent` to
// `total`.
void EndIteration(benchmark::State& state, const Spent& spent, Spent& total);

}  // namespace kestrom::bench
