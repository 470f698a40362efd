// Deadline-bounded reads and writes on a client connection, plain or TLS.
#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <openssl/err.h>

namespace kestrom::setup_server {
namespace {

// How long Close waits for the client to stop sending.
constexpr auto kDrainTime = std::chrono::seconds(1);

// Milliseconds left, rounded up so that a wait does not end just before the deadline, then clamped
// to 0..INT_MAX because poll takes an int; a deadline already past gives 0, so poll returns at
// once.
int MillisecondsUntil(TClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// Writes the text form and host-order port of an IPv4 or IPv6 address; for any other family `ip`
// becomes empty and `port` keeps its old value.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

TTlsContext MakeTlsContext(const std::string& certificate, const std::string& key) {
  TTlsContext context(::SSL_CTX_new(::TLS_server_method()));
  // Any failing step returns null, and the unique_ptr frees the context.
  if (!context || ::SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
      ::SSL_CTX_use_certificate_chain_file(context.get(), certificate.c_str()) != 1 ||
      ::SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      ::SSL_CTX_check_private_key(context.get()) != 1) {
    return nullptr;
  }
  // Send may write part of a buffer, and retries after a wait with the same bytes at the same address.
  ::SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

// The socket is made non-blocking so that recv, send and every TLS call return at once and all
// waiting goes through poll with a deadline. If SSL_new fails, ssl_ stays null and every method
// takes its plain-socket path.
TConnection::TConnection(int socket, SSL_CTX* tls) : socket_(socket) {
  ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
  if (tls != nullptr) {
    ssl_ = ::SSL_new(tls);
    if (ssl_ != nullptr) ::SSL_set_fd(ssl_, socket_);
  }
}

TConnection::~TConnection() {
  if (ssl_ != nullptr) ::SSL_free(ssl_);
  ::close(socket_);
}

// poll is retried on EINTR with the time still left. POLLNVAL counts as failure, while POLLERR or
// POLLHUP return true so that the next read or write reports the error itself.
bool TConnection::WaitFor(short events, TClock::time_point deadline) const {
  for (;;) {
    pollfd entry{socket_, events, 0};
    const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
    if (ready > 0) return (entry.revents & POLLNVAL) == 0;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// On a non-blocking socket SSL_accept asks to be called again once the socket is readable or
// writable; the loop waits for that direction until the deadline, and any other error ends the
// handshake.
bool TConnection::Handshake(TClock::time_point deadline) {
  if (ssl_ == nullptr) return true;
  for (;;) {
    ::ERR_clear_error();
    const int done = ::SSL_accept(ssl_);
    if (done == 1) return true;
    const int reason = ::SSL_get_error(ssl_, done);
    if (reason == SSL_ERROR_WANT_READ) {
      if (!WaitFor(POLLIN, deadline)) return false;
    } else if (reason == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
}

bool TConnection::WaitReadable(TClock::time_point deadline, int stop) {
  // Bytes that OpenSSL has already decrypted are not visible on the socket, so polling alone could
  // wait for data that is already there.
  if (ssl_ != nullptr && ::SSL_pending(ssl_) > 0) return true;
  pollfd entries[2] = {{socket_, POLLIN, 0}, {stop, POLLIN, 0}};
  // With no stop descriptor, only the socket is polled.
  const nfds_t count = stop >= 0 ? 2 : 1;
  for (;;) {
    const int ready = ::poll(entries, count, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout, a poll error, or any event on the stop descriptor returns false.
    if (ready <= 0 || (count == 2 && entries[1].revents != 0)) return false;
    // POLLHUP counts as readable so that the following read sees the close; POLLERR alone gives
    // false.
    return (entries[0].revents & (POLLIN | POLLHUP)) != 0 && (entries[0].revents & POLLNVAL) == 0;
  }
}

ssize_t TConnection::Receive(char* data, std::size_t size, TClock::time_point deadline) {
  // Capped at INT_MAX because SSL_read takes an int; a larger buffer simply gets fewer bytes.
  const int count = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  for (;;) {
    if (ssl_ == nullptr) {
      const ssize_t got = ::recv(socket_, data, static_cast<std::size_t>(count), MSG_DONTWAIT);
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      // Any error other than "would block" fails; otherwise the loop waits until the socket is
      // readable and tries again.
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(POLLIN, deadline)) return -1;
      continue;
    }
    ::ERR_clear_error();
    const int got = ::SSL_read(ssl_, data, count);
    if (got > 0) return got;
    const int reason = ::SSL_get_error(ssl_, got);
    // A TLS close notice from the client is a clean end, returned as 0 like recv's end of stream.
    if (reason == SSL_ERROR_ZERO_RETURN) return 0;
    // A TLS read may need to write first, so either direction can be the one waited for.
    if (reason == SSL_ERROR_WANT_READ) {
      if (!WaitFor(POLLIN, deadline)) return -1;
    } else if (reason == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(POLLOUT, deadline)) return -1;
    } else {
      return -1;
    }
  }
}

ssize_t TConnection::Send(const char* data, std::size_t size, TClock::time_point deadline) {
  // An empty buffer returns 0 without calling send or SSL_write.
  if (size == 0) return 0;
  const int count = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  for (;;) {
    if (ssl_ == nullptr) {
      // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
      const ssize_t put = ::send(socket_, data, static_cast<std::size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put >= 0) return put;
      if (errno == EINTR) continue;
      if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(POLLOUT, deadline)) return -1;
      continue;
    }
    ::ERR_clear_error();
    // Partial writes are enabled on the context, so `put` may be less than `count`; after a WANT
    // result the loop retries with the same data and count, as OpenSSL requires.
    const int put = ::SSL_write(ssl_, data, count);
    if (put > 0) return put;
    const int reason = ::SSL_get_error(ssl_, put);
    if (reason == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(POLLOUT, deadline)) return -1;
    } else if (reason == SSL_ERROR_WANT_READ) {
      if (!WaitFor(POLLIN, deadline)) return -1;
    } else {
      return -1;
    }
  }
}

bool TConnection::WaitWritable(TClock::time_point deadline) { return WaitFor(POLLOUT, deadline); }

// The TLS close notice is sent before SHUT_WR, because shutting the sending side first would leave
// no way to send it.
void TConnection::Close(std::size_t drain_limit) {
  if (ssl_ != nullptr) {
    ::ERR_clear_error();
    ::SSL_shutdown(ssl_);  // one try: a client that does not read gets no second
  }
  ::shutdown(socket_, SHUT_WR);
  // The drain lasts at most kDrainTime from here, however fast the client keeps sending.
  const TClock::time_point deadline = TClock::now() + kDrainTime;
  char sink[4096];
  std::size_t drained = 0;
  // Stops once drain_limit bytes are read, at the deadline, or when the client ends its stream or
  // fails.
  while (drained < drain_limit && WaitFor(POLLIN, deadline)) {
    const ssize_t got = ::recv(socket_, sink, sizeof sink, MSG_DONTWAIT);
    // EAGAIN or EINTR goes back to waiting, still within the same deadline.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
  }
}

// Starts a phase with a fresh deadline and budget, and clears any failure left from the previous
// phase.
void TRequestStream::LimitReads(TClock::time_point deadline, std::size_t budget) {
  read_deadline_ = deadline;
  read_budget_ = budget;
  read_failed_ = false;
}

// With the budget spent, httplib is told that nothing is readable. Buffered bytes count as
// readable without a poll, and the wait uses no stop descriptor.
bool TRequestStream::is_readable() const {
  if (read_budget_ == 0) return false;
  return HasBuffered() || connection_.WaitReadable(read_deadline_, -1);
}

bool TRequestStream::is_writable() const { return connection_.WaitWritable(TClock::now() + send_stall_); }

ssize_t TRequestStream::read(char* ptr, std::size_t size) {
  if (size == 0) return 0;
  // A read against a spent budget counts as a failure, so the request is treated as one to drop.
  if (read_budget_ == 0) {
    read_failed_ = true;
    return -1;
  }
  if (!HasBuffered()) {
    // The whole buffer is refilled only when it is empty. A return of 0 (the client closed) is
    // passed on as end of stream without marking a failure.
    const ssize_t got = connection_.Receive(buffer_, kBufferBytes, read_deadline_);
    if (got < 0) read_failed_ = true;
    if (got <= 0) return got;
    buffered_begin_ = 0;
    buffered_end_ = static_cast<std::size_t>(got);
  }
  // Gives out no more than httplib asked for, what is buffered, and what the budget allows: size
  // 4096, 300 bytes buffered and a budget of 50 give 50 bytes, and the next read fails with 250
  // bytes still buffered.
  const std::size_t count = std::min({size, buffered_end_ - buffered_begin_, read_budget_});
  std::memcpy(ptr, buffer_ + buffered_begin_, count);
  buffered_begin_ += count;
  read_budget_ -= count;
  return static_cast<ssize_t>(count);
}

ssize_t TRequestStream::write(const char* ptr, std::size_t size) {
  // Each write gets its own stall deadline, so a client that keeps taking bytes is never cut off
  // as long as no single wait exceeds send_stall_.
  return connection_.Send(ptr, size, TClock::now() + send_stall_);
}

// `ip` and `port` keep their values when getpeername fails.
void TRequestStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(connection_.Socket(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, ip, port);
  }
}

void TRequestStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(connection_.Socket(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, ip, port);
  }
}

}  // namespace kestrom::setup_server
