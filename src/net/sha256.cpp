// SHA-256 over OpenSSL's EVP interface, and its hexadecimal text.
#include "net/sha256.h"

#include <openssl/evp.h>

#include "core/exceptions.h"

namespace kestrom {

struct XSha256::State {
  EVP_MD_CTX* context = nullptr;
};

// The context is created and set to SHA-256 here, once. If either step fails, the context is freed
// (OpenSSL ignores a null one) and construction raises Exception.
XSha256::XSha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->context);
    throw Exception("SHA-256 is not available");
  }
}

XSha256::~XSha256() { EVP_MD_CTX_free(state_->context); }

void XSha256::Update(const void* bytes, std::size_t size) {
  // An empty update skips OpenSSL entirely, so a null pointer with size 0 is accepted.
  if (size > 0 && EVP_DigestUpdate(state_->context, bytes, size) != 1) throw Exception("SHA-256 failed");
}

XSha256Digest XSha256::Finish() {
  XSha256Digest digest{};
  unsigned int size = 0;
  // An output length other than 32 bytes counts as a failure, just like a failed final call.
  if (EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 || size != digest.size()) {
    throw Exception("SHA-256 failed");
  }
  return digest;
}

std::string Sha256Hex(const XSha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // The high nibble comes first, so the byte 0x3c gives "3c".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

std::optional<XSha256Digest> ParseSha256Hex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  XSha256Digest digest{};
  // Byte i comes from characters 2i and 2i+1. Any character outside 0-9 and a-f, at any place,
  // yields nullopt.
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = value(text[2 * i]);
    const int low = value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

}  // namespace kestrom
