// Reading a served file chunk by chunk into the connection.
#include "file_body.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kestrom::setup_server {

TFileBody::TFileBody(TOpenFile file, std::vector<TBodyPiece> pieces)
    : file_(std::move(file)), pieces_(std::move(pieces)) {
  // Each piece counts its text or, when the text is empty, its file length; a 70-byte part head
  // before a 1000-byte range gives 1070.
  for (const TBodyPiece& piece : pieces_) size_ += piece.text.empty() ? piece.length : piece.text.size();
}

bool TFileBody::Provide(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  // Checking offset against size_ first keeps size_ - offset from wrapping below zero.
  if (length == 0 || offset > size_ || length > size_ - offset) return false;
  // The piece holding `offset`, and where in it.
  std::uint64_t start = 0;
  for (const TBodyPiece& piece : pieces_) {
    const std::uint64_t piece_size = piece.text.empty() ? piece.length : piece.text.size();
    if (offset >= start + piece_size) {
      start += piece_size;
      continue;
    }
    const std::uint64_t within = offset - start;
    // One call writes within one piece only, so httplib calls again for the rest. In the example,
    // offset 1030 gives within 960 and count min(length, 40, kChunkBytes) = 40.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({length, piece_size - within, kChunkBytes}));
    if (!piece.text.empty()) {
      if (!sink.write(piece.text.data() + within, count)) return false;
    } else {
      // Allocated once and reused by later calls.
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunkBytes);
      std::size_t got = 0;
      // pread may return fewer bytes than asked, so this loops from piece.offset + within + got
      // until count bytes are in the buffer.
      while (got < count) {
        const ssize_t read =
            ::pread(file_.Get(), buffer_.get() + got, count - got, static_cast<off_t>(piece.offset + within + got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return false;  // the file shrank, or cannot be read
        got += static_cast<std::size_t>(read);
      }
      if (!sink.write(buffer_.get(), count)) return false;
    }
    sent_ += count;
    return true;
  }
  return false;
}

}  // namespace kestrom::setup_server
