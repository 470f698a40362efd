// kestrom-pack hash, keygen and sign against OpenSSL's own command line: the formats are the standard ones, and
// what the setup program checks (VerifyEd25519) accepts exactly what they make.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "net/ed25519.h"
#include "support/run_program.h"

namespace kestrom {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::RunShell;

// Wraps text in single quotes so that paths holding blanks reach the shell as one word; a quote
// inside the text would still end it early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }
// KESTROM_PACK_TOOL names the tool's binary and is quoted like any other path.
std::string Pack(const std::string& arguments) { return Quote(KESTROM_PACK_TOOL) + " " + arguments; }
// Drops the trailing line breaks and blanks a command prints, so a key or signature compares as a
// bare value.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class TrustToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder under TMPDIR, named after the test and emptied first, so files
    // left by an earlier run cannot change the outcome.
    folder_ = fs::path(std::getenv("TMPDIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The explicit length keeps the bytes after the embedded zero, which a plain C string would
    // cut off, so the signed file holds binary bytes.
    std::ofstream(Path("setup"), std::ios::binary) << std::string("#!/bin/sh\n\0\1\2 the program", 24);
    // A zero-length file, to check that hashing an empty file matches sha256sum too.
    std::ofstream(Path("empty"), std::ios::binary);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

TEST_F(TrustToolsTest, HashPrintsWhatSha256sumPrints) {
  // Both commands run inside the folder, so the names they print are relative and the two outputs
  // can be compared whole.
  const RunResult ours = RunShell("cd " + Quote(folder_.string()) + " && " + Pack("hash setup empty"));
  const RunResult theirs = RunShell("cd " + Quote(folder_.string()) + " && sha256sum setup empty");
  ASSERT_EQ(ours.status, 0) << ours.out;
  EXPECT_EQ(ours.out, theirs.out);
  // The second name does not exist; stderr is joined to stdout so the complaint can be searched
  // for.
  const RunResult missing = RunShell(Pack("hash " + Quote(Path("setup")) + " " + Quote(Path("none")) + " 2>&1"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("none: No such file or directory"), std::string::npos) << missing.out;
  EXPECT_NE(missing.out.find(Path("setup")), std::string::npos) << "the readable file is still printed";
}

TEST_F(TrustToolsTest, KeysAndSignaturesAreOpenSslsAndVerify) {
  const RunResult made = RunShell(Pack("keygen -o " + Quote(Path("update.key"))));
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string public_key = Trimmed(made.out);
  struct stat info {};
  ASSERT_EQ(::stat(Path("update.key").c_str(), &info), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so only owner read
  // and write may be set on the private key.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // The printed key is the raw public key of the PEM file, as OpenSSL derives it.
  const RunResult derived =
      RunShell("openssl pkey -in " + Quote(Path("update.key")) + " -pubout -outform DER | tail -c 32 | base64");
  EXPECT_EQ(Trimmed(derived.out), public_key);

  const RunResult signed_out = RunShell(Pack("sign --key " + Quote(Path("update.key")) + " " + Quote(Path("setup"))));
  ASSERT_EQ(signed_out.status, 0) << signed_out.out;
  const std::string signature = Trimmed(signed_out.out);
  // Ed25519 signs the message itself rather than a digest, hence -rawin; the signature is decoded
  // to a file and checked against the public key exported from the PEM.
  const RunResult verified =
      RunShell("echo " + signature + " | base64 -d > " + Quote(Path("sig")) + " && openssl pkey -in " +
               Quote(Path("update.key")) + " -pubout -out " + Quote(Path("pub.pem")) +
               " && openssl pkeyutl -verify -pubin -inkey " + Quote(Path("pub.pem")) + " -rawin -in " +
               Quote(Path("setup")) + " -sigfile " + Quote(Path("sig")) + " 2>&1");
  EXPECT_EQ(verified.status, 0) << verified.out;

  std::ifstream in(Path("setup"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(VerifyEd25519(public_key, bytes.data(), bytes.size(), signature));
  // Dropping the last byte of the message must make the same signature fail.
  EXPECT_FALSE(VerifyEd25519(public_key, bytes.data(), bytes.size() - 1, signature));

  // A key is never replaced; a file that is no key signs nothing.
  const RunResult again = RunShell(Pack("keygen -o " + Quote(Path("update.key")) + " 2>&1"));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("exists already"), std::string::npos) << again.out;
  // Only the status matters here, so the complaint is sent to /dev/null.
  EXPECT_EQ(RunShell(Pack("sign --key " + Quote(Path("setup")) + " " + Quote(Path("setup")) + " 2>/dev/null")).status,
            1);
}

TEST(Base64Test, OnlyExactStandardBase64Decodes) {
  struct Case {
    const char* text;
    bool decodes;
    std::string bytes;
  };
  const Case cases[] = {
      {"", true, ""},        {"YQ==", true, "a"}, {"YWI=", true, "ab"},
      {"YWJj", true, "abc"}, {"YQ", false, ""},  // padding missing
      {"Y Q==", false, ""},                      // a blank
      {"YQ=a", false, ""},                       // data after padding
      {"YWJj\n", false, ""},                     // a line break
      {"YW-j", false, ""},                       // the URL alphabet
      {"=QQQ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Any text that is not exact padded standard base64 must give no value at all, not a partial
    // decode.
    const std::optional<std::vector<std::uint8_t>> decoded = DecodeBase64(c.text);
    ASSERT_EQ(decoded.has_value(), c.decodes);
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
    }
  }
  // The length 11 keeps the zero byte and 0xff, so the round trip covers bytes that are not text.
  const std::string bytes("any bytes\0\xff", 11);
  EXPECT_EQ(DecodeBase64(EncodeBase64(bytes.data(), bytes.size())),
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace kestrom
