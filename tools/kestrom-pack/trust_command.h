// kestrom-pack hash, keygen and sign: the values a vendor puts in the setup server's answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kestrom::pack_tool {

// The subcommands
//   kestrom-pack hash FILE...                 one line per file: its SHA-256 (64 lower-case hexadecimal digits),
//                                             two blanks and the file's name, as sha256sum prints it
//   kestrom-pack keygen -o KEY                a new Ed25519 key pair: the private key written to KEY (PKCS #8
//                                             PEM, mode 0600, never replacing an existing file); the public key
//                                             printed as the build setting KESTROM_UPDATE_PUBLIC_KEY takes it
//   kestrom-pack sign --key KEY FILE          the base64 Ed25519 signature of FILE's bytes by KEY: the answer's
//                                             "setup_sig" for a setup program
// Exit status: 0 done, 1 a file that cannot be read or written, or a key that is not one (the reason on
// standard error; `hash` still prints the files it could read), 2 bad usage.
class TrustCommands {
 public:
  explicit TrustCommands(CLI::App& app);
  // The status of the subcommand that was parsed, or nullopt when none of these was.
  std::optional<int> Run() const;

 private:
  int Hash() const;
  int KeyGen() const;
  int Sign() const;

  CLI::App* hash_ = nullptr;
  CLI::App* keygen_ = nullptr;
  CLI::App* sign_ = nullptr;
  std::vector<std::string> files_;
  std::string key_out_;
  std::string key_;
  std::string file_;
};

}  // namespace kestrom::pack_tool
