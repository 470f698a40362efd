// A running application for tests: the app_window_helper program started as a real process.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace kestrom::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline bool WaitForFile(const fs::path& path, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The running-application helper (tests/platform/app_window_helper.cpp), started as a real process: it holds
// the mutex `mutex`, publishes its application window titled `title` and ends on the terminate request.
// Killed on destruction when still running.
class AppWindowHelper {
 public:
  AppWindowHelper(const std::string& program, const std::string& mutex, const std::string& title) {
    const fs::path folder = fs::path(std::getenv("TMPDIR")) / ("helper-" + mutex);
    fs::create_directories(folder);
    ready_ = folder / "ready";
    done_ = folder / "done";
    std::string ready = ready_.string();
    std::string done = done_.string();
    std::string mutex_arg = mutex;
    std::string title_arg = title;
    std::string program_arg = program;
    char* argv[] = {program_arg.data(), mutex_arg.data(), title_arg.data(), ready.data(), done.data(), nullptr};
    if (posix_spawn(&pid_, program_arg.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~AppWindowHelper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  bool Ready() { return pid_ > 0 && WaitForFile(ready_); }
  bool Terminated() const { return fs::exists(done_); }
  void Kill() { ::kill(pid_, SIGKILL); }
  // The exit status, or -1 when it did not end normally.
  int Wait() {
    int status = 0;
    const pid_t waited = ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::int64_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  fs::path ready_;
  fs::path done_;
};

}  // namespace kestrom::testing
