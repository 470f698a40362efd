// Tests of the registry store shared by real processes: concurrent writers lose nothing, and a writer killed
// inside a change leaves the store as it was before that change.
#include <signal.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/object.h"
#include "platform/registry.h"
#include "registry_test_process.h"

namespace kestrom {
namespace {

using testing::ChildProcess;
using testing::ChildResult;
using ::testing::HasSubstr;

const std::string kHelper = KESTROM_REGISTRY_TEST_HELPER;

class RegistryProcessTest : public ::testing::Test {
 protected:
  RegistryProcessTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() / "registry-process-test" / info->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    store_ = (folder_ / "registry.sqlite3").string();
  }
  ~RegistryProcessTest() override { std::filesystem::remove_all(folder_); }

  XOwned<TXRegistry> Open() {
    XRegistryOptions options;
    options.StorePath = store_;
    return XMakeOwned<TXRegistry>(KEY_ALL_ACCESS, options);
  }

  // Every key of HKEY_CURRENT_USER with its values and their data, one line each, in a fixed order.
  std::string Dump() {
    auto registry = Open();
    std::string dump;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
      const std::string path = pending.back();
      pending.pop_back();
      EXPECT_TRUE(registry->OpenKey("\\" + path, false)) << registry->LastError();
      dump += "[" + path + "]\n";
      for (const std::string& name : registry->GetValueNames()) {
        const std::optional<XRegValue> value = registry->ReadValue(name);
        dump +=
            name + "=" + std::to_string(value->Type) + ":" + std::string(value->Data.begin(), value->Data.end()) + "\n";
      }
      for (const std::string& name : registry->GetKeyNames())
        pending.push_back(path.empty() ? name : path + "\\" + name);
    }
    return dump;
  }

  std::filesystem::path folder_;
  std::string store_;
};

TEST_F(RegistryProcessTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kCount = 150;
  {
    auto registry = Open();
    ASSERT_TRUE(registry->OpenKey("\\Software\\Before", true));  // the store exists before the race
  }
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (const char* prefix : {"first-", "second-"}) {
    writers.push_back(std::make_unique<ChildProcess>(
        kHelper, std::vector<std::string>{"write", store_, "\\Software\\Race", prefix, std::to_string(kCount)}));
  }
  // Both are started before either begins, so that their writes interleave; both also race to create the key.
  for (auto& writer : writers) ASSERT_TRUE(writer->Write("go"));
  for (auto& writer : writers) {
    const ChildResult result = writer->Wait();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.signal, 0);
  }

  auto registry = Open();
  ASSERT_TRUE(registry->OpenKey("\\Software", false));
  EXPECT_THAT(registry->GetKeyNames(), ::testing::ElementsAre("Before", "Race"));
  ASSERT_TRUE(registry->OpenKey("Race", false));
  const std::vector<std::string> names = registry->GetValueNames();
  EXPECT_EQ(names.size(), 2u * kCount);
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const char* prefix : {"first-", "second-"}) {
    for (int i = 0; i < kCount; ++i) {
      const std::string name = prefix + std::to_string(i);
      ASSERT_EQ(registry->ReadIntegerDef(name, -1), i) << name;
    }
  }
}

TEST_F(RegistryProcessTest, AWriterKilledInsideAChangeLeavesTheStoreAsBefore) {
  struct Case {
    const char* mode;
    const char* key;
  };
  const Case cases[] = {
      {"stall-create", "\\Software\\Orvel\\New\\Deeper\\Deepest"},  // several rows in one transaction
      {"stall-delete", "\\Software\\Orvel"},                        // a whole tree with its values
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.mode);
    std::filesystem::remove(store_);
    {
      auto registry = Open();
      for (const char* path : {"\\Software\\Orvel\\Calendar", "\\Software\\Orvel\\Sub\\Leaf", "\\Other"}) {
        ASSERT_TRUE(registry->OpenKey(path, true));
        registry->WriteString("Name", path);
        registry->WriteInteger("Count", 7);
      }
    }
    const std::string before = Dump();

    ChildProcess writer(kHelper, {item.mode, store_, item.key});
    ASSERT_EQ(writer.ReadLine(), "inside");
    writer.Kill();
    const ChildResult result = writer.Wait();
    EXPECT_EQ(result.signal, SIGKILL);
    // The killed writer left its journal behind; the next reader rolls it back.
    EXPECT_TRUE(std::filesystem::exists(store_ + "-journal"));

    EXPECT_EQ(Dump(), before);
    auto registry = Open();
    ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel\\Calendar", false));
    registry->WriteString("After", "the store takes changes again");
    EXPECT_EQ(registry->ReadString("After"), "the store takes changes again");
  }
}

}  // namespace
}  // namespace kestrom
