// Reading a served file chunk by chunk into the connection.
#include "file_body.h"

#include <algorithm>
#include <ios>
#include <memory>
#include <utility>

namespace kestrom::setup_server {

bool TFileBody::Provide(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
  if (length == 0 || offset > size_ || length > size_ - offset) return false;
  if (offset != position_) {
    if (!file_.seekg(static_cast<std::streamoff>(offset), std::ios::beg)) return false;
    position_ = offset;
  }
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunkBytes);
  const std::size_t count = std::min(length, kChunkBytes);
  file_.read(buffer_.get(), static_cast<std::streamsize>(count));
  if (static_cast<std::size_t>(file_.gcount()) != count) return false;
  position_ += count;
  if (!sink.write(buffer_.get(), count)) return false;
  sent_ += count;
  return true;
}

bool FitRangesToFile(httplib::Ranges& ranges, std::uint64_t size) {
  if (ranges.empty()) return true;
  httplib::Ranges fitted;
  for (httplib::Range range : ranges) {
    if (range.first < 0) {
      // A suffix, the last `second` bytes: httplib keeps it within the file. "-0", or any suffix of an empty
      // file, asks for no byte at all and cannot be satisfied.
      if (range.second != 0 && size > 0) fitted.push_back(range);
      continue;
    }
    if (static_cast<std::uint64_t>(range.first) >= size) continue;
    if (range.second < 0 || static_cast<std::uint64_t>(range.second) >= size) {
      range.second = static_cast<decltype(range.second)>(size - 1);
    }
    fitted.push_back(range);
  }
  ranges = std::move(fitted);
  return !ranges.empty();
}

}  // namespace kestrom::setup_server
