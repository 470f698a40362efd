// What the install tools set up before they install or uninstall: main thread, path macros, classes, language.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kestrom::tools {

// Prepares a command-line tool to run install items: makes the calling thread the main thread (with its message
// loop), creates the system service (its path macros), registers the install macros and the model's classes,
// and makes a built-in language current: `lg_id` when a pack exists for it, else the user's language when one
// exists, else English. The install state's InstallLgID follows it. Undone by the destructor.
// Thread-safety: create and destroy on the main thread, once.
class XToolEnvironment {
 public:
  explicit XToolEnvironment(std::uint32_t lg_id = 0);
  ~XToolEnvironment();
  XToolEnvironment(const XToolEnvironment&) = delete;
  XToolEnvironment& operator=(const XToolEnvironment&) = delete;

  // The language made current.
  std::uint32_t LgID() const { return lg_id_; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::uint32_t lg_id_ = 9;
};

// Runs `work` on a worker thread while the calling (main) thread's message loop dispatches, so that the dialogs
// the worker asks for are shown by the main thread; answers `work`'s result. An exception from `work` is
// raised again here.
bool RunOnWorker(const std::function<bool()>& work);

// Puts back the install runs of this scope that were killed before they ended (RecoverInterruptedRuns) and says
// so on standard error, one line per run, after "`program`: ". Call before the tool changes anything.
void RecoverInterruptedInstalls(const char* program);

}  // namespace kestrom::tools
