// Tests of the kestrom-reg tool: the built binary run on a store in the sandbox, its output and exit status.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/object.h"
#include "platform/registry.h"
#include "registry_test_process.h"

namespace kestrom {
namespace {

using testing::ChildResult;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The tool's path comes from the KESTROM_REG_TOOL macro, so the build has to define it for this
// file to compile; every Run call starts this binary.
const std::string kTool = KESTROM_REG_TOOL;

class RegistryToolTest : public ::testing::Test {
 protected:
  // Each test gets its own folder named after the test, emptied first so a store left by an
  // earlier run cannot leak into this one; the tool and the library both use the one store file
  // inside it.
  RegistryToolTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() / "registry-tool-test" / info->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    store_ = (folder_ / "registry.sqlite3").string();
  }
  // Runs even when an assertion failed, so the store never outlives the test.
  ~RegistryToolTest() override { std::filesystem::remove_all(folder_); }

  // Runs the tool on the test's store.
  ChildResult Run(std::vector<std::string> args) {
    // The store option is appended after the subcommand's own arguments, so every call of the tool
    // uses this test's store.
    args.emplace_back("--store");
    args.push_back(store_);
    return testing::RunProgram(kTool, args);
  }

  // Opens the same store in-process with full access, so the test can check what the tool wrote
  // and write values the tool must then show.
  XOwned<TXRegistry> Open() {
    XRegistryOptions options;
    options.StorePath = store_;
    return XMakeOwned<TXRegistry>(KEY_ALL_ACCESS, options);
  }

