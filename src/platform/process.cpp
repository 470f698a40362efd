// StartProcess: a program started with posix_spawn, awaited while the caller's message loop runs.
#include "platform/process.h"

#include <errno.h>

#include <chrono>
#include <thread>

#include "platform/message_loop.h"
#include "platform/process_internal.h"

namespace kestrom {

namespace {

// One round of ProcessUntil while waiting for a program; rounds repeat until it ends.
constexpr std::chrono::milliseconds kWaitRound = std::chrono::hours(1);
// How often the program is checked while a quit request stops the message loop from dispatching.
constexpr std::chrono::milliseconds kQuitPendingPoll{20};

// The text of `file` up to its last "/", without that "/" (but "/" itself for a file in the root); empty when
// `file` has no folder part.
std::string FolderOfFile(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

void WaitDispatching(internal::ChildProcess& child) {
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  while (!child.TryCollect()) {
    if (loop.PendingQuitCode()) {
      child.WaitFor(kQuitPendingPoll);
      continue;
    }
    loop.ProcessUntil([&child] { return child.TryCollect(); }, kWaitRound);
  }
}

}  // namespace

TStartProcessResult StartProcess(const std::string& file, const std::string& parameters,
                                 const std::string& working_folder, bool /*minimized*/, bool /*wait_for_input_idle*/,
                                 bool wait_for_exit) {
  TStartProcessResult result;
  if (file.empty()) {
    result.SystemError = ENOENT;
    return result;
  }
  std::string program = file;
  if (file.find('/') == std::string::npos) {
    program = internal::FindOnPath(file);
    if (program.empty()) {
      result.SystemError = ENOENT;
      return result;
    }
  }

  internal::SpawnRequest request;
  request.program = program;
  request.arguments = internal::SplitWindowsCommandLine(parameters);
  request.working_folder = working_folder.empty() ? FolderOfFile(file) : working_folder;
  internal::SpawnResult spawned = internal::Spawn(request);
  if (spawned.error != 0) {
    result.SystemError = spawned.error;
    return result;
  }
  result.Started = true;
  if (wait_for_exit) {
    WaitDispatching(spawned.child);
    result.ExitCode = spawned.child.ExitCode();
  } else {
    spawned.child.Detach();
  }
  return result;
}

}  // namespace kestrom
