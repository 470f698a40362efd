// The body of a GET answered from a file: read from disk in bounded chunks while the connection takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "file_root.h"

namespace kestrom::setup_server {

// One stretch of a body: `text` as it stands, or (when `text` is empty) `length` bytes of the file from
// `offset`. A whole file is one stretch; a multipart answer to several ranges alternates part heads and ranges.
struct TBodyPiece {
  std::string text;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Hands one opened file to one response, a chunk at a time, so that a request holds at most one chunk of the
// file in memory however large the file is.
//
//   auto body = std::make_shared<TFileBody>(std::move(served.file), pieces);
//   response.set_content_provider(body->Size(), type, [body](auto offset, auto length, auto& sink) {
//     return body->Provide(offset, length, sink); });
//
// Threading: httplib calls Provide on the thread that serves the connection, one call after the other; Sent
// is read on that thread or after the response is done. No lock.
class TFileBody {
 public:
  static constexpr std::size_t kChunkBytes = 256 * 1024;

  // `pieces` must lie within `file`'s size when it was opened.
  TFileBody(TOpenFile file, std::vector<TBodyPiece> pieces);

  // Body bytes in all: the Content-Length the response announces.
  std::uint64_t Size() const { return size_; }
  // Body bytes the connection has taken so far.
  std::uint64_t Sent() const { return sent_; }

  // httplib's content provider: writes the next bytes (at most kChunkBytes) of the `length` body bytes from
  // `offset` to `sink`. False when that range is not inside the body, when the file ends early or cannot be
  // read, or when the connection refuses the bytes; httplib then closes the connection, and the client sees a
  // body shorter than its Content-Length rather than a complete-looking one.
  bool Provide(std::size_t offset, std::size_t length, httplib::DataSink& sink);

 private:
  TOpenFile file_;
  std::vector<TBodyPiece> pieces_;
  std::uint64_t size_ = 0;
  std::uint64_t sent_ = 0;
  std::unique_ptr<char[]> buffer_;  // kChunkBytes, taken at the first file read (a HEAD request takes none)
};

}  // namespace kestrom::setup_server
