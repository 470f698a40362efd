// The setup server's connection handling: its own accept loop and one thread per connection in front of
// httplib's request parsing and routing, so that slow, idle or oversized requests cannot hold up the others.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>
#include <openssl/ssl.h>

#include "connection.h"

namespace kestrom::setup_server {

// What a client may take of the server. A request head (request line and headers) must arrive whole within
// kHeadTime of the connection (its TLS handshake included) or, on a kept-alive connection, of its first byte:
// a deadline for the whole head, so that a client trickling a byte or a line at a time is cut off as surely as
// a silent one. A body may only come with a POST, at most kBodyBytes, within kBodyTime after the head; a larger
// declared body is answered 413 at once (nothing of it is read) and the connection closed. Each connection has
// its own thread, up to kMaxConnections at once: a slow client holds one thread for at most kHeadTime +
// kBodyTime, and never the thread of another client. Past the limit, new connections wait in the listen queue.
// Threads are kept for the next connection for kWorkerIdleTime, so a new connection per request (what the setup
// program makes) costs no thread start.
struct TServerLimits {
  static constexpr auto kHeadTime = std::chrono::seconds(10);
  static constexpr std::size_t kHeadBytes = 16 * 1024;
  static constexpr auto kBodyTime = std::chrono::seconds(10);
  static constexpr std::size_t kBodyBytes = 8 * 1024;           // the setup request is a form of two short fields
  static constexpr std::size_t kChunkFramingBytes = 1024;       // chunk sizes and trailers of a chunked body
  static constexpr auto kSendStall = std::chrono::seconds(30);  // a client that takes no byte for this long
  static constexpr auto kIdleTime = std::chrono::seconds(5);    // between requests of a kept-alive connection
  static constexpr std::size_t kRequestsPerConnection = 100;
  static constexpr std::size_t kMaxConnections = 512;
  static constexpr auto kStopGrace = std::chrono::seconds(5);        // for answers in flight when the server stops
  static constexpr auto kWorkerIdleTime = std::chrono::seconds(30);  // an idle connection thread ends
};

// An httplib::Server whose connections are accepted and read here (see TServerLimits); httplib parses each
// request from a TRequestStream and routes it to the handlers registered on this object as usual.
//
//   TGuardedServer server(nullptr);  // plain HTTP
//   server.Get("/.*", handler);
//   const int port = server.Bind("127.0.0.1", 0);
//   server.Serve();  // until Stop
//
// Threading: handlers run on the connections' threads, any number at once. Stop may be called from any thread
// and from a signal handler.
class TGuardedServer : public httplib::Server {
 public:
  // `tls`: null for plain HTTP, else the context every connection's TLS session is made from (owned by the
  // caller, alive until Serve returns).
  explicit TGuardedServer(SSL_CTX* tls);
  ~TGuardedServer() override;

  // Listens on `host`:`port` (0: a free port) with the system's largest backlog. The port, or -1 with `error`
  // saying why.
  int Bind(const std::string& host, int port, std::string& error);
  // Accepts and serves connections until Stop. After Stop, new connections are refused, idle ones closed,
  // answers in flight get kStopGrace to finish before their connections are shut. True when it stopped, false
  // when accepting failed.
  bool Serve();
  // Ends Serve. Async-signal-safe (one write to a pipe).
  void Stop();

 private:
  // A connection thread: serves the connections queued in waiting_, one after another, and ends after
  // kWorkerIdleTime without one (or when the server stops and nothing is queued).
  void WorkerLoop();
  void ServeConnection(int socket);
  // Called by httplib once a request head is read: sets the body's budget and deadline.
  void OnHeadRead(httplib::Request& request, TRequestStream& stream);
  // Registers the connection's socket; false when the server is stopping.
  bool Enter(int socket);
  void Leave(int socket);

  SSL_CTX* tls_;
  int listener_ = -1;
  int stop_read_ = -1;  // readable once Stop was called
  int stop_write_ = -1;

  std::mutex mutex_;                     // guards open_, waiting_, threads_, idle_ and stopping_
  std::condition_variable changed_;      // a connection or a thread ended
  std::condition_variable work_queued_;  // waiting_ grew, or the server is stopping
  std::set<int> open_;                   // sockets of the connections accepted and not yet closed
  std::deque<int> waiting_;              // accepted sockets that no thread has taken yet
  std::size_t threads_ = 0;              // connection threads not yet ended
  std::size_t idle_ = 0;                 // of them, those waiting for a connection
  bool stopping_ = false;
};

}  // namespace kestrom::setup_server
