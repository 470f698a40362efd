// What the kestrom-server process tests share: the server program run as a child, a folder with its
// configuration, root and log, and the served package's bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_environment.h"
#include "support/server_process.h"

namespace kestrom::setup_server_test {

namespace fs = std::filesystem;

inline constexpr const char* kServerProgram = KESTROM_SERVER_PROGRAM;
inline constexpr const char* kSetupPath = "/cgi/kestrom/kestrom.php";

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes of every value, a NUL among them, without a repeating period: a served package must arrive exactly as
// stored. It spans several of the server's 256 KiB read chunks and part of one more, so a chunk repeated,
// skipped or cut short shows.
inline std::string PackageBytes() {
  std::string bytes(3 * 256 * 1024 + 4321, '\0');
  std::uint32_t state = 0x2545F491u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// One kestrom-server process of this build.
class ServerProcess : public testing::ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& arguments, const fs::path& log)
      : testing::ServerProcess(kServerProgram, arguments, log) {}
};

// A folder for one server: its configuration (written by the test), a root holding packages/base.pkg and a
// link "escape" to the folder above it, a file outside the root, and the log. No proxy is set.
class SetupServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      environment_.Set(name, std::nullopt);
    }
    environment_.Set("KESTROM_CA_BUNDLE", std::nullopt);
    folder_ = fs::temp_directory_path() / "setup_server";
    fs::remove_all(folder_);
    WriteFile(Root() / "packages" / "base.pkg", PackageBytes());
    WriteFile(folder_ / "secret.txt", "outside the root");
    fs::create_directory_symlink(folder_, Root() / "escape");
  }

  fs::path Config() const { return folder_ / "server.json"; }
  fs::path Root() const { return folder_ / "root"; }
  fs::path Log() const { return folder_ / "server.log"; }
  std::vector<std::string> HttpArguments(const std::string& port = "0") const {
    return {"--config", Config().string(), "--root", Root().string(), "--port", port, "--http"};
  }

  testing::ScopedEnvironment environment_;
  fs::path folder_;
};

}  // namespace kestrom::setup_server_test
