// Accepting connections and serving each on its own thread within the server's limits.
#include "guarded_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace kestrom::setup_server {
namespace {

using Limits = TServerLimits;

// Set by the pre-routing handler of the request being served on this thread: its answer ends the connection.
thread_local bool close_after_answer = false;

// What closing a connection reads and drops at most (see TConnection::Close).
constexpr std::size_t kDrainBytes = 256 * 1024;

// Whether the body `request` announces is more than its method may carry (see TServerLimits): only a POST
// carries one, of at most kBodyBytes.
bool BodyRefused(const httplib::Request& request) {
  const std::size_t allowed = request.method == "POST" ? Limits::kBodyBytes : 0;
  if (request.has_header("Transfer-Encoding")) return allowed == 0;
  if (!request.has_header("Content-Length")) return false;
  const std::string length = request.get_header_value("Content-Length");
  if (length.empty() || length.size() > 18 ||
      !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return std::stoull(length) > allowed;
}

void RefuseBody(httplib::Response& response) {
  response.status = 413;
  response.set_header("Connection", "close");
  response.set_content("<html><body><h1>413 Payload Too Large</h1></body></html>\n", "text/html");
  close_after_answer = true;
}

}  // namespace

TGuardedServer::TGuardedServer(SSL_CTX* tls) : tls_(tls) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    stop_read_ = ends[0];
    stop_write_ = ends[1];
  }
  // What the connection loop does, told to httplib for the headers it writes ("Keep-Alive: timeout=5, max=100").
  set_keep_alive_max_count(Limits::kRequestsPerConnection);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(Limits::kIdleTime).count());
  // A second guard behind BodyRefused: httplib itself refuses a longer body it is asked to read.
  set_payload_max_length(Limits::kBodyBytes);
  // An oversized body is refused before httplib reads any of it: with "Expect: 100-continue" instead of the
  // go-ahead, otherwise before routing.
  set_expect_100_continue_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!BodyRefused(request)) return 100;
    RefuseBody(response);
    return 413;
  });
  set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!BodyRefused(request)) return HandlerResponse::Unhandled;
    RefuseBody(response);
    return HandlerResponse::Handled;
  });
}

TGuardedServer::~TGuardedServer() {
  if (listener_ >= 0) ::close(listener_);
  if (stop_read_ >= 0) ::close(stop_read_);
  if (stop_write_ >= 0) ::close(stop_write_);
}

int TGuardedServer::Bind(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (lookup != 0) {
    error = ::gai_strerror(lookup);
    return -1;
  }
  error = "no address";
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (socket < 0) continue;
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(socket, address->ai_addr, address->ai_addrlen) == 0 && ::listen(socket, SOMAXCONN) == 0) {
      listener_ = socket;
      break;
    }
    error = std::strerror(errno);
    ::close(socket);
  }
  ::freeaddrinfo(found);
  if (listener_ < 0) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
  if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

void TGuardedServer::Stop() {
  const char signal_byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_write_, &signal_byte, 1);
}

bool TGuardedServer::Serve() {
  if (listener_ < 0 || stop_read_ < 0) return false;
  // httplib's body writers keep writing while this holds a socket (a stopped httplib listener clears it).
  svr_sock_ = listener_;
  bool accepted_all = true;
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      accepted_all = false;
      break;
    }
    if (entries[1].revents != 0) break;
    {
      // At the limit, the connection waits in the listen queue until a thread is free (or the server stops).
      std::unique_lock<std::mutex> lock(mutex_);
      if (open_.size() >= Limits::kMaxConnections) {
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        continue;
      }
    }
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      // A connection that went away before it was taken, a signal, or no descriptor left for now.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      continue;
    }
    if (!Enter(socket)) {
      ::close(socket);
      continue;
    }
    // An idle thread takes it; a new thread starts only when more connections wait than threads are idle.
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.push_back(socket);
    if (waiting_.size() <= idle_) {
      work_queued_.notify_one();
      continue;
    }
    try {
      std::thread([this] { WorkerLoop(); }).detach();
      ++threads_;
    } catch (const std::system_error&) {
      waiting_.pop_back();
      lock.unlock();
      Leave(socket);
      ::close(socket);
    }
  }

  // Stopping: no new connection; idle ones see the stop pipe; body writers see no socket; idle threads end.
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_queued_.notify_all();
  svr_sock_ = INVALID_SOCKET;
  ::close(listener_);
  listener_ = -1;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, Limits::kStopGrace, [this] { return open_.empty() && threads_ == 0; })) {
    for (const int socket : open_) ::shutdown(socket, SHUT_RDWR);
    changed_.wait(lock, [this] { return open_.empty() && threads_ == 0; });
  }
  return accepted_all;
}

