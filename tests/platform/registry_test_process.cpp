// Starting, feeding, killing and collecting the child processes of the registry tests.
#include "registry_test_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

// Passing environ lets each child inherit the test process's environment.
extern char** environ;

namespace kestrom::testing {

namespace {

// Builds the null-terminated argv that posix_spawn expects, with the program name first. The
// pointers borrow from program and args, so both must outlive every use of the vector.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

[[noreturn]] void ThrowErrno(const char* what, int error) {
  throw std::system_error(error, std::generic_category(), what);
}

// The file actions are destroyed whether or not the spawn succeeds, so callers must not destroy
// them again. posix_spawn returns its error code rather than setting errno, which is why that
// value is thrown.
int Spawn(const std::string& program, const std::vector<std::string>& args, posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv = ArgumentVector(program, args);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) ThrowErrno("posix_spawn", error);
  return pid;
}

// waitpid is retried when a signal interrupts it. exit_code is set only on a normal exit and
// signal only on death by a signal; the other keeps its default.
ChildResult Collect(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) ThrowErrno("waitpid", errno);
  }
  ChildResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// A file that cannot be opened yields an empty string.
std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  // Output goes to files, so that a child writing much to both streams never blocks on a full pipe.
  const std::string base = std::filesystem::temp_directory_path() / "kestrom-child-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy of the
  // template.
  std::vector<char> folder_name(base.begin(), base.end());
  folder_name.push_back('\0');
  if (mkdtemp(folder_name.data()) == nullptr) ThrowErrno("mkdtemp", errno);
  const std::filesystem::path folder(folder_name.data());
  const std::string out_path = folder / "out";
  const std::string err_path = folder / "err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a child that reads it sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child has exited before the files are read, so both hold everything it wrote.
  ChildResult result = Collect(Spawn(program, args, actions));
  result.out = ReadWholeFile(out_path);
  result.err = ReadWholeFile(err_path);
  std::error_code ignored;
  // Cleanup errors are ignored so that they cannot hide the child's result.
  std::filesystem::remove_all(folder, ignored);
  return result;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  int to_child[2];
  int from_child[2];
  // O_CLOEXEC keeps the parent's pipe ends out of this and any other child. The dup2 copies onto
  // descriptors 0 and 1 do not carry the flag, so the child keeps them.
  if (pipe2(to_child, O_CLOEXEC) != 0) ThrowErrno("pipe2", errno);
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    const int error = errno;
    close(to_child[0]);
    close(to_child[1]);
    ThrowErrno("pipe2", error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  try {
    pid_ = Spawn(program, args, actions);
  } catch (...) {
    for (const int descriptor : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(descriptor);
    throw;
  }
  // The parent closes the child's ends so that ReadLine sees end of file, and Write fails, once
  // the child is gone.
  close(to_child[0]);
  close(from_child[1]);
  input_ = to_child[1];
  output_ = from_child[0];
}

// Kills and reaps the child unless Wait has already collected it and set pid_ to -1.
ChildProcess::~ChildProcess() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Collect(pid_);
  }
}

bool ChildProcess::Write(std::string_view bytes) {
  // A child that is gone must fail the write, not end the test with SIGPIPE.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE is ignored only for this loop, and the previous action is restored afterwards. A write
  // to a dead child then returns -1 and the loop returns false, while a short write continues with
  // the remaining bytes.
  sigaction(SIGPIPE, &ignore, &previous);
  bool written = true;
  while (!bytes.empty()) {
    const ssize_t count = write(input_, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  sigaction(SIGPIPE, &previous, nullptr);
  return written;
}

// Reads one byte at a time so nothing after the newline is consumed. On end of file or error, it
// returns whatever was read so far, which may be empty.
std::string ChildProcess::ReadLine() {
  std::string line;
  char byte = 0;
  while (true) {
    const ssize_t count = read(output_, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0 || byte == '\n') break;
    line.push_back(byte);
  }
  return line;
}

// Only sends the signal; Wait must still reap the child, and its result then reports SIGKILL.
void ChildProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

// Clearing pid_ stops the destructor from killing or waiting on a process that has already been
// reaped.
ChildResult ChildProcess::Wait() {
  ChildResult result = Collect(pid_);
  pid_ = -1;
  return result;
}

}  // namespace kestrom::testing