  std::filesystem::path folder_;
  std::string store_;
};

TEST_F(RegistryToolTest, AddQueryExportAndDeleteOneTree) {
  // The adds mix short and long root names, path case and long and short option spellings, yet the
  // query below lists a single Calendar key, so key paths match regardless of case; the empty
  // value name is the default value.
  const std::vector<std::vector<std::string>> adds = {
      {"add", "HKCU\\Software\\Orvel\\Calendar", "--value", "DisplayName", "--data", "Orvel Calendar"},
      {"add", "HKEY_CURRENT_USER\\software\\orvel\\calendar", "--value", "Count", "--type", "REG_DWORD", "--data",
       "0x10"},
      {"add", "HKCU\\Software\\Orvel\\Calendar", "-v", "Big", "-t", "REG_QWORD", "-d", "18446744073709551615"},
      {"add", "HKCU\\Software\\Orvel\\Calendar", "-v", "Blob", "-t", "REG_BINARY", "-d", "01ff7E"},
      {"add", "HKCU\\Software\\Orvel\\Calendar", "-v", "", "-d", "the default \"value\""},
      {"add", "HKCU\\Software\\Orvel\\Calendar\\Plug-ins"},
      {"add", "HKLM\\Software\\Orvel", "-v", "Root", "-d", "kept apart"},
  };
  for (const auto& args : adds) {
    SCOPED_TRACE(args[1]);
    const ChildResult result = Run(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, IsEmpty());
  }

  // What the tool wrote is what the library reads.
  auto registry = Open();
  // No root is named here, yet the values written under HKCU are found.
  ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel\\Calendar", false));
  EXPECT_EQ(registry->ReadString("DisplayName"), "Orvel Calendar");
  // The tool parsed "0x10" as hexadecimal: 16.
  EXPECT_EQ(registry->ReadInteger("Count"), 16);
  // 18446744073709551615 is 2^64-1, all 64 bits set, which reads back as -1 when taken as a signed
  // 64-bit number.
  EXPECT_EQ(registry->ReadInt64("Big"), -1);
  EXPECT_EQ(registry->ReadBinaryData("Blob"), (std::vector<std::uint8_t>{0x01, 0xFF, 0x7E}));
  EXPECT_EQ(registry->ReadString(""), "the default \"value\"");
  // The double 1.0 is stored as REG_BINARY; its IEEE-754 bytes in little-endian order are 00 00 00
  // 00 00 00 F0 3F, which both the query and the export below expect.
  registry->WriteFloat("Float", 1.0);  // and what the library wrote, the tool shows

  // Values come out in the order they were written, then a blank line and the subkeys; the root is
  // spelled in full, the empty name shows as (Default) and binary data as upper-case hex.
  ChildResult result = Run({"query", "HKCU\\Software\\Orvel\\Calendar"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "HKEY_CURRENT_USER\\Software\\Orvel\\Calendar\n"
            "    DisplayName    REG_SZ    Orvel Calendar\n"
            "    Count    REG_DWORD    0x10\n"
            "    Big    REG_QWORD    0xffffffffffffffff\n"
            "    Blob    REG_BINARY    01FF7E\n"
            "    (Default)    REG_SZ    the default \"value\"\n"
            "    Float    REG_BINARY    000000000000F03F\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Orvel\\Calendar\\Plug-ins\n");

  // The value is found although its case differs, and the output echoes the name as it was asked
  // for.
  result = Run({"query", "hkcu\\Software\\Orvel\\Calendar", "--value", "count"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "HKEY_CURRENT_USER\\Software\\Orvel\\Calendar\n    count    REG_DWORD    0x10\n");

  // The export opens with the store's path, lists each key in brackets down the subtree, even one
  // without values, shows REG_DWORD as padded hex with the decimal, the default value as @ and
  // escapes quotes with a backslash.
  result = Run({"export", "HKCU\\Software\\Orvel"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "; kestrom-reg export of " + store_ +
                            "\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Orvel]\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Orvel\\Calendar]\n"
                            "\"DisplayName\" = REG_SZ \"Orvel Calendar\"\n"
                            "\"Count\" = REG_DWORD 0x00000010 (16)\n"
                            "\"Big\" = REG_QWORD 0xffffffffffffffff (18446744073709551615)\n"
                            "\"Blob\" = REG_BINARY 01 ff 7e\n"
                            "@ = REG_SZ \"the default \\\"value\\\"\"\n"
                            "\"Float\" = REG_BINARY 00 00 00 00 00 00 f0 3f\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Orvel\\Calendar\\Plug-ins]\n\n");

  result = Run({"export"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("[HKEY_CURRENT_USER]\n"));
  EXPECT_THAT(result.out, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Orvel]\n\"Root\" = REG_SZ \"kept apart\"\n"));
  // A root holding nothing does not appear in a full export.
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("HKEY_USERS")));  // empty roots are left out

  // "BLOB" removes the value written as "Blob"; deleting the key then removes its whole subtree
  // but not its parent, which the library object opened before both deletes sees.
  EXPECT_EQ(Run({"delete", "HKCU\\Software\\Orvel\\Calendar", "--value", "BLOB"}).exit_code, 0);
  EXPECT_EQ(Run({"delete", "HKCU\\Software\\Orvel"}).exit_code, 0);
  EXPECT_FALSE(registry->KeyExists("\\Software\\Orvel"));
  EXPECT_TRUE(registry->KeyExists("\\Software"));
}

TEST_F(RegistryToolTest, ExitStatusTellsMissingFromBadUsageFromAnUnusableStore) {
  // Creates a key that exists, so the cases can tell a missing value from a missing key.
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Orvel", "-v", "Name", "-d", "x"}).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  // Exit code 1 means missing, 2 bad usage; 4294967296 is 2^32, one past the REG_DWORD range;
  // "123" has an odd count of hex digits; 256 characters is one past the key name limit. An empty
  // message matches any error text, so only the exit code counts.
  const Case cases[] = {
      {{"query", "HKCU\\Software\\Missing"}, 1, "key \"HKEY_CURRENT_USER\\Software\\Missing\" does not exist"},
      {{"query", "HKCU\\Software\\Orvel", "--value", "Missing"}, 1, "value 'Missing' does not exist"},
      {{"delete", "HKCU\\Software\\Missing"}, 1, "does not exist"},
      {{"delete", "HKCU\\Software\\Orvel", "--value", "Missing"}, 1, "does not exist"},
      {{"export", "HKCU\\Software\\Missing"}, 1, "does not exist"},
      {{"query", "HKXX\\Software"}, 2, "unknown root key \"HKXX\""},
      {{"frobnicate"}, 2, ""},
      {{}, 2, "A subcommand is required"},
      {{"add", "HKCU\\Software\\New", "--data", "5"}, 2, "--data requires --value"},
      {{"add", "HKCU\\Software\\New", "-v", "n", "-t", "REG_DWORD", "-d", "4294967296"}, 2, "not a REG_DWORD number"},
      {{"add", "HKCU\\Software\\New", "-v", "n", "-t", "REG_DWORD", "-d", "12abc"}, 2, "not a REG_DWORD number"},
      {{"add", "HKCU\\Software\\New", "-v", "n", "-t", "REG_BINARY", "-d", "0g"}, 2, "hex digits"},
      {{"add", "HKCU\\Software\\New", "-v", "n", "-t", "REG_BINARY", "-d", "123"}, 2, "odd number"},
      {{"add", "HKCU\\Software\\New", "-v", "n", "-t", "REG_MULTI_SZ", "-d", "x"}, 2, "--type must be"},
      {{"add", "HKCU\\Software\\" + std::string(256, 'k')}, 2, "the limit is 255"},
      {{"delete", "HKCU"}, 2, "a root key cannot be deleted"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(::testing::PrintToString(item.args));
    const ChildResult result = Run(item.args);
    EXPECT_EQ(result.exit_code, item.exit_code) << result.err;
    EXPECT_THAT(result.err, HasSubstr(item.message));
  }
  // Bad usage changed nothing.
  auto registry = Open();
  // None of the rejected adds created the New key.
  EXPECT_FALSE(registry->KeyExists("\\Software\\New"));

  const ChildResult help = Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("Exit status: 0 success, 1 the key or value does not exist, 2 bad usage"));

  // Garbage in the store's last page: reading the key may still work, adding to the store never does.
  for (int i = 0; i < 100; ++i) {
    const std::string key = "HKCU\\Software\\Orvel\\K" + std::to_string(i);
    ASSERT_EQ(Run({"add", key, "-v", "Name", "-d", std::string(200, 'v')}).exit_code, 0);
  }
  std::string bytes;
  {
    std::ifstream in(store_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 4 * 4096u);
  // Overwrites only the final 4096 bytes with a pattern that depends on each byte's offset.
  for (std::size_t i = bytes.size() - 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A ^ (i * 13));
  std::ofstream(store_, std::ios::binary | std::ios::trunc) << bytes;
  const ChildResult refused = Run({"add", "HKCU\\Software\\Orvel\\Late", "-v", "Name", "-d", "x"});
  // Exit code 3 marks a store the tool cannot use.
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_THAT(refused.err, HasSubstr("is damaged"));
  {
    std::ifstream in(store_, std::ios::binary);
    // The refused add wrote nothing: the file is byte for byte what the test wrote.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes) << "the store is left as it is";
  }

  // The whole file is now a single page of 'x', and even a query fails with 3.
  std::ofstream(store_, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
  const ChildResult damaged = Run({"query", "HKCU\\Software\\Orvel"});
  EXPECT_EQ(damaged.exit_code, 3);
  EXPECT_THAT(damaged.err, HasSubstr("is damaged"));
}

}  // namespace
}  // namespace kestrom
