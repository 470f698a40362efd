// The forwarding stream wrapper and the window (sub-stream) over part of another stream.
#include "persistence/sub_stream.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kestrom {

TXStreamWrapper::TXStreamWrapper(XStream* wrapped, bool owned) : wrapped_(wrapped), owned_(owned) {
  // Rejected here, so that no forwarding method needs a null check.
  if (wrapped_ == nullptr) throw EStreamError("Stream wrapper over no stream");
}

TXStreamWrapper::~TXStreamWrapper() {
  // Without ownership, the caller keeps the wrapped stream and must outlive this wrapper.
  if (owned_) delete wrapped_;
}

std::int64_t TXStreamWrapper::Read(void* buffer, std::int64_t count) {
  const std::int64_t moved = wrapped_->Read(buffer, count);
  // A negative answer from the wrapped stream becomes 0, which callers read as end of data.
  return moved < 0 ? 0 : moved;
}

std::int64_t TXStreamWrapper::Write(const void* buffer, std::int64_t count) {
  const std::int64_t moved = wrapped_->Write(buffer, count);
  return moved < 0 ? 0 : moved;
}

std::int64_t TXStreamWrapper::Seek(std::int64_t offset, XSeekOrigin origin) { return wrapped_->Seek(offset, origin); }

std::int64_t TXStreamWrapper::Size() { return wrapped_->Size(); }

void TXStreamWrapper::SetSize(std::int64_t size) { wrapped_->SetSize(size); }

TXCustomSubStream::TXCustomSubStream(XStream* stream, std::int64_t size, std::int64_t start, bool owned)
    : TXStreamWrapper(stream, owned), start_(start) {
  if (start_ < 0) throw EStreamError("Sub-stream start " + std::to_string(start) + " is negative");
  // Inside this constructor, the call resolves to TXCustomSubStream::SetSize, so the window is cut
  // against the wrapped stream's size at this moment.
  SetSize(size);
}

void TXCustomSubStream::SetSize(std::int64_t size) {
  // Example: wrapped size 100, start 90, size 50 gives available 10 and size_ 10; start 120 gives
  // 0.
  const std::int64_t available = std::max<std::int64_t>(Wrapped()->Size() - start_, 0);
  size_ = std::clamp<std::int64_t>(size, 0, available);
}

std::int64_t TXCustomSubStream::Seek(std::int64_t offset, XSeekOrigin origin) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The window-relative base of the move. A wrapped stream still before Start counts as standing at Start.
  std::int64_t base = 0;
  switch (origin) {
    case XSeekOrigin::kBeginning: base = 0; break;
    case XSeekOrigin::kCurrent: base = std::max<std::int64_t>(Wrapped()->Position() - start_, 0); break;
    case XSeekOrigin::kEnd: base = size_; break;
  }
  // Guards against overflow of `base + offset` and of `start_ + target`. Seeking past the window's
  // end is allowed; reads there answer 0. Example: kEnd with size_ 10 and offset -20 gives -10,
  // which raises.
  if ((offset > 0 && base > kMax - offset) || base + offset < 0 || base + offset > kMax - start_) {
    throw EStreamError("Sub-stream seek to an invalid position");
  }
  const std::int64_t target = base + offset;
  Wrapped()->Seek(start_ + target, XSeekOrigin::kBeginning);
  return target;
}

std::int64_t TXCustomSubStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::int64_t position = Wrapped()->Position();
  // The wrapped stream may have been moved elsewhere; reading before Start jumps to Start.
  if (position < start_) {
    Wrapped()->Seek(start_, XSeekOrigin::kBeginning);
    position = start_;
  }
  const std::int64_t end = start_ + size_;
  if (position >= end) return 0;
  // Example: start 90, size 10, position 95 and count 20 read at most 5 bytes.
  return TXStreamWrapper::Read(buffer, std::min(count, end - position));
}

}  // namespace kestrom
