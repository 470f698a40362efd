// XToolEnvironment and RunOnWorker for the install tools.
#include "support/tool_environment.h"

#include <atomic>
#include <exception>
#include <iostream>

#include "core/object.h"
#include "core/window_system.h"
#include "install/model/install_state.h"
#include "install/model/model_classes.h"
#include "install/run/install_macros.h"
#include "install/run/item_work.h"
#include "install/run/run_recovery.h"
#include "lang/packs/builtin_packs.h"
#include "platform/locale.h"
#include "platform/message_loop.h"
#include "platform/vo_system.h"

namespace kestrom::tools {

// Keeps the system service alive for as long as the environment, behind a pointer the header does
// not need to describe.
struct XToolEnvironment::Parts {
  XOwned<TXVoSystem> system;
};

XToolEnvironment::XToolEnvironment(std::uint32_t lg_id) : parts_(std::make_unique<Parts>()) {
  platform::InitializeMainThread();
  parts_->system.reset(XCreate<TXVoSystem>());
  InitializeInstallMacros();
  RegisterInstallModelClasses();
  RegisterInstallItemWork();
  // Tried in order, skipping zero: `lg_id`, then the user's default, then 9; the first with a
  // built-in pack wins. If none has a pack, `lg_id_` keeps its initial 9.
  for (std::uint32_t candidate : {lg_id, UserDefaultLanguageId(), 9u}) {
    if (candidate != 0 && UseBuiltInLanguage(candidate)) {
      lg_id_ = candidate;
      break;
    }
  }
  InstallState().InstallLgID = lg_id_;
}

// Waits for started threads before the macros are finalized; `parts_` and its system service go
// only after this body.
XToolEnvironment::~XToolEnvironment() {
  platform::WaitForStartedThreads();
  FinalizeInstallMacros();
}

bool RunOnWorker(const std::function<bool()>& work) {
  // `done` is atomic because the worker sets it while this thread polls it; `result` and `failure`
  // are read only after the worker is joined.
  std::atomic<bool> done{false};
  bool result = false;
  std::exception_ptr failure;
  WindowSystem().StartThread([&] {
    try {
      result = work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
    WindowSystem().Queue([] {});  // wakes the main loop to see `done`
  });
  platform::MessageLoop& loop = platform::MessageLoop::ForCurrentThread();
  while (!done) loop.ProcessUntil([&] { return done.load(); }, std::chrono::hours(1));
  platform::WaitForStartedThreads();
  if (failure) std::rethrow_exception(failure);
  return result;
}

void RecoverInterruptedInstalls(const char* program) {
  for (const XRecoveredRun& run : RecoverInterruptedRuns()) {
    std::cerr << program << ": " << RecoveredRunText(run) << "\n";
  }
}

}  // namespace kestrom::tools
