// The bytes of a recorded change in the run's journal.
//
// A change, all integers little-endian, every string and byte run as a u32 length and its bytes:
//
//   offset  size  field
//        0     1  kind (XRunChangeKind)
//        1     *  path
//        .     *  kept
//        .     4  mode
//        .     1  is_link (0 or 1)
//        .     4  root
//        .     *  key
//        .     *  name
//        .     1  has_old (0 or 1), then when 1: u32 type and the data
//        .     4  number of keys in tree, then for each: key, u32 number of values, and for each value: name,
//                 u32 type and the data
//
// The record ends with the last field: trailing bytes make it invalid.

#include "core/byte_order.h"
#include "install/run/run_change_internal.h"

namespace kestrom::internal {

namespace {

class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U32(std::uint32_t value) {
    std::uint8_t buffer[4];
    PutLE32(buffer, value);
    bytes_.insert(bytes_.end(), buffer, buffer + 4);
  }
  void Bytes(const void* data, std::size_t size) {
    U32(static_cast<std::uint32_t>(size));
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), begin, begin + size);
  }
  void Text(const std::string& text) { Bytes(text.data(), text.size()); }
  void Value(const XRegValue& value) {
    U32(value.Type);
    Bytes(value.Data.data(), value.Data.size());
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; after the first read past the end every read fails and Ok() stays false.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  bool AtEnd() const { return ok_ && at_ == bytes_.size(); }

  std::uint8_t U8() {
    if (!Has(1)) return 0;
    return bytes_[at_++];
  }
  std::uint32_t U32() {
    if (!Has(4)) return 0;
    const std::uint32_t value = GetLE32(bytes_.data() + at_);
    at_ += 4;
    return value;
  }
  std::span<const std::uint8_t> Bytes() {
    const std::uint32_t size = U32();
    if (!Has(size)) return {};
    const std::span<const std::uint8_t> run = bytes_.subspan(at_, size);
    at_ += size;
    return run;
  }
  std::string Text() {
    const std::span<const std::uint8_t> run = Bytes();
    return std::string(run.begin(), run.end());
  }
  XRegValue Value() {
    XRegValue value;
    value.Type = U32();
    const std::span<const std::uint8_t> run = Bytes();
    value.Data.assign(run.begin(), run.end());
    return value;
  }
  bool Flag() {
    const std::uint8_t value = U8();
    if (value > 1) ok_ = false;
    return value == 1;
  }
  // A count of items that each take at least `least` bytes: more than the bytes left can hold is invalid.
  std::uint32_t Count(std::size_t least) {
    const std::uint32_t count = U32();
    if (ok_ && count > (bytes_.size() - at_) / least) ok_ = false;
    return ok_ ? count : 0;
  }

 private:
  bool Has(std::size_t size) {
    if (ok_ && size <= bytes_.size() - at_) return true;
    ok_ = false;
    return false;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::vector<std::uint8_t> EncodeRunChange(const XRunChange& change) {
  Writer out;
  out.U8(static_cast<std::uint8_t>(change.kind));
  out.Text(change.path);
  out.Text(change.kept);
  out.U32(change.mode);
  out.U8(change.is_link ? 1 : 0);
  out.U32(change.root);
  out.Text(change.key);
  out.Text(change.name);
  out.U8(change.old ? 1 : 0);
  if (change.old) out.Value(*change.old);
  out.U32(static_cast<std::uint32_t>(change.tree.size()));
  for (const XKeyContent& content : change.tree) {
    out.Text(content.key);
    out.U32(static_cast<std::uint32_t>(content.values.size()));
    for (const auto& [name, value] : content.values) {
      out.Text(name);
      out.Value(value);
    }
  }
  return out.Take();
}

std::optional<XRunChange> DecodeRunChange(std::span<const std::uint8_t> bytes) {
  Reader in(bytes);
  XRunChange change;
  const std::uint8_t kind = in.U8();
  if (kind < static_cast<std::uint8_t>(XRunChangeKind::kNewFile) ||
      kind > static_cast<std::uint8_t>(XRunChangeKind::kDeletedKey)) {
    return std::nullopt;
  }
  change.kind = static_cast<XRunChangeKind>(kind);
  change.path = in.Text();
  change.kept = in.Text();
  change.mode = static_cast<mode_t>(in.U32() & 07777);
  change.is_link = in.Flag();
  change.root = in.U32();
  change.key = in.Text();
  change.name = in.Text();
  if (in.Flag()) change.old = in.Value();
  // A key takes at least its name's length and its count of values: 8 bytes.
  const std::uint32_t keys = in.Count(8);
  for (std::uint32_t k = 0; k < keys && in.Ok(); ++k) {
    XKeyContent content;
    content.key = in.Text();
    // A value takes at least its name's length, its type and its data's length: 12 bytes.
    const std::uint32_t values = in.Count(12);
    for (std::uint32_t v = 0; v < values && in.Ok(); ++v) {
      std::string name = in.Text();
      content.values.emplace_back(std::move(name), in.Value());
    }
    change.tree.push_back(std::move(content));
  }
  if (!in.AtEnd()) return std::nullopt;
  return change;
}

}  // namespace kestrom::internal
