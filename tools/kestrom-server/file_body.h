// The body of a GET answered from a file: read from disk in bounded chunks while the connection takes them.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

namespace kestrom::setup_server {

// Hands one opened file to one response, a chunk at a time, so that a request holds at most one chunk of the
// file in memory however large the file is.
//
//   auto body = std::make_shared<TFileBody>(std::move(served.file), served.size);
//   response.set_content_provider(body->Size(), type, [body](auto offset, auto length, auto& sink) {
//     return body->Provide(offset, length, sink); });
//
// Threading: httplib calls Provide on the thread that serves the connection, one call after the other; Sent
// is read on that thread or after the response is done. No lock.
class TFileBody {
 public:
  static constexpr std::size_t kChunkBytes = 256 * 1024;

  // `file` is open at its first byte; `size` is its length (the Content-Length the response announces).
  TFileBody(std::ifstream file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  std::uint64_t Size() const { return size_; }
  // Body bytes the connection has taken so far.
  std::uint64_t Sent() const { return sent_; }

  // httplib's content provider: writes the next at most kChunkBytes of the `length` bytes from `offset` to
  // `sink`. False when that range is not inside the file (a client's Range header), when the file ends early
  // or cannot be read, or when the connection refuses the bytes; httplib then closes the connection, and the
  // client sees a body shorter than its Content-Length rather than a complete-looking one.
  bool Provide(std::size_t offset, std::size_t length, httplib::DataSink& sink);

 private:
  std::ifstream file_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;      // where the next read of file_ starts
  std::uint64_t sent_ = 0;
  std::unique_ptr<char[]> buffer_;  // kChunkBytes, taken at the first Provide (a HEAD request takes none)
};

// Brings the byte ranges of a Range header (httplib's pairs: -1 for a bound left out) within a file of `size`
// bytes, as HTTP reads them: a last byte past the end stands for the last byte, and a range that starts at or
// past the end is dropped. False when ranges were asked for and none is left: the answer is then 416. httplib
// sends a streamed body's ranges as they are, so a range must fit before the body is set.
bool FitRangesToFile(httplib::Ranges& ranges, std::uint64_t size);

}  // namespace kestrom::setup_server
