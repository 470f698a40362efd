// A kestrom-server pair over HTTPS for tests of the setup program, and packages built for it from scripts.
// The test program defines KESTROM_SERVER_PROGRAM and KESTROM_PACK_PROGRAM (the tools' paths).
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/server_process.h"

namespace kestrom::testing {

// Two kestrom-servers over HTTPS with a throwaway certificate: one serving files from a folder, and one
// answering the setup request with a configuration that names those files.
class TestServers {
 public:
  explicit TestServers(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(Root());
    certificate_ = MakeThrowawayCertificate(folder_);
    if (certificate_) files_ = Start("files", R"({"apps": {}})");
  }

  bool Ready() const { return certificate_.has_value() && files_ && !files_->Base().empty(); }
  std::filesystem::path Root() const { return folder_ / "root"; }
  const ThrowawayCertificate& Certificate() const { return *certificate_; }
  std::string FileUrl(const std::string& name) const { return files_->Base() + "/" + name; }

  // Starts the setup server answering "orvel" 5.1 with `fields` (a JSON object) and answers its base URL.
  std::string ServeFields(const std::string& fields) {
    setup_ = Start("setup", R"({"apps": {"orvel": {"versions": {"5.1": {"fields": )" + fields + "}}}}}");
    return setup_->Base();
  }

  // Starts the setup server with the whole configuration `config` (JSON) and answers its base URL.
  std::string ServeConfig(const std::string& config) {
    setup_ = Start("setup", config);
    return setup_->Base();
  }

  // The files server's base URL, "https://127.0.0.1:PORT".
  std::string FilesBase() const { return files_->Base(); }

  // Builds the package script `script` into the files root as `name`; false when kestrom-pack failed.
  bool BuildPackage(const std::filesystem::path& script, const std::string& name) const {
    const RunResult result = RunShell(std::string("'") + KESTROM_PACK_PROGRAM + "' build '" + script.string() +
                                      "' -o '" + (Root() / name).string() + "' 2>&1");
    return result.status == 0;
  }

 private:
  std::unique_ptr<ServerProcess> Start(const std::string& name, const std::string& config) {
    const std::filesystem::path config_path = folder_ / (name + ".json");
    FILE* file = std::fopen(config_path.c_str(), "w");
    if (file != nullptr) {
      std::fputs(config.c_str(), file);
      std::fclose(file);
    }
    return std::make_unique<ServerProcess>(
        KESTROM_SERVER_PROGRAM,
        std::vector<std::string>{"--config", config_path.string(), "--root", Root().string(), "--port", "0", "--cert",
                                 certificate_->Certificate.string(), "--key", certificate_->Key.string()},
        folder_ / (name + ".log"));
  }

  std::filesystem::path folder_;
  std::optional<ThrowawayCertificate> certificate_;
  std::unique_ptr<ServerProcess> files_;
  std::unique_ptr<ServerProcess> setup_;
};

}  // namespace kestrom::testing
