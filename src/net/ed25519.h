// Ed25519 signatures (OpenSSL's) in the text forms the tools print and the build setting takes: standard base64
// of the raw 32-byte public key and of the 64-byte signature; private keys as PKCS #8 PEM, as `openssl genpkey
// -algorithm ed25519` writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrom {

// True when `signature_base64` is a valid Ed25519 signature by `public_key_base64` over the `size` bytes at
// `message`. False for anything malformed (either text not base64 of the right length, a key that is no
// point of the curve) as for a wrong signature. Any thread.
bool VerifyEd25519(std::string_view public_key_base64, const void* message, std::size_t size,
                   std::string_view signature_base64);

struct XEd25519KeyPair {
  std::string PrivateKeyPem;    // PKCS #8 PEM
  std::string PublicKeyBase64;  // the raw 32 bytes, base64
};

// A new key pair from the system's random source. Raises Exception when OpenSSL cannot make one.
XEd25519KeyPair GenerateEd25519KeyPair();

// The base64 signature of the `size` bytes at `message` by the private key in `private_key_pem` (PKCS #8 PEM of
// an Ed25519 key); nullopt with the reason in `error` when the key is not one.
std::optional<std::string> SignEd25519(std::string_view private_key_pem, const void* message, std::size_t size,
                                       std::string* error);

// The base64 public key of the private key in `private_key_pem`; nullopt when it is not an Ed25519 key.
std::optional<std::string> Ed25519PublicKeyOf(std::string_view private_key_pem);

// Standard base64 (RFC 4648, with padding), and back: nullopt for anything that is not exactly that (blanks,
// missing padding, other characters).
std::string EncodeBase64(const void* bytes, std::size_t size);
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text);

}  // namespace kestrom
