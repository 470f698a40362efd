// SHA-256 of bytes as they arrive, and its text form: 64 lower-case hexadecimal digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrom {

using XSha256Digest = std::array<std::uint8_t, 32>;

// A running SHA-256 (OpenSSL's). Feed it with Update, then take the digest once with Finish.
// Thread-safety: one thread at a time.
class XSha256 {
 public:
  XSha256();
  ~XSha256();
  XSha256(const XSha256&) = delete;
  XSha256& operator=(const XSha256&) = delete;

  void Update(const void* bytes, std::size_t size);
  XSha256Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const XSha256Digest& digest);

// The digest that `text` names: exactly 64 lower-case hexadecimal digits; anything else (upper case, blanks, a
// prefix, another length) is nullopt.
std::optional<XSha256Digest> ParseSha256Hex(std::string_view text);

}  // namespace kestrom
