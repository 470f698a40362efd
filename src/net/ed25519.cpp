// Ed25519 keys, signatures and base64 over OpenSSL.
#include "net/ed25519.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/exceptions.h"

namespace kestrom {

namespace {

// Lengths of a raw Ed25519 public key and signature; decoded input of any other length is rejected
// before OpenSSL sees it.
constexpr std::size_t kPublicKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

// These deleters let unique_ptr free each OpenSSL object on every return and throw path.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using XKey = std::unique_ptr<EVP_PKEY, KeyFree>;
using XContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;
using XBio = std::unique_ptr<BIO, BioFree>;

// A PEM that does not parse and a parsed key of another algorithm both give null, so callers
// report either one as not an Ed25519 key.
XKey ReadPrivateKey(std::string_view pem) {
  XBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  XKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

std::optional<std::string> PublicKeyBase64(EVP_PKEY* key) {
  unsigned char raw[kPublicKeySize];
  std::size_t size = sizeof raw;
  // OpenSSL writes the key's actual length back into size, which is why size is checked after the
  // call.
  if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != kPublicKeySize) return std::nullopt;
  return EncodeBase64(raw, size);
}

}  // namespace

std::string EncodeBase64(const void* bytes, std::size_t size) {
  // Four characters for each started group of three bytes: 32 bytes give 4 * (34 / 3) = 44; the
  // string is then cut to the count EVP_EncodeBlock returns.
  std::string text(4 * ((size + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      static_cast<const unsigned char*>(bytes), static_cast<int>(size));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    // '=' is allowed only in the last two places, and once one is seen, any later character other
    // than '=' rejects the text: "QQ==" ends with padding 2, while "Q=Q=" fails at its first '='.
    if (c == '=' && i + 2 >= text.size()) {
      ++padding;
    } else if (!letter || padding > 0) {
      return std::nullopt;
    }
  }
  // EVP_DecodeBlock writes three bytes for every four characters, padding included, so the padding
  // count is taken off afterwards: "QQ==" decodes to 3 bytes, cut to 1. Empty text skips the call
  // and gives an empty vector.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  if (!text.empty() && EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size())) < 0) {
    return std::nullopt;
  }
  bytes.resize(bytes.size() - padding);
  return bytes;
}

bool VerifyEd25519(std::string_view public_key_base64, const void* message, std::size_t size,
                   std::string_view signature_base64) {
  const std::optional<std::vector<std::uint8_t>> public_key = DecodeBase64(public_key_base64);
  const std::optional<std::vector<std::uint8_t>> signature = DecodeBase64(signature_base64);
  // A 44-character key decodes to 32 bytes and an 88-character signature to 64; any other outcome
  // returns false, the same as a wrong signature.
  if (!public_key || public_key->size() != kPublicKeySize || !signature || signature->size() != kSignatureSize) {
    return false;
  }
  XKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key->data(), public_key->size()));
  XContext context(EVP_MD_CTX_new());
  // Ed25519 takes no separate digest, so the null digest and one one-shot EVP_DigestVerify over
  // the whole message are used instead of update calls.
  if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), signature->data(), signature->size(),
                          static_cast<const unsigned char*>(message), size) == 1;
}

XEd25519KeyPair GenerateEd25519KeyPair() {
  EVP_PKEY* raw = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                 EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1) {
    throw Exception("OpenSSL cannot make an Ed25519 key");
  }
  // From here key owns raw, so the throws below still free it.
  XKey key(raw);
  XBio bio(BIO_new(BIO_s_mem()));
  // A null cipher writes the private key unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw Exception("OpenSSL cannot write the Ed25519 key");
  }
  char* data = nullptr;
  // data points into the BIO's own buffer and is valid only until bio is freed, so it is copied
  // into the pair here.
  const long length = BIO_get_mem_data(bio.get(), &data);
  XEd25519KeyPair pair;
  pair.PrivateKeyPem.assign(data, static_cast<std::size_t>(length));
  const std::optional<std::string> public_key = PublicKeyBase64(key.get());
  if (!public_key) throw Exception("OpenSSL cannot give the Ed25519 public key");
  pair.PublicKeyBase64 = *public_key;
  return pair;
}

std::optional<std::string> SignEd25519(std::string_view private_key_pem, const void* message, std::size_t size,
                                       std::string* error) {
  const XKey key = ReadPrivateKey(private_key_pem);
  if (!key) {
    if (error != nullptr) *error = "not an Ed25519 private key in PEM form";
    return std::nullopt;
  }
  XContext context(EVP_MD_CTX_new());
  unsigned char signature[kSignatureSize];
  // signature_size goes in as the buffer's room and comes back as the length OpenSSL wrote, which
  // is the length that gets encoded.
  std::size_t signature_size = sizeof signature;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &signature_size, static_cast<const unsigned char*>(message), size) !=
          1) {
    if (error != nullptr) *error = "OpenSSL cannot sign";
    return std::nullopt;
  }
  return EncodeBase64(signature, signature_size);
}

std::optional<std::string> Ed25519PublicKeyOf(std::string_view private_key_pem) {
  const XKey key = ReadPrivateKey(private_key_pem);
  if (!key) return std::nullopt;
  return PublicKeyBase64(key.get());
}

}  // namespace kestrom
