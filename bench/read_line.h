// Reading one line from a child process's output pipe, with a deadline, for the benchmarks that start children.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kestrom::bench {

// The first line `descriptor` delivers before `deadline` (without its line end); what came when the time ran
// out or the writer closed its end.
inline std::string ReadLine(int descriptor, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  char c = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd entry{descriptor, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) continue;
    if (::read(descriptor, &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

}  // namespace kestrom::bench
