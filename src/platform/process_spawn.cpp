// Starting and reaping child processes with posix_spawn, and finding programs on PATH.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/process_internal.h"

namespace kestrom::internal {

namespace {

using Clock = std::chrono::steady_clock;

// Searched when PATH is unset.
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

// A waitpid status becomes one number: exit(3) gives 3, and death by SIGKILL (9) gives 128 + 9 =
// 137. Any other status gives -1.
int ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Collects the child's status without blocking. Returns the status, or empty while it runs; `lost` is set
// when the child can no longer be waited for (already collected elsewhere).
std::optional<int> PollChild(pid_t pid, bool& lost) {
  lost = false;
  for (;;) {
    int status = 0;
    // With WNOHANG, 0 means the child still runs. A -1 other than EINTR, such as ECHILD once
    // someone else has reaped the pid, is reported as lost.
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) return status;
    if (result == 0) return std::nullopt;
    if (errno == EINTR) continue;
    lost = true;
    return std::nullopt;
  }
}

// Blocks until `pid` ends and discards its status; any thread.
void ReapBlocking(pid_t pid) {
  int status = 0;
  // Only EINTR is retried; any other failure leaves nothing to collect.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

// Collects `pid` on a detached thread once it ends. Should no thread be available, the process is left to
// be collected when the program ends.
void ReapInBackground(pid_t pid) {
  // std::thread throws std::system_error when no thread can be started. Swallowing it keeps the
  // noexcept destructor and move assignment from throwing; the child then stays a zombie until
  // this program ends.
  try {
    std::thread([pid] { ReapBlocking(pid); }).detach();
  } catch (const std::system_error&) {}
}

// RAII holders of the posix_spawn attribute objects.
class SpawnActions {
 public:
  // ok_ records whether init succeeded, so destroy never runs on an object that was never
  // initialised. Spawn reports ENOMEM when it is false.
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  bool ok_ = false;
};

// stat follows symbolic links. S_ISREG turns away folders, which would pass access(X_OK) whenever
// they are searchable.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The process this handle still held goes to the reaper before the other handle's pid is taken
    // over, so it does not stay a zombie. The moved-from handle ends with pid -1.
    if (pid_ > 0) ReapInBackground(pid_);
    pid_ = other.pid_;
    exit_code_ = other.exit_code_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) ReapInBackground(pid_);
}

bool ChildProcess::TryCollect() {
  // With no process (never started, already collected or detached) there is nothing to wait for,
  // and that counts as ended.
  if (pid_ <= 0) return true;
  bool lost = false;
  const std::optional<int> status = PollChild(pid_, lost);
  if (!status && !lost) return false;
  if (status) exit_code_ = ExitCodeFromStatus(*status);
  // Cleared even when the status was lost, so ExitCode stays empty and later calls return true at
  // once.
  pid_ = -1;
  return true;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // The pause between polls doubles from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20, 20, ...) and never
  // runs past the deadline. A zero limit polls just once.
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (TryCollect()) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{20});
  }
}

void ChildProcess::Wait() {
  if (pid_ <= 0) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  // When waitpid fails for another reason, the handle is cleared anyway and ExitCode stays empty.
  if (result == pid_) exit_code_ = ExitCodeFromStatus(status);
  pid_ = -1;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  // SIGKILL cannot be caught, so the blocking Wait returns, normally with ExitCode 137.
  kill(pid_, SIGKILL);
  Wait();
}

void ChildProcess::Detach() {
  if (pid_ > 0) ReapInBackground(pid_);
  pid_ = -1;
}

SpawnResult Spawn(const SpawnRequest& request) {
  SpawnResult result;
  if (request.program.empty()) {
    result.error = ENOENT;
    return result;
  }
  // The working folder is entered before exec, so a relative program must not be resolved from it.
  const std::string program = AbsolutePath(request.program);

  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) {
    result.error = ENOMEM;
    return result;
  }
  int rc = 0;
  // The file actions run in the child in the order they are added. /dev/null is opened on 0 and 1,
  // then 1 is copied onto 2, so all three streams point there.
  if (request.quiet) {
    rc = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  }
  if (rc == 0 && !request.working_folder.empty()) {
    rc = posix_spawn_file_actions_addchdir_np(actions.get(), request.working_folder.c_str());
  }
  // Added last, so descriptors 0 to 2 as set up above survive. Every descriptor from 3 up is
  // closed, whether or not it was marked close-on-exec.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

  sigset_t empty_mask;
  sigset_t all_signals;
  sigemptyset(&empty_mask);
  sigfillset(&all_signals);
  // SETSIGDEF with the full set puts every signal the caller handles back to its default in the
  // child. SETSIGMASK with the empty set unblocks all signals, whatever the calling thread blocks.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (request.new_session) flags |= POSIX_SPAWN_SETSID;
  if (rc == 0) rc = posix_spawnattr_setsigmask(attributes.get(), &empty_mask);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  if (rc == 0) rc = posix_spawnattr_setflags(attributes.get(), flags);
  // These calls return an error number instead of setting errno, so rc is reported as it is. The
  // holders release both objects on every return path.
  if (rc != 0) {
    result.error = rc;
    return result;
  }

  std::vector<char*> argv;
  argv.reserve(request.arguments.size() + 2);
  // argv[0] is the absolute program path, not the name the caller gave. The pointers stay valid
  // only while program and request live, and the final null ends the list as exec requires.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  rc = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  // From here the handle owns the pid. A caller that drops it without waiting gets it reaped in
  // the background.
  result.child = ChildProcess(pid);
  return result;
}

std::string FindOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path_variable = std::getenv("PATH");
  // A PATH set to an empty string is one empty entry and finds nothing. Only an unset PATH falls
  // back to the standard folders.
  const std::string_view folders = path_variable != nullptr ? std::string_view(path_variable) : kDefaultPath;
  std::size_t start = 0;
  // `<=` lets the text after the last ':' be visited. For example, "/opt/bin::/usr/bin" tries
  // /opt/bin/name, skips the empty entry, then tries /usr/bin/name.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    const std::string_view folder = folders.substr(start, end - start);
    if (!folder.empty()) {
      std::string candidate(folder);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // For example, "bin/tool" run from /home/u gives "/home/u/bin/tool". When std::filesystem
  // reports an error, the path comes back unchanged and still relative.
  return error ? path : absolute.string();
}

}  // namespace kestrom::internal
