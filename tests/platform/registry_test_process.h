// Child processes for the registry's multi-process and tool tests: start a program, talk to it, collect it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrom::testing {

// How a child process ended and what it printed.
struct ChildResult {
  int exit_code = -1;  // -1 when it was ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// Runs `program` with `args` (standard input empty), waits for it and answers its exit and its output.
ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// A started child whose standard input and output are pipes to the test; standard error goes to the test's.
// The destructor kills (SIGKILL) and collects a child that is still running.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes to the child's standard input; false when the child is gone.
  bool Write(std::string_view bytes);
  // Reads one line (without the newline) from the child's standard output; empty at its end.
  std::string ReadLine();
  // Sends SIGKILL.
  void Kill();
  // Waits for the child to end; the result's output fields stay empty.
  ChildResult Wait();

 private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

}  // namespace kestrom::testing
