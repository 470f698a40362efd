// Tests of TXRegistry over a store that cannot be used: damaged, of another format, locked, not a file.
// Every failure must be a clear error (false or ERegistryException), never a crash, and leave the file as it was.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/object.h"
#include "platform/registry.h"

namespace kestrom {
namespace {

using ::testing::HasSubstr;

// Reads the exact bytes of the file, so the "left as it was" checks compare byte for byte.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates the file and replaces its whole content with the given bytes.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

// Runs SQL on a plain SQLite connection, outside the registry.
void RunSql(const std::string& path, const char* sql) {
  // The SQL runs on its own connection, so nothing goes through the registry. If opening fails,
  // the ASSERT ends this helper early and records the failure.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The connection is closed before the registry opens the file, so it holds no lock that would
  // change the outcome.
  sqlite3_close(db);
}

class RegistryStoreFailureTest : public ::testing::Test {
 protected:
  // Each test's folder is named after the test and emptied first. The store file itself is created
  // by the test that needs it.
  RegistryStoreFailureTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() / "registry-failure-test" / info->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    store_ = (folder_ / "registry.sqlite3").string();
  }
  ~RegistryStoreFailureTest() override { std::filesystem::remove_all(folder_); }

  // The 50 ms default keeps lock tests short. The "after waiting 50 ms" text in the locked-store
  // test depends on this value.
  XOwned<TXRegistry> Open(std::chrono::milliseconds busy_timeout = std::chrono::milliseconds(50)) {
    XRegistryOptions options;
    options.StorePath = store_;
    options.BusyTimeout = busy_timeout;
    return XMakeOwned<TXRegistry>(KEY_ALL_ACCESS, options);
  }

  // A store with enough keys and values to fill several pages.
  void MakeValidStore() {
    // Two hundred keys, each with a 100-byte value, make the file span many 4096-byte pages. The
    // damage cases check for more than 3 and more than 6 pages before they overwrite anything.
    auto registry = Open();
    for (int i = 0; i < 200; ++i) {
      ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel\\Key" + std::to_string(i), true));
      registry->WriteString("Name", std::string(100, 'x'));
    }
  }

  std::filesystem::path folder_;
  std::string store_;
};

TEST_F(RegistryStoreFailureTest, ADamagedStoreGivesClearErrorsAndIsLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* message;
  };
  const Case cases[] = {
      {"text instead of a database",
       [this] {
         // The phrase is repeated until the text reaches at least 8192 bytes, so the file is as
         // long as a small store.
         std::string text;
         while (text.size() < 8192) text += "this is not a registry store; ";
         WriteFile(store_, text);
       },
       "is damaged"},
      {"a store cut short inside its header",
       [this] {
         MakeValidStore();
         // Only the first 60 bytes are kept, which cuts the file off inside SQLite's 100-byte
         // database header.
         WriteFile(store_, ReadFile(store_).substr(0, 60));
       },
       "is damaged"},
      {"pages after the first overwritten",
       [this] {
         MakeValidStore();
         std::string bytes = ReadFile(store_);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         // Everything from byte 4096 on is replaced with a pattern that varies with position. The
         // first 4096 bytes, header included, stay intact, so the file still looks like SQLite
         // until a later page is read.
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 31));
         WriteFile(store_, bytes);
       },
       "is damaged"},
      {"another program's SQLite file",
       [this] { RunSql(store_, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');"); },
       "is an SQLite file but not a registry store"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    // Removing the file first lets MakeValidStore and RunSql start from nothing, so cases do not
    // build on each other's damage.
    std::filesystem::remove(store_);
    item.damage();
    const std::string before = ReadFile(store_);

    auto registry = Open();
    // The message has to name the store's path as well as the problem.
    EXPECT_FALSE(registry->OpenKey("\\Software\\Orvel\\Key1", true));
    EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kDamaged);
    EXPECT_THAT(registry->LastError(), HasSubstr(item.message));
    EXPECT_THAT(registry->LastError(), HasSubstr(store_));
    EXPECT_FALSE(registry->KeyExists("\\Software"));
    EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kDamaged);
    // Calls that return bool report through LastErrorKind, but CreateKey throws, and the exception
    // carries the same kind.
    try {
      registry->CreateKey("\\Software\\New");
      ADD_FAILURE() << "CreateKey succeeded on a damaged store";
    } catch (const ERegistryException& error) {
      EXPECT_EQ(error.Kind(), XRegistryError::kDamaged);
      EXPECT_THAT(error.Message(), HasSubstr("Failed to create key \\Software\\New"));
    }
    // Opening a root reads nothing but the file's header; the first real read or write fails cleanly.
    if (registry->OpenKey("\\", false)) {
      EXPECT_EQ(registry->ReadStringDef("Name", "default"), "default");
      EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kDamaged);
      EXPECT_THROW(registry->GetKeyNames(), ERegistryException);
      EXPECT_THROW(registry->WriteString("Name", "x"), ERegistryException);
      EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kDamaged);
      EXPECT_FALSE(registry->DeleteKey("\\Software"));
    }
    // Closing the connection first ensures nothing written on close could slip past the byte
    // comparison.
    registry.reset();
    EXPECT_EQ(ReadFile(store_), before);
  }
}