bool TGuardedServer::Enter(int socket) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return false;
  open_.insert(socket);
  return true;
}

void TGuardedServer::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    const bool queued =
        work_queued_.wait_for(lock, Limits::kWorkerIdleTime, [this] { return !waiting_.empty() || stopping_; });
    --idle_;
    if (waiting_.empty()) {
      if (!queued || stopping_) break;
      continue;
    }
    const int socket = waiting_.front();
    waiting_.pop_front();
    lock.unlock();
    ServeConnection(socket);
    lock.lock();
  }
  // Notified under the lock: once Serve sees no thread left it may return and the server be destroyed, so this
  // thread touches nothing of it after the unlock.
  --threads_;
  changed_.notify_all();
}

void TGuardedServer::Leave(int socket) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(socket);
  }
  changed_.notify_all();
}

void TGuardedServer::ServeConnection(int socket) {
  {
    TConnection connection(socket, tls_);
    // Unregistered before the connection closes its socket, whose number may then be reused.
    struct Registration {
      TGuardedServer& server;
      int socket;
      ~Registration() { server.Leave(socket); }
    } registration{*this, socket};

    // An answer goes out as two sends (head, body): without TCP_NODELAY the body of an answer on a kept-alive
    // connection waits for the client's delayed acknowledgement (about 40 ms).
    const int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    std::size_t drain_limit = 0;
    TClock::time_point head_deadline = TClock::now() + Limits::kHeadTime;
    TRequestStream stream(connection, Limits::kSendStall);
    if (connection.Handshake(head_deadline)) {
      for (std::size_t served = 0; served < Limits::kRequestsPerConnection; ++served) {
        if (!stream.HasBuffered()) {
          const TClock::time_point wait_until = served == 0 ? head_deadline : TClock::now() + Limits::kIdleTime;
          if (!connection.WaitReadable(wait_until, stop_read_)) break;
        }
        if (served > 0) head_deadline = TClock::now() + Limits::kHeadTime;
        stream.LimitReads(head_deadline, Limits::kHeadBytes);
        close_after_answer = false;
        bool client_closes = false;
        const bool last = served + 1 == Limits::kRequestsPerConnection;
        const bool answered = process_request(
            stream, last, client_closes, [this, &stream](httplib::Request& request) { OnHeadRead(request, stream); });
        // A refused or failed request may leave body bytes unread: the answer to it must not be lost in the reset
        // that closing over them would send.
        if (close_after_answer || stream.ReadFailed()) drain_limit = kDrainBytes;
        if (!answered || client_closes || close_after_answer || stream.ReadFailed()) break;
      }
    }
    connection.Close(drain_limit);
  }
}

void TGuardedServer::OnHeadRead(httplib::Request& request, TRequestStream& stream) {
  const std::size_t allowed = request.method == "POST" ? Limits::kBodyBytes : 0;
  const std::size_t framing = request.has_header("Transfer-Encoding") ? Limits::kChunkFramingBytes : 0;
  stream.LimitReads(TClock::now() + Limits::kBodyTime, allowed + framing);
}

}  // namespace kestrom::setup_server
