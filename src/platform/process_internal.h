// Child processes for the platform layer: spawning, reaping, PATH look-up and Windows command-line splitting.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrom::internal {

// What to start. The child gets the caller's environment, default signal dispositions, an empty signal mask,
// descriptors 0 to 2 of the caller (or /dev/null, see `quiet`) and no other descriptor.
struct SpawnRequest {
  // The executable: absolute, or relative to the caller's current folder (never to `working_folder`). No PATH
  // search happens here; see FindOnPath.
  std::string program;
  // argv[1] onwards; argv[0] is `program`.
  std::vector<std::string> arguments;
  // The child's current folder; empty keeps the caller's.
  std::string working_folder;
  // The child starts its own session (setsid), detached from the caller's terminal and process group.
  bool new_session = true;
  // Standard input, output and error go to /dev/null.
  bool quiet = false;
};

// A started child process. Its owner must collect its exit status: by Wait..., or by letting the handle go,
// which hands the process to a background reaper so that it never stays behind as a zombie.
// Not thread-safe; one owner.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), exit_code_(other.exit_code_) { other.pid_ = -1; }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Hands a still-running process to the background reaper.
  ~ChildProcess();

  // A process was started and its exit status not yet collected.
  bool IsRunning() const { return pid_ > 0; }

  // Collects the exit status when the process has ended, without waiting; true when it has ended (then
  // ExitCode is set, unless the status could not be collected).
  bool TryCollect();
  // Waits up to `limit` for the process to end; true when it has ended.
  bool WaitFor(std::chrono::milliseconds limit);
  // Waits without limit.
  void Wait();
  // Lets the process run on; the background reaper collects it when it ends.
  void Detach();
  // Ends the process with SIGKILL and collects it.
  void Kill();

  // The exit status (0 to 255), or 128 + the signal number that ended the process; empty while running or
  // when the status was lost (collected elsewhere).
  std::optional<int> ExitCode() const { return exit_code_; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// The outcome of Spawn: a running child, or the errno value that stopped it (a missing or non-executable
// program, a missing working folder: glibc's posix_spawn reports these synchronously).
struct SpawnResult {
  ChildProcess child;
  int error = 0;
};

SpawnResult Spawn(const SpawnRequest& request);

// The first executable regular file called `name` in the folders of $PATH (empty entries skipped; the
// standard folders when PATH is unset); empty when none. A name containing "/" is not searched for.
std::string FindOnPath(const std::string& name);

// Splits a command line into arguments the way Windows programs do (the Microsoft C runtime's rules):
// blanks and tabs separate arguments outside double quotes; a double quote starts or ends a quoted part;
// inside a quoted part two double quotes give one literal double quote; 2n backslashes before a double quote
// give n backslashes and the quote keeps its meaning, 2n+1 give n backslashes and a literal double quote;
// other backslashes are literal. `""` gives an empty argument.
std::vector<std::string> SplitWindowsCommandLine(const std::string& command_line);

// `path` made absolute against the caller's current folder (lexically; nothing is resolved). Empty stays empty.
std::string AbsolutePath(const std::string& path);

}  // namespace kestrom::internal