// Damage that reads may not reach (the last page, a page in the middle) and an empty file at the store's name:
// no change is made, whatever reads still work, and the file stays byte for byte.
TEST_F(RegistryStoreFailureTest, NoChangeIsMadeToAStoreThatIsNotWhole) {
  // A nonzero page_from_end counts back from the end of the file; otherwise page is a zero-based
  // index. For a 40960-byte file, (1, 0) overwrites bytes 36864 to 40959, the last page, and (0,
  // 3) overwrites 12288 to 16383, the fourth page.
  const auto overwrite_page = [this](std::size_t page_from_end, std::size_t page) {
    MakeValidStore();
    std::string bytes = ReadFile(store_);
    ASSERT_GT(bytes.size(), 6 * 4096u);
    const std::size_t first = page_from_end != 0 ? bytes.size() - page_from_end * 4096 : page * 4096;
    for (std::size_t i = first; i < first + 4096; ++i) bytes[i] = static_cast<char>(0x5A ^ (i * 13));
    WriteFile(store_, bytes);
  };
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"garbage in its last page", [&] { overwrite_page(1, 0); }},
      {"a damaged fourth page", [&] { overwrite_page(0, 3); }},
      {"an empty file", [this] { WriteFile(store_, ""); }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    std::filesystem::remove(store_);
    damage();
    const std::string before = ReadFile(store_);
    auto registry = Open();
    // Even creating a new key must fail as kDamaged. Damage that ordinary reads might never touch
    // still blocks every change.
    EXPECT_FALSE(registry->OpenKey("\\Software\\New", true));
    EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kDamaged) << registry->LastError();
    EXPECT_THAT(registry->LastError(), HasSubstr(store_));
    // An empty file at the store's name is treated as damaged here, not as a new store to fill.
    EXPECT_THROW(registry->CreateKey("\\Software\\Other"), ERegistryException);
    registry.reset();
    EXPECT_EQ(ReadFile(store_), before);
  }
}

TEST_F(RegistryStoreFailureTest, AStoreOfANewerFormatIsRefused) {
  MakeValidStore();
  // The store's user_version is raised to 2 from outside. Such a store is refused as kStoreFailure
  // rather than kDamaged, and the message says it was made by a newer program.
  RunSql(store_, "PRAGMA user_version = 2");
  auto registry = Open();
  EXPECT_FALSE(registry->OpenKey("\\Software\\Orvel", false));
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kStoreFailure);
  EXPECT_THAT(registry->LastError(), HasSubstr("has format 2, made by a newer program"));
}

TEST_F(RegistryStoreFailureTest, AFolderInPlaceOfTheStoreIsAClearError) {
  // create_directories leaves a folder where the store file should be.
  std::filesystem::create_directories(store_);
  auto registry = Open();
  EXPECT_FALSE(registry->OpenKey("\\Software", true));
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kStoreFailure);
  EXPECT_THAT(registry->LastError(), HasSubstr("cannot be opened"));
}

TEST_F(RegistryStoreFailureTest, ALockedStoreGivesClearErrorsAndWorksAgainWhenReleased) {
  {
    // The writer commits in its own scope and is destroyed, so "committed" is on disk and no lock
    // is held.
    auto writer = Open();
    ASSERT_TRUE(writer->OpenKey("\\Software\\Orvel", true));
    writer->WriteString("Name", "committed");
  }
  auto registry = Open();
  // The key is opened before the lock is taken, so the failures below come from reads and writes,
  // not from opening.
  ASSERT_TRUE(registry->OpenKey("\\Software\\Orvel", false));

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(store_.c_str(), &holder), SQLITE_OK);
  // An exclusive transaction on a separate connection keeps the registry from reading as well as
  // from writing.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  // The default-taking read hides the lock from its caller but records kLocked.
  EXPECT_EQ(registry->ReadStringDef("Name", "default"), "default");
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kLocked);
  EXPECT_THAT(registry->LastError(), HasSubstr("is in use by another program"));
  EXPECT_FALSE(registry->ValueExists("Name"));
  EXPECT_EQ(registry->LastErrorKind(), XRegistryError::kLocked);
  try {
    registry->WriteString("Name", "blocked");
    ADD_FAILURE() << "a write went through an exclusive lock";
  } catch (const ERegistryException& error) {
    EXPECT_EQ(error.Kind(), XRegistryError::kLocked);
    EXPECT_THAT(error.Message(), HasSubstr("Failed to set data for 'Name': registry store"));
    // The message states the wait that was tried, which is the 50 ms BusyTimeout.
    EXPECT_THAT(error.Message(), HasSubstr("after waiting 50 ms"));
  }
  // A registry created while the lock is held cannot even open the key.
  auto newcomer = Open();
  EXPECT_FALSE(newcomer->OpenKey("\\Software\\Orvel", false));
  EXPECT_EQ(newcomer->LastErrorKind(), XRegistryError::kLocked);

  // Rolling back releases the lock without changing anything, so "committed" is still the stored
  // value.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  // The same objects work again without being reopened.
  EXPECT_EQ(registry->ReadString("Name"), "committed");
  registry->WriteString("Name", "after");
  ASSERT_TRUE(newcomer->OpenKey("\\Software\\Orvel", false));
  EXPECT_EQ(newcomer->ReadString("Name"), "after");
}

}  // namespace
}  // namespace kestrom
