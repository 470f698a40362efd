// One accepted client connection, plain or TLS, whose every wait ends at a deadline; and the httplib stream
// over it that bounds how long and how much a request may take to arrive.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <httplib.h>
#include <openssl/ssl.h>

namespace kestrom::setup_server {

using TClock = std::chrono::steady_clock;

struct TTlsContextFree {
  void operator()(SSL_CTX* context) const { ::SSL_CTX_free(context); }
};
using TTlsContext = std::unique_ptr<SSL_CTX, TTlsContextFree>;

// A TLS server context (TLS 1.2 and later) from a PEM certificate chain and its private key; null when they
// cannot be read or do not belong together.
TTlsContext MakeTlsContext(const std::string& certificate, const std::string& key);

// A connected socket, non-blocking, with TLS on it when a context is given. Every operation waits at most
// until the deadline it is given, so that no client can hold the thread serving it longer than the limits
// chosen by the caller.
//
// Threading: one thread (the connection's) calls everything; Socket() may be read from any thread.
class TConnection {
 public:
  // Takes ownership of `socket`. `tls` is null for plain HTTP; otherwise the connection holds a reference to it.
  TConnection(int socket, SSL_CTX* tls);
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  int Socket() const { return socket_; }

  // Completes the TLS handshake (nothing to do for plain HTTP); false when it failed or `deadline` passed.
  bool Handshake(TClock::time_point deadline);
  // Waits until bytes of a next request can be read. False when `deadline` passed, when the client closed or
  // failed, or when `stop` (a descriptor, -1 for none) became readable.
  bool WaitReadable(TClock::time_point deadline, int stop);
  // Reads at most `size` bytes: the count read (> 0), 0 when the client closed its side, -1 on an error or when
  // `deadline` passed first.
  ssize_t Receive(char* data, std::size_t size, TClock::time_point deadline);
  // Writes at least one of `size` bytes: the count written, or -1 on an error or when `deadline` passed first.
  ssize_t Send(const char* data, std::size_t size, TClock::time_point deadline);
  // Whether Send can write without waiting past `deadline`.
  bool WaitWritable(TClock::time_point deadline);

  // Ends the connection so that an answer already sent is not lost: a TLS close notice, then the sending side
  // shut, then what the client still sends is read and dropped for a short while (at most `drain_limit` bytes)
  // before the socket is closed. Closing with unread bytes would send a reset, which may discard the answer
  // before the client reads it (a refused oversized body leaves such bytes).
  void Close(std::size_t drain_limit);

 private:
  // Waits for `events` on the socket until `deadline`; false when it passed or the socket failed.
  bool WaitFor(short events, TClock::time_point deadline) const;

  int socket_;
  SSL* ssl_ = nullptr;
};

// httplib's view of one connection while it reads a request and writes the answer. Reads are buffered (httplib
// reads the request head one byte at a time) and bounded per phase: the head (request line and headers) must
// arrive whole before one deadline, and the body before another, each within a byte budget. A client that sends
// slower or more than that sees its reads fail, and httplib drops the request. Writes wait at most
// `send_stall` for the client to take bytes.
//
// Threading: the connection's thread only.
class TRequestStream : public httplib::Stream {
 public:
  TRequestStream(TConnection& connection, TClock::duration send_stall)
      : connection_(connection), send_stall_(send_stall) {}

  // From now on httplib may read `budget` more bytes, all before `deadline`: called before a request head is
  // read, and again before its body. Bytes already buffered (a pipelined request) count against the budget of
  // the phase that reads them.
  void LimitReads(TClock::time_point deadline, std::size_t budget);
  // Whether bytes of a next request are buffered already.
  bool HasBuffered() const { return buffered_begin_ < buffered_end_; }
  // Whether a read failed since the last LimitReads: the budget was spent, the deadline passed, or the client
  // failed. What follows on the connection is then not the start of a request.
  bool ReadFailed() const { return read_failed_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return connection_.Socket(); }

 private:
  static constexpr std::size_t kBufferBytes = 4096;

  TConnection& connection_;
  TClock::duration send_stall_;
  TClock::time_point read_deadline_{};
  std::size_t read_budget_ = 0;  // bytes the current phase may still hand to httplib
  bool read_failed_ = false;
  char buffer_[kBufferBytes];
  std::size_t buffered_begin_ = 0;
  std::size_t buffered_end_ = 0;
};

}  // namespace kestrom::setup_server
