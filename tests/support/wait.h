// Condition-based waiting for tests, and reading a file's lines.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestrom::testing {

// Long enough never to end a wait on a loaded machine; waits end as soon as their condition holds.
inline constexpr std::chrono::seconds kWaitLimit{60};

// Polls `condition` until it holds (true) or kWaitLimit passes (false).
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The lines of a text file; empty when it cannot be read.
inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace kestrom::testing
