// A small application for the running-application tests: holds a named mutex, publishes its application
// window, and ends when asked to terminate.
//
//   app_window_helper MUTEX TITLE READY_FILE DONE_FILE
//
// Writes READY_FILE once the mutex is held and the window published; on the terminate request writes
// DONE_FILE and leaves its message loop with exit code 0.
#include <cstdio>
#include <fstream>
#include <string>

#include "core/aspects.h"
#include "core/core_app.h"
#include "platform/message_loop.h"
#include "platform/vo_app.h"

namespace {

struct Terminator {
  std::string done_file;
  void OnTerminate(kestrom::IXNotification&) {
    std::ofstream(done_file) << "terminated\n";
    kestrom::WindowSystem().PostQuitMessage(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s MUTEX TITLE READY_FILE DONE_FILE\n", argv[0]);
    return 2;
  }
  kestrom::platform::InitializeMainThread();
  kestrom::XOwned<kestrom::TXVoCoreApp> core(kestrom::XCreate<kestrom::TXVoCoreApp>());
  kestrom::XOwned<kestrom::TXVoApp> app(kestrom::XCreate<kestrom::TXVoApp>());
  Terminator terminator{argv[4]};
  core->Engine()->Observe<kestrom::TXAppTerminateAspect>(kestrom::XHandler::Of<&Terminator::OnTerminate>(&terminator));
  if (!app->AddMutex(argv[1]) || !app->PublishApplicationWindow(argv[2])) {
    std::fprintf(stderr, "app_window_helper: cannot take the mutex or publish the window\n");
    return 3;
  }
  std::ofstream(argv[3]) << "ready\n";
  const int exit_code = kestrom::platform::MessageLoop::ForCurrentThread().Run();
  core->Engine()->RemoveObserversOf(nullptr);
  app.reset();
  kestrom::platform::WaitForStartedThreads();
  return exit_code;
}
