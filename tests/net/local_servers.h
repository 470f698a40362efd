// Loopback servers for the HTTP tests: a cpp-httplib server on its own thread, and a one-shot raw socket
// server that misbehaves on purpose (body cut short, connection reset, stalled answer).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/wait.h"

namespace kestrom::testing {

// A socket bound to 127.0.0.1 on a port of the system's choice, optionally listening. Answers its port.
inline int BindLoopback(int& descriptor, bool listen_too) {
  descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listen_too && ::listen(descriptor, 4) != 0) ||
      ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("bind failed");
  }
  return ntohs(address.sin_port);
}

// A loopback port where nothing listens, held for the object's lifetime (no other socket can take it), so that
// connecting is refused.
class ClosedPort {
 public:
  ClosedPort() { port_ = BindLoopback(descriptor_, false); }
  ~ClosedPort() { ::close(descriptor_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int descriptor_ = -1;
  int port_ = 0;
};

// A cpp-httplib server (plain or TLS) on 127.0.0.1. Register handlers on Server(), then Start(); the
// destructor stops it and joins its thread.
class LocalServer {
 public:
  explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                       std::string scheme = "http")
      : server_(std::move(server)), scheme_(std::move(scheme)) {}
  ~LocalServer() {
    if (!thread_.joinable()) return;
    WaitUntil([this] { return server_->is_running(); });
    server_->stop();
    thread_.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& Server() { return *server_; }

  // Binds and starts serving; connections made before the thread runs wait in the listen queue.
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test server cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }

  std::string Url(const std::string& path) const { return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

// How RawServer ends its one connection after writing its response.
enum class RawEnding {
  kClose,  // an orderly close (FIN)
  kReset,  // an abortive close (RST)
  kStall,  // nothing more is sent; waits until the client gives up and closes
};

// Accepts one connection, reads the request head, writes `response` as it stands and ends as told. Every wait
// is bounded and ends when the object is destroyed.
class RawServer {
 public:
  RawServer(std::string response, RawEnding ending) : response_(std::move(response)), ending_(ending) {
    port_ = BindLoopback(listener_, true);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Whether the one connection has been accepted.
  bool Accepted() const { return accepted_; }

 private:
  // Waits until `descriptor` is readable; false when the server is stopping or the wait limit passed.
  bool WaitReadable(int descriptor) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{descriptor, POLLIN, 0};
      if (::poll(&entry, 1, 50) > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (!WaitReadable(listener_)) return;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    accepted_ = true;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(connection)) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t sent = 0;
    while (sent < response_.size()) {
      const ssize_t put = ::send(connection, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    if (ending_ == RawEnding::kReset) {
      const linger abortive{1, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    } else {
      if (ending_ == RawEnding::kClose) ::shutdown(connection, SHUT_WR);
      // Until the client closes its side.
      while (WaitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {}
    }
    ::close(connection);
  }

  std::string response_;
  RawEnding ending_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

}  // namespace kestrom::testing
