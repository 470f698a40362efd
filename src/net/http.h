// TNxHTTP: the one-request HTTP helper (GET into memory, form POST unwrapped by TXNetDataFiler) over libcurl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/future.h"
#include "core/interface.h"
#include "core/stream.h"
#include "net/raw_string_stream.h"

namespace kestrom {

// Receives the progress of one transfer in per mille. Called on the thread that runs the request; an
// implementation that touches the user interface hands the value over to the user-interface thread itself.
class IXProgressSink {
 public:
  virtual void Report(std::int32_t per_mille) = 0;

 protected:
  ~IXProgressSink() = default;
};

// A transfer that did not complete: no connection, a name that does not resolve, a refused certificate, a body
// cut short or reset, no data for the stall time-out. The message names the method, the URL and the cause.
class ENetError : public Exception {
 public:
  using Exception::Exception;
};

// One HTTP request. Callers use the two class operations; an instance serves exactly one Get or Post (its
// progress is not reset between requests).
//
//   std::unique_ptr<XMemoryStream> package = TNxHTTP::GetStream(url, &sink);   // null: transport failure
//   XRef<INxFuture> answer;
//   TNxHTTP::PostData(server_url, {"app=orvel", "ver=5.1"}, nullptr, answer);  // settled on return
//
// Transport policy (each request has its own connection; nothing is shared or kept between requests):
//   - http and https only, redirects followed (at most 5; never from https to plain http);
//   - TLS peers verified against the system's certificate store; KESTROM_CA_BUNDLE may name a PEM file of
//     further trusted certificates (a private server, the tests' throwaway certificate);
//   - connect time-out 30 s (KESTROM_HTTP_CONNECT_TIMEOUT_MS), and the request ends when no byte moves for 60 s
//     (KESTROM_HTTP_STALL_TIMEOUT_MS); both variables take positive milliseconds, anything else is ignored;
//   - user agent "Kestrom-Setup/5.1", no cookies, the response body as sent (no content encoding asked for);
//   - the HTTP status is not examined: an error page is a body like any other; a body shorter than its
//     Content-Length, or a connection reset, is a failure;
//   - CancelRunningRequests ends the requests running at that moment.
//
// Progress rule: each time body bytes arrive, value = round(bytes so far / content length * 1000) (halves to
// even); progress = max(progress, value), starting at 10; the sink, when set, gets progress. Nothing happens
// for a content length of 0; an unknown length (negative) repeats the current progress.
//
// Thread-safety: an instance belongs to the thread that runs its request; the class operations may run on any
// number of threads at once (they share nothing).
class TNxHTTP {
 public:
  // `sink` may be null; it must outlive the request.
  explicit TNxHTTP(IXProgressSink* sink = nullptr) : sink_(sink) {}
  TNxHTTP(const TNxHTTP&) = delete;
  TNxHTTP& operator=(const TNxHTTP&) = delete;

  // One GET of `url`. Answers the whole response body (position 0), or null when the transfer failed. The
  // HTTP status is not examined. For small bodies (a search script, a setup program). With `sha256` (not
  // empty), the body must have that SHA-256 (see ExpectSha256): otherwise the transfer failed.
  static std::unique_ptr<XMemoryStream> GetStream(const std::string& url, IXProgressSink* sink,
                                                  const std::string& sha256 = {});

  // GetStream for bodies of any size (install packages): the body goes into an unnamed temporary file in the
  // temporary folder (XFileStream::CreateUnnamed), which disappears with the stream, whatever happens to the
  // process. Answers it at position 0, or null when the transfer failed or the file cannot be created or
  // written (a full disk: the transfer stops at once); the reason is logged. `sha256` as for GetStream.
  static std::unique_ptr<XStream> GetFile(const std::string& url, IXProgressSink* sink, const std::string& sha256 = {});

  // The SHA-256 the body of the next Get must have: 64 lower-case hexadecimal digits (empty: none). The digest
  // is computed as the bytes arrive. A body whose digest differs fails the transfer once it is complete, and a
  // value that is not 64 such digits fails it before anything is fetched; both raise ENetError, like a body cut
  // short, and are logged.
  void ExpectSha256(std::string sha256) { expected_sha256_ = std::move(sha256); }

  // One form POST of `fields` (lines "name=value") to `url`. Before anything is sent, `future` is set to a
  // new promise's future; the promise is settled before PostData returns: resolved with the envelope's payload
  // (std::string of raw bytes; empty for status 2), or rejected with "HTTP" for a transport failure or an
  // envelope that does not parse (TXNetDataFiler::Parse, which records its error code on this thread).
  static void PostData(const std::string& url, const std::vector<std::string>& fields, IXProgressSink* sink,
                       XRef<INxFuture>& future);

  // Ends every request that runs at the moment of the call as a failure ("cancelled"), within about a second
  // (the transport checks between its steps); requests started afterwards are not touched. For a program that
  // is closing while downloads run. Any thread.
  static void CancelRunningRequests();

  // The GET itself: appends the response body to `body`. Raises ENetError when the transfer fails; `body` then
  // holds whatever had arrived.
  void Get(const std::string& url, XMemoryStream& body);
  // The same into any stream, written at its position; a write that fails or falls short ends the transfer
  // with its reason.
  void Get(const std::string& url, XStream& body);
  // The POST itself: sends "application/x-www-form-urlencoded; charset=UTF-8", each line's name (the text
  // before its first "=") and value form-encoded as UTF-8 bytes and the pairs joined by "&" (a line without
  // "=" is sent encoded, without "="), and appends the response body to `body`. Raises ENetError as Get.
  void Post(const std::string& url, const std::vector<std::string>& fields, TXRawStringStream& body);

  // The progress rule for one arrival of body bytes (see the class comment). `content_length` is negative when
  // unknown.
  void ReceiveData(std::int64_t content_length, std::int64_t bytes_read);
  // The last progress reported (10 before any report).
  std::int32_t Progress() const { return progress_; }

 private:
  IXProgressSink* sink_;
  std::int32_t progress_ = 10;
  std::string expected_sha256_;
};

}  // namespace kestrom
