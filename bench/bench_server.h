// A kestrom-server on loopback over HTTPS for the benchmarks, with a throwaway certificate, and quiet children.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrom::bench {

// Runs the program `arguments[0]` (looked up in PATH) with `arguments`, standard output and error on /dev/null,
// and waits for it; its exit status, or -1 when it did not start or did not exit normally.
int RunQuietly(const std::vector<std::string>& arguments);

// One kestrom-server serving a folder's files over HTTPS on 127.0.0.1, on a port the system picks:
//
//   BenchServer server(program, home / "server", home / "root");   // GET <BaseUrl()>/a/b serves root/a/b
//   if (!server.Error().empty()) ...;
//   server.TrustFromThisProcess();                                  // before this process's first GET
//
// The constructor makes a self-signed certificate for 127.0.0.1 in `folder` (with the openssl command), writes
// an empty configuration and the server's request log there, starts the server and waits (at most 10 seconds)
// for its first output line, which names its address. The destructor stops the server (SIGTERM) and waits for
// it: destroy the server before removing `folder`. Main thread only.
class BenchServer {
 public:
  BenchServer(const std::filesystem::path& program, const std::filesystem::path& folder,
              const std::filesystem::path& root);
  ~BenchServer();
  BenchServer(const BenchServer&) = delete;
  BenchServer& operator=(const BenchServer&) = delete;

  // Not empty: the certificate could not be made or the server did not start, and why.
  const std::string& Error() const { return error_; }
  // "https://127.0.0.1:PORT", without a trailing slash; empty unless the server started.
  const std::string& BaseUrl() const { return base_url_; }
  // The certificate's PEM file, for clients that take a CA file (curl --cacert).
  const std::filesystem::path& Certificate() const { return certificate_; }

  // Makes this process's HTTP client (TNxHTTP) trust the certificate (KESTROM_CA_BUNDLE) and reach the server
  // directly: the proxy variables are unset. Call before any thread reads the environment.
  void TrustFromThisProcess() const;

 private:
  std::string Start(const std::filesystem::path& program, const std::filesystem::path& root);

  std::filesystem::path folder_;
  std::filesystem::path certificate_;
  std::string base_url_;
  pid_t server_ = -1;
  int server_output_ = -1;  // kept open while the server runs, so that it never writes into a closed pipe
  std::string error_;
};

}  // namespace kestrom::bench
