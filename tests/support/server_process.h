// kestrom-server run as a child process for tests, and a throwaway TLS certificate for it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/wait.h"

namespace kestrom::testing {

// A self-signed certificate for 127.0.0.1, valid for a day, made with the openssl command.
struct ThrowawayCertificate {
  std::filesystem::path Certificate;
  std::filesystem::path Key;
};

// Writes cert.pem and key.pem into `folder`; nullopt when openssl failed.
inline std::optional<ThrowawayCertificate> MakeThrowawayCertificate(const std::filesystem::path& folder) {
  ThrowawayCertificate made{folder / "cert.pem", folder / "key.pem"};
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
      "-days 1 -keyout '" +
      made.Key.string() + "' -out '" + made.Certificate.string() + "' 2>&1";
  if (RunShell(command).status != 0) return std::nullopt;
  return made;
}

// One server process. The constructor starts `program` with `arguments` (standard error into `log`) and reads
// its first line; the destructor kills it if it still runs, whatever the test did.
class ServerProcess {
 public:
  ServerProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& log) {
    // Everything the child needs is made before fork: between fork and exec it only calls dup2 and execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    const int log_descriptor = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (log_descriptor >= 0) ::dup2(log_descriptor, 2);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    if (log_descriptor >= 0) ::close(log_descriptor);
    ::close(out[1]);
    out_ = out[0];
    first_line_ = ReadFirstLine();
  }
  ~ServerProcess() {
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& FirstLine() const { return first_line_; }

  // "http://127.0.0.1:PORT" from "listening on http://127.0.0.1:PORT"; empty when the line is not that.
  std::string Base() const {
    const std::string prefix = "listening on ";
    return first_line_.rfind(prefix, 0) == 0 ? first_line_.substr(prefix.size()) : std::string();
  }
  int Port() const { return std::stoi(first_line_.substr(first_line_.rfind(':') + 1)); }

  // Sends `signal_number` and waits for the end; the exit status, or -1 when it did not exit normally.
  int StopWith(int signal_number) {
    ::kill(pid_, signal_number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return *exit_status_;
  }

 private:
  std::string ReadFirstLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{out_, POLLIN, 0};
      if (::poll(&entry, 1, 100) <= 0) continue;
      if (::read(out_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    return line;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string first_line_;
  std::optional<int> exit_status_;
};

}  // namespace kestrom::testing
