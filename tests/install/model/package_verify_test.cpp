// Tests of kestrom-pack verify and install on damaged packages, run as a program: exit 1 naming the fault.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_test_util.h"
#include "persistence/qstream.h"
#include "platform/file_stream.h"
#include "support/run_program.h"
#include "test_package.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;

// Runs kestrom-pack with `arguments` (quoted for the shell), standard error joined to standard output, with
// the registry and install scope of the sandbox.
testing::RunResult RunPack(const fs::path& folder, const std::string& arguments) {
  // The two variables are set only for this command, pointing the tool at a registry file inside
  // the test folder; 2>&1 puts error text into the captured output so the fault message can be
  // searched.
  return testing::RunShell("cd '" + folder.string() + "' && KESTROM_RUN_SCOPE=user KESTROM_REGISTRY='" +
                           (folder / "registry.json").string() + "' '" + KESTROM_PACK_TOOL + "' " + arguments +
                           " 2>&1");
}

class PackageVerifyTest : public testing::ModelTest {};

TEST_F(PackageVerifyTest, VerifyAndInstallRefuseDamagedPackages) {
  // One fixed folder for every case; each case overwrites package.pkg in it.
  const fs::path folder = fs::path(std::getenv("TMPDIR")) / "package-verify";
  fs::create_directories(folder);
  XOwned<TXInstall> package = testing::MakeTestPackage();
  const std::vector<std::uint8_t> bytes = testing::SavePackage(*package);
  ASSERT_FALSE(bytes.empty());
  XMemoryStream stream(bytes);
  XOwned<TXQStream> pack(XCreate<TXQStream>());
  // The saved bytes are opened as a container only to find where header 0 of group "Data" starts;
  // the container is closed before the cases run.
  ASSERT_TRUE(pack->Open(ofReadable, &stream));
  const std::int64_t main_header = pack->FindGroupByName("Data")->Headers[0]->Position;
  pack->Close();

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int status;
    std::string says;
  };
  std::vector<std::uint8_t> dropped_header = bytes;
  // Changes the lowest bit of the byte two past that header's start; verify and install must then
  // name the header's offset in their output.
  dropped_header[static_cast<std::size_t>(main_header + 2)] ^= 0x01;
  const std::vector<Case> cases = {
      {"intact", bytes, 0, "ok: 1 groups, 6 headers"},
      {"package header magic", dropped_header, 1, "at offset " + std::to_string(main_header) + " is damaged"},
      {"cut at 70 %",
       {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 7 / 10)},
       1,
       "cut short"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path path = folder / "package.pkg";
    // The same path is rewritten for every case, so each run sees only that case's bytes.
    ASSERT_TRUE(ReplaceFileContents(path.string(), test.bytes.data(), test.bytes.size(), nullptr));
    const testing::RunResult verify = RunPack(folder, "verify package.pkg");
    EXPECT_EQ(verify.status, test.status) << verify.out;
    EXPECT_NE(verify.out.find(test.says), std::string::npos) << verify.out;
    // Only damaged packages are also run through install, which must exit 1, print the same fault
    // text and create no installed folder.
    if (test.status == 0) continue;
    const testing::RunResult install =
        RunPack(folder, "install package.pkg --folder '" + (folder / "installed").string() + "' --yes --quiet");
    EXPECT_EQ(install.status, 1) << install.out;
    EXPECT_NE(install.out.find(test.says), std::string::npos) << install.out;
    EXPECT_FALSE(fs::exists(folder / "installed")) << "nothing is installed";
  }
}

}  // namespace
}  // namespace kestrom
