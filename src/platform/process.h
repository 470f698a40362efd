// Starting a program with a Windows-style command line, optionally waiting for it while messages flow.
#pragma once

#include <optional>
#include <string>

namespace kestrom {

// The outcome of StartProcess.
struct TStartProcessResult {
  // The program was started.
  bool Started = false;
  // When not started: the system error code (an errno value: 2 no such file or folder, 13 permission denied,
  // 8 not an executable format, ...); 0 otherwise.
  int SystemError = 0;
  // When the caller waited for the end: the exit status (0 to 255), or 128 + the number of the signal that
  // ended the process. Empty when not waited for, or when the status could not be collected.
  std::optional<int> ExitCode;
};

// Starts `file` with `parameters`.
//
// `parameters` is one command line in the Windows convention (blanks separate arguments, double quotes group
// them, backslashes escape quotes); it is split into the program's arguments by those rules. `file` is used as
// it is when it contains "/" (a relative path is taken from the caller's current folder), and searched on PATH
// when it does not.
//
// `working_folder` becomes the program's current folder; when empty, the folder part of `file` is used, and
// when `file` has no folder part the caller's current folder is kept. A working folder that does not exist
// stops the start (error 2).
//
// `minimized` asks for a minimized first window; Linux offers no way to ask that of an arbitrary program, so
// it is accepted and ignored. `wait_for_input_idle` has no Linux equivalent either: the call returns as soon
// as the program has started.
//
// With `wait_for_exit`, the call returns when the program has ended, meanwhile dispatching the calling
// thread's own message loop (MessageLoop::ProcessUntil), so that posted notifications and synchronised calls
// keep being served; should a quit request arrive, the wait goes on without dispatching. Without it, the
// program runs on by itself and its exit status is collected in the background.
//
// The program starts in a session of its own, with the caller's environment and standard streams and no other
// open descriptor. Any thread; waiting needs the thread's message loop (created on first use).
TStartProcessResult StartProcess(const std::string& file, const std::string& parameters,
                                 const std::string& working_folder, bool minimized, bool wait_for_input_idle,
                                 bool wait_for_exit);

}  // namespace kestrom
