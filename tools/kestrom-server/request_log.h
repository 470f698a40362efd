// The setup server's request log: one line per answered request on standard error, every field escaped.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <httplib.h>

#include "file_body.h"

namespace kestrom::setup_server {

// `field` as it may stand in one log line: printable ASCII and well-formed UTF-8 of printable characters as
// they are; a backslash and a double quote as \\ and \"; control bytes (C0, DEL, and the C1 characters
// U+0080..U+009F), bytes that are not well-formed UTF-8, and spaces as \xHH. A logged field then never holds a
// line break, a terminal escape or the separator between fields, whatever a client sent.
std::string EscapeLogField(std::string_view field);

// One line per request on standard error: time (UTC), client, method, path, status, body bytes. The method
// and path are escaped (EscapeLogField). The body bytes of a file are those the connection took (fewer than its
// Content-Length when the answer was cut off, none for HEAD).
//
// Threading: request threads call it concurrently; the lock keeps lines whole and guards `streamed_` (and
// std::gmtime's shared result).
class RequestLog {
 public:
  // From now until Forget(response), the body bytes of `response` are counted by `body`. `response` is the
  // handler's, alive until httplib has sent and logged it.
  void Track(const httplib::Response& response, std::shared_ptr<const TFileBody> body);
  void Forget(const httplib::Response& response);

  void Write(const httplib::Request& request, const httplib::Response& response);
  // A line of its own for what is not a request ("kestrom-server: warning: ..."), escaped as a field but for
  // its spaces.
  void Note(std::string_view text);

 private:
  std::mutex mutex_;
  std::unordered_map<const httplib::Response*, std::shared_ptr<const TFileBody>> streamed_;
};

}  // namespace kestrom::setup_server
