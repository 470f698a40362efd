// kestrom-pack hash, keygen and sign over OpenSSL (net/sha256.h, net/ed25519.h).
#include "trust_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "net/ed25519.h"
#include "net/sha256.h"
#include "platform/descriptor.h"
#include "platform/file_ops.h"
#include "platform/temporary_names.h"

namespace kestrom::pack_tool {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
// Files are hashed in pieces of 1 MiB (1 << 20 bytes), so memory use stays the same however large
// the file is.
constexpr std::size_t kReadPiece = 1 << 20;

// The SHA-256 of the file at `path`, read in pieces; nullopt with the reason in `error`.
std::optional<std::string> FileSha256(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  XSha256 digest;
  std::vector<char> piece(kReadPiece);
  // A short last read sets eof and failbit, but gcount still holds the bytes it got, so the final
  // partial piece is hashed before the loop ends. A 2.5 MiB file takes reads of 1, 1 and 0.5 MiB.
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    digest.Update(piece.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Only badbit marks a failure here. The eof and failbit that end every loop are expected.
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return Sha256Hex(digest.Finish());
}

// Reads the whole file into a string, with the reason in `error` on nullopt. It is used both for
// the private key and for the file to sign.
std::optional<std::string> ReadWhole(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

// Writes `text` to a new file `path` readable by its owner only, through a flushed temporary file that takes
// the name only when nothing has it. False with the reason in `error`.
bool WritePrivateFile(const std::string& path, const std::string& text, std::string& error) {
  const std::size_t slash = path.rfind('/');
  // A path without "/" writes in the current folder: "key.pem" gives folder "." and the temporary
  // "./.key.pem.tmp-" plus the suffix. The temporary sits in the target's folder so the final
  // rename never crosses file systems.
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string temporary = folder + "/." + name + ".tmp-" + TemporaryNameSuffix();
  // O_EXCL refuses a temporary name that exists already, so the call never writes through an
  // existing file.
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  // The mode given to open is reduced by the umask, so fchmod sets 0600 outright. fsync puts the
  // bytes on disk before the file takes its name.
  bool written =
      ::fchmod(descriptor, 0600) == 0 && WriteFully(descriptor, text.data(), text.size()) && ::fsync(descriptor) == 0;
  // errno is taken before close, which may overwrite it, so the message gives the reason of the
  // step that failed. A failed close on its own also counts as not written.
  const int reason = errno;
  written = ::close(descriptor) == 0 && written;
  if (!written) {
    error = "cannot write " + temporary + ": " + std::strerror(reason);
    ::unlink(temporary.c_str());
    return false;
  }
  // On any failure here, including an existing file at `path`, the temporary is removed and the
  // existing file stays as it was.
  if (!RenameFileNoReplace(temporary, path)) {
    error = errno == EEXIST ? path + " exists already: a key is never replaced (move it away first)"
                            : "cannot name " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

TrustCommands::TrustCommands(CLI::App& app) {
  hash_ = app.add_subcommand("hash", "print the SHA-256 of files (the answer's *_sha256 values), as sha256sum does");
  hash_->add_option("FILE", files_, "the files")->required();
  keygen_ = app.add_subcommand("keygen", "make an Ed25519 key pair for signing setup programs");
  keygen_->add_option("-o,--output", key_out_, "the private key file to write (mode 0600; never replaced)")->required();
  sign_ = app.add_subcommand("sign", "print the base64 Ed25519 signature of a file (the answer's setup_sig)");
  sign_->add_option("--key", key_, "the private key file (from keygen)")->required();
  sign_->add_option("FILE", file_, "the file to sign")->required();
}

// The first parsed subcommand in this order decides the result. nullopt leaves the choice to the
// caller's other commands.
std::optional<int> TrustCommands::Run() const {
  if (hash_->parsed()) return Hash();
  if (keygen_->parsed()) return KeyGen();
  if (sign_->parsed()) return Sign();
  return std::nullopt;
}

int TrustCommands::Hash() const {
  int status = kExitOk;
  // A file that cannot be read is reported and skipped while the others are still hashed. The
  // status ends at 1 if any file failed.
  for (const std::string& file : files_) {
    std::string error;
    if (const std::optional<std::string> hash = FileSha256(file, error)) {
      std::cout << *hash << "  " << file << "\n";
    } else {
      std::cerr << "kestrom-pack: " << file << ": " << error << "\n";
      status = kExitFault;
    }
  }
  return status;
}

int TrustCommands::KeyGen() const {
  const XEd25519KeyPair pair = GenerateEd25519KeyPair();
  std::string error;
  // The public key is printed only after the private key is on disk, so a printed public key
  // always has its private half saved.
  if (!WritePrivateFile(key_out_, pair.PrivateKeyPem, error)) {
    std::cerr << "kestrom-pack: " << error << "\n";
    return kExitFault;
  }
  std::cout << pair.PublicKeyBase64 << "\n";
  return kExitOk;
}

int TrustCommands::Sign() const {
  std::string error;
  // Each step overwrites the shared `error`, so the message always names the file of the step that
  // failed.
  const std::optional<std::string> key = ReadWhole(key_, error);
  if (!key) {
    std::cerr << "kestrom-pack: " << key_ << ": " << error << "\n";
    return kExitFault;
  }
  const std::optional<std::string> bytes = ReadWhole(file_, error);
  if (!bytes) {
    std::cerr << "kestrom-pack: " << file_ << ": " << error << "\n";
    return kExitFault;
  }
  const std::optional<std::string> signature = SignEd25519(*key, bytes->data(), bytes->size(), &error);
  if (!signature) {
    // A signing failure, such as bytes that are not a key, is reported against the key file.
    std::cerr << "kestrom-pack: " << key_ << ": " << error << "\n";
    return kExitFault;
  }
  std::cout << *signature << "\n";
  return kExitOk;
}

}  // namespace kestrom::pack_tool
