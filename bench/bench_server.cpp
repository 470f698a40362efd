// A kestrom-server on loopback over HTTPS for the benchmarks, with a throwaway certificate, and quiet children.
#include "bench_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "read_line.h"

extern char** environ;

namespace kestrom::bench {

namespace {

namespace fs = std::filesystem;

constexpr auto kServerStartLimit = std::chrono::seconds(10);
constexpr const char* kListeningPrefix = "listening on ";

}  // namespace

// The argv pointers come from the strings in `arguments`, which outlive the spawn, and the list
// must end with a null pointer. The /dev/null opens happen in the child only, so the parent's
// output is untouched; a child killed by a signal also answers -1.
int RunQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // The p variant searches PATH because a name such as "openssl" has no slash.
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BenchServer::BenchServer(const fs::path& program, const fs::path& folder, const fs::path& root) : folder_(folder) {
  fs::create_directories(folder_);
  certificate_ = folder_ / "cert.pem";
  const fs::path key = folder_ / "key.pem";
  // -nodes leaves the key unencrypted so the server can load it without a passphrase, and the IP
  // subjectAltName is what a client matches against 127.0.0.1. On failure Start never runs, so
  // server_ stays -1 and the destructor signals nothing.
  if (RunQuietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                  "subjectAltName=IP:127.0.0.1", "-days", "1", "-keyout", key.string(), "-out",
                  certificate_.string()}) != 0) {
    error_ = "openssl could not make a certificate";
    return;
  }
  error_ = Start(program, root);
}

BenchServer::~BenchServer() {
  // Testing for a positive pid skips -1 (never started) and also 0, for which kill would signal
  // the whole process group.
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  if (server_output_ >= 0) close(server_output_);
}

void BenchServer::TrustFromThisProcess() const {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  setenv("KESTROM_CA_BUNDLE", certificate_.c_str(), 1);
}

std::string BenchServer::Start(const fs::path& program, const fs::path& root) {
  const fs::path config = folder_ / "server.json";
  std::ofstream(config) << R"({"apps": {}})" << '\n';
  const fs::path key = folder_ / "key.pem";
  const fs::path log = folder_ / "server.log";
  const std::vector<std::string> arguments{
      program.string(),      "--config", config.string(), "--root", root.string(), "--port", "0", "--cert",
      certificate_.string(), "--key",    key.string()};
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int out[2];
  // With close-on-exec on both ends, only the server's dup2'd standard output survives its exec,
  // and children spawned later do not inherit the pipe.
  if (pipe2(out, O_CLOEXEC) != 0) return "cannot make a pipe for the server";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int started = posix_spawn(&server_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end at once so that, if the server exits, ReadLine sees end of file
  // instead of waiting out the limit.
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    server_ = -1;
    return "cannot start " + program.string();
  }
  server_output_ = out[0];
  const std::string line = ReadLine(server_output_, std::chrono::steady_clock::now() + kServerStartLimit);
  if (line.rfind(kListeningPrefix, 0) != 0) {
    return program.string() + " did not start (its log: " + log.string() + "): " + line;
  }
  base_url_ = line.substr(std::strlen(kListeningPrefix));
  return {};
}

}  // namespace kestrom::bench
